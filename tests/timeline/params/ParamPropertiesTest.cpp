/*
 * Checks the ParamProperties builder. A property is begun with a Begin call at time 0 and extended
 * with Add calls, and it is handed to the setter's AddProp only when the next property begins or
 * Commit runs. Commit attaches the setter to the node only if a property was handed over, and only
 * once. The value buffer starts at 260 and doubles, text values are copied, and a failure to
 * create the setter or to add one property leaves the rest to proceed.
 */
#include <gtest/gtest.h>

#include "platform/des/DesNodes.h"
#include "platform/des/Faults.h"
#include "timeline/ParamProperties.h"

namespace destl {
namespace {

// Each test gets a fresh timeline and effect node. Faults are cleared before and after so that an
// injected failure cannot reach another test.
class ParamPropertiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DesClearFaults();
    ASSERT_EQ(CoCreateInstance(CLSID_AMTimeline, timeline.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(timeline->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_EFFECT), S_OK);
  }
  void TearDown() override { DesClearFaults(); }
  // This is null while the node has no setter.
  const std::vector<DesProperty>* Props() { return DesNodeOf(node.Get())->Properties(); }

  ComPtr<IAMTimeline> timeline;
  ComPtr<IAMTimelineObj> node;
};

TEST_F(ParamPropertiesTest, NothingBegunGivesNoSetterAtAll) {
  {
    ParamProperties pp(node.Get());
    // The builder already has a setter before anything is begun, yet without a property nothing is
    // attached.
    EXPECT_TRUE(pp.HasSetter());
    EXPECT_EQ(pp.Commit(), S_OK);
  }
  EXPECT_EQ(DesNodeOf(node.Get())->Setter(), nullptr);
  EXPECT_EQ(DesCallCount("IPropertySetter::AddProp"), 0);
  EXPECT_EQ(DesCallCount("IAMTimelineObj::SetPropertySetter"), 0);

  // A builder destroyed without its commit attaches nothing either.
  {
    ParamProperties pp(node.Get());
    // This scope ends without Commit, so the begun property is discarded with the builder.
    pp.BeginInt("A", 1);
  }
  EXPECT_EQ(DesNodeOf(node.Get())->Setter(), nullptr);
}

TEST_F(ParamPropertiesTest, EachPropertyReachesTheSetterOnceInTheOrderBegun) {
  ParamProperties pp(node.Get());
  EXPECT_EQ(pp.BeginInt("A", 1), 0);
  EXPECT_EQ(pp.AddInt(10000000, 2, false), 0);
  EXPECT_EQ(pp.AddInt(20000000, 3, true), 0);
  EXPECT_EQ(DesCallCount("IPropertySetter::AddProp"), 0);  // still being built
  EXPECT_EQ(pp.BeginFloat("B", 0.5f), 0);
  // A is handed over only now, when B begins. B follows at Commit.
  EXPECT_EQ(DesCallCount("IPropertySetter::AddProp"), 1);
  EXPECT_EQ(pp.Commit(), S_OK);
  EXPECT_EQ(DesCallCount("IPropertySetter::AddProp"), 2);

  const auto* props = Props();
  ASSERT_NE(props, nullptr);
  ASSERT_EQ(props->size(), 2u);
  const DesProperty& a = (*props)[0];
  EXPECT_EQ(a.name, L"A");
  EXPECT_EQ(a.dispID, 0);
  ASSERT_EQ(a.values.size(), 3u);
  const REFERENCE_TIME times[] = {0, 10000000, 20000000};
  // The begun value is a jump, and each Add value is a jump or an interpolation according to its
  // flag.
  const DWORD interp[] = {DEXTERF_JUMP, DEXTERF_JUMP, DEXTERF_INTERPOLATE};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(a.values[i].value.Get().vt, VT_I4);
    EXPECT_EQ(a.values[i].value.Get().lVal, i + 1);
    EXPECT_EQ(a.values[i].time, times[i]);
    EXPECT_EQ(a.values[i].interp, interp[i]);
  }
  const DesProperty& b = (*props)[1];
  EXPECT_EQ(b.name, L"B");
  ASSERT_EQ(b.values.size(), 1u);
  EXPECT_EQ(b.values[0].value.Get().vt, VT_R4);
  EXPECT_EQ(b.values[0].value.Get().fltVal, 0.5f);
  EXPECT_EQ(b.values[0].time, 0);

