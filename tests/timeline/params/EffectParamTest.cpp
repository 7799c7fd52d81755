/*
 * Checks the EffectParam base and several subclasses. The base reports NONE with no CLSID, its
 * ApplyTo returns E_NOTIMPL and attaches nothing, and ApplyTo hands the preview flag from
 * RenderParams on to SetProperties. Clone must keep both the dynamic class and the fields of
 * ImpulseParam and DecayParam. DecayParam drops keys outside 0 to 1, and FileEffectParam writes
 * its file name as one property through a ParamProperties builder, but only when a name is set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/des/DesNodes.h"
#include "timeline/DecayParam.h"
#include "timeline/EffectParam.h"
#include "timeline/FileEffectParam.h"
#include "timeline/ImpulseParam.h"
#include "timeline/ParamProperties.h"

namespace destl {
namespace {

// The timeline comes back through t so that it stays alive as long as the node. Each call replaces
// whatever t held.
ComPtr<IAMTimelineObj> EffectNode(ComPtr<IAMTimeline>& t) {
  EXPECT_EQ(CoCreateInstance(CLSID_AMTimeline, t.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IAMTimelineObj> n;
  EXPECT_EQ(t->CreateEmptyNode(n.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_EFFECT), S_OK);
  return n;
}

TEST(EffectParam, RootHasNoTransformAndNoProperties) {
  EffectParam p;
  EXPECT_EQ(p.GetName(), "NONE");
  EXPECT_TRUE(p.GetClsidString().Empty());
  EXPECT_FALSE(p.IsTransition());

  ComPtr<IAMTimeline> t;
  auto node = EffectNode(t);
  // The first field is the preview flag, as the probe test below shows.
  RenderParams params{false, -1};
  // The base ApplyTo fails with E_NOTIMPL and leaves the node without a setter.
  EXPECT_EQ(p.ApplyTo(t.Get(), nullptr, node.Get(), &params), E_NOTIMPL);
  EXPECT_EQ(DesNodeOf(node.Get())->Setter(), nullptr);
}

// A parameter whose SetProperties records the preview flag it was given.
class PreviewProbe : public EffectParam {
 public:
  EffectParam* Clone() const override { return new PreviewProbe(*this); }
  HRESULT SetProperties(IAMTimeline*, IAMTimelineObj*, bool preview) override {
    seen = preview ? 1 : 0;
    return S_OK;
  }
  int seen = -1;
};

TEST(EffectParam, ApplyToPassesTheRecordsPreviewFlag) {
  ComPtr<IAMTimeline> t;
  auto node = EffectNode(t);
  PreviewProbe p;
  RenderParams preview{true, -1};
  EXPECT_EQ(p.ApplyTo(t.Get(), nullptr, node.Get(), &preview), S_OK);
  EXPECT_EQ(p.seen, 1);
  // The second call differs in both fields. Only the forwarded preview flag is checked, not the
  // result.
  RenderParams full{false, 1};
  p.ApplyTo(t.Get(), nullptr, node.Get(), &full);
  EXPECT_EQ(p.seen, 0);
}

TEST(EffectParam, ClonesKeepTheirClassAndFields) {
  ImpulseParam impulse;
  // The defaults are 100.0 and 0.2 before the setters change them.
  EXPECT_EQ(impulse.GetImpulseValue(), 100.0);
  EXPECT_EQ(impulse.GetImpulseLength(), 0.2f);
  impulse.SetImpulseValue(42.0);
  impulse.SetImpulseLength(0.5f);
  // Clone is called through a base reference, so the override is reached by virtual dispatch. The
  // ImpulseParam copy still reports the name NONE.
  std::unique_ptr<EffectParam> c(static_cast<const EffectParam&>(impulse).Clone());
  auto* ic = dynamic_cast<ImpulseParam*>(c.get());
  ASSERT_NE(ic, nullptr);
  EXPECT_EQ(ic->GetImpulseValue(), 42.0);
  EXPECT_EQ(ic->GetImpulseLength(), 0.5f);
  EXPECT_EQ(ic->GetName(), "NONE");

  // The arguments map, in order, to UsesStrength, GetDuration, GetInterpolate and GetPreFraction,
  // as the checks below read them back.
  DecayParam decay(true, 0.75f, true, 0.25f);
  decay.SetLevelKey(0.5f, 1.0f, false);
  std::unique_ptr<EffectParam> d(decay.Clone());
  auto* dc = dynamic_cast<DecayParam*>(d.get());
  ASSERT_NE(dc, nullptr);
  EXPECT_TRUE(dc->UsesStrength());
  EXPECT_EQ(dc->GetDuration(), 0.75f);
  EXPECT_TRUE(dc->GetInterpolate());
  EXPECT_EQ(dc->GetPreFraction(), 0.25f);
  EXPECT_EQ(dc->GetLevelTrack().size(), 1u);

  // Cloning a plain EffectParam must not yield a subclass.
  std::unique_ptr<EffectParam> plain(EffectParam().Clone());
  EXPECT_EQ(dynamic_cast<ImpulseParam*>(plain.get()), nullptr);
}

TEST(DecayParam, KeysOutsideZeroToOneAreDropped) {
  const struct {
    float value;
    bool kept;
  } cases[] = {{1.0f, true}, {0.0f, true}, {0.5f, true}, {1.5f, false}, {-0.1f, false}, {NAN, false}};
  for (const auto& c : cases) {
    DecayParam p;
    p.SetLevelKey(c.value, 2.0f, true);
    p.SetStrengthKey(c.value, 2.0f, false);
    EXPECT_EQ(p.GetLevelTrack().size(), c.kept ? 1u : 0u) << c.value;
    EXPECT_EQ(p.GetStrengthTrack().size(), c.kept ? 1u : 0u) << c.value;
    if (c.kept) {
      // The kept key's time of 2 s is stored as 20000000 in 100 ns units, and the interpolate flag
      // is stored as given.
      EXPECT_EQ(p.GetLevelTrack()[0].time, 20000000);
      EXPECT_TRUE(p.GetLevelTrack()[0].interpolate);
    }
  }
}

// An empty subclass, used as the concrete FileEffectParam in the test below.
class FileParam : public FileEffectParam {};

TEST(FileEffectParam, WritesTheFileAsItsOnlyValueWhenThereIsOne) {
  ComPtr<IAMTimeline> t;
  auto node = EffectNode(t);
  FileParam empty;
  FileParam named;
  Bstr name(L"/pictures/p1.jpg");
  named.SetFileName(name.Get());
  FileParam copy;
  // CopyFileName takes the name from another parameter, and that copy is the one written below.
  copy.CopyFileName(named);
  EXPECT_EQ(copy.GetFileName().View(), L"/pictures/p1.jpg");
  {
    ParamProperties pp(node.Get());
    empty.WriteFileProperty("PictureFile", &pp);
    pp.Commit();
  }
  // A parameter without a file name leaves nothing, so even the committed builder attaches no
  // setter.
  EXPECT_EQ(DesNodeOf(node.Get())->Setter(), nullptr);
  {
    ParamProperties pp(node.Get());
    copy.WriteFileProperty("PictureFile", &pp);
    pp.Commit();
  }
  const DesProperty* p = DesNodeOf(node.Get())->FindProperty(L"PictureFile");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->values.size(), 1u);
  EXPECT_EQ(BstrView(p->values[0].value.Get().bstrVal), L"/pictures/p1.jpg");
}

}  // namespace
}  // namespace destl