  // Committed once: what comes after is lost, and a second commit does nothing.
  pp.BeginInt("C", 7);
  pp.AddInt(5, 8, false);
  EXPECT_EQ(pp.Commit(), S_OK);
  EXPECT_EQ(Props()->size(), 2u);
  EXPECT_EQ(DesCallCount("IAMTimelineObj::SetPropertySetter"), 1);
}

TEST_F(ParamPropertiesTest, TwoHundredSixtyOneValuesAllArriveInOrder) {
  ParamProperties pp(node.Get());
  // The begun value plus 260 adds makes 261, one past the starting capacity of 260, which doubles
  // it to 520.
  EXPECT_EQ(pp.ValueCapacity(), 260u);
  pp.BeginDouble("Vol", 0.0);
  // Value i sits at i * 1000 with value i * 0.5, and odd i interpolate. Index 0 from BeginDouble
  // is a jump at time 0.
  for (int i = 1; i < 261; ++i) pp.AddDouble(i * 1000, i * 0.5, i % 2 == 1);
  EXPECT_EQ(pp.ValueCapacity(), 520u);
  pp.Commit();
  ASSERT_EQ(Props()->size(), 1u);
  const auto& values = (*Props())[0].values;
  ASSERT_EQ(values.size(), 261u);
  for (int i = 0; i < 261; ++i) {
    ASSERT_EQ(values[i].value.Get().vt, VT_R8);
    EXPECT_EQ(values[i].value.Get().dblVal, i * 0.5) << i;
    EXPECT_EQ(values[i].time, i * 1000) << i;
    EXPECT_EQ(values[i].interp, i % 2 == 1 ? DEXTERF_INTERPOLATE : DEXTERF_JUMP) << i;
  }
}

TEST_F(ParamPropertiesTest, TextValuesAreCopiedAndNamesWidened) {
  ParamProperties pp(node.Get());
  {
    Bstr first(L"PLUS");
    Bstr second(L"DIAMOND");
    pp.BeginString("irisStyle", first.Get());
    pp.AddString(30000000, second.Get(), true);
  }  // the caller's texts are gone; the builder holds its own copies
  pp.BeginString("Caf\xC3\xA9", nullptr);  // UTF-8 name; a null text is an empty one
  pp.Commit();
  ASSERT_EQ(Props()->size(), 2u);
  const auto& iris = (*Props())[0];
  ASSERT_EQ(iris.values.size(), 2u);
  EXPECT_EQ(iris.values[0].value.Get().vt, VT_BSTR);
  EXPECT_EQ(BstrView(iris.values[0].value.Get().bstrVal), L"PLUS");
  EXPECT_EQ(BstrView(iris.values[1].value.Get().bstrVal), L"DIAMOND");
  EXPECT_EQ(iris.values[1].interp, DEXTERF_INTERPOLATE);
  EXPECT_EQ((*Props())[1].name, L"Caf\u00e9");
  EXPECT_EQ(BstrView((*Props())[1].values[0].value.Get().bstrVal), L"");
}

// An Add with no begun property is dropped, leaving nothing to attach.
TEST_F(ParamPropertiesTest, AddsWithoutABegunPropertyAreDropped) {
  ParamProperties pp(node.Get());
  pp.AddInt(0, 1, false);
  pp.Commit();
  EXPECT_EQ(DesNodeOf(node.Get())->Setter(), nullptr);
}

TEST_F(ParamPropertiesTest, SetterFailuresAreNotActedOn) {
  // No setter can be created: the builder writes nothing and the node keeps none.
  DesInjectFault("CLSID_PropertySetter", 1, E_OUTOFMEMORY);
  {
    ParamProperties pp(node.Get());
    // When the setter cannot be created, HasSetter turns false while BeginInt still returns 0.
    EXPECT_FALSE(pp.HasSetter());
    EXPECT_EQ(pp.BeginInt("A", 1), 0);
    pp.Commit();
  }
  EXPECT_EQ(DesNodeOf(node.Get())->Setter(), nullptr);

  // A refused property does not stop the next one.
  DesInjectFault("IPropertySetter::AddProp", 1, E_FAIL);
  ParamProperties pp(node.Get());
  pp.BeginInt("A", 1);
  // Beginning B hands A to AddProp, which the injected fault refuses. B still reaches the setter
  // at Commit and is attached.
  pp.BeginInt("B", 2);
  pp.Commit();
  ASSERT_NE(Props(), nullptr);
  ASSERT_EQ(Props()->size(), 1u);
  EXPECT_EQ((*Props())[0].name, L"B");
}

}  // namespace
}  // namespace destl
