// Transition parameters: the transition-kind table and the properties each kind writes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "RenderTestUtil.h"
#include "timeline/PropertyTrack.h"
#include "timeline/TransParam.h"

using namespace destl;
using namespace destl::test;

namespace {

// One row of the expected kind table: the kind number, the name and CLSID string TransParam must
// report for it.
struct KindRow {
  TransitionKind kind;
  const char* name;
  const wchar_t* clsid;  // empty: no transform
};

// Kinds -1 and 17 lie one below and one past the named kinds 0 to 16. Both are expected to report
// NONE with an empty CLSID, as CUT and TRANSITION do, so the table also fixes behaviour at both
// ends of the range.
const KindRow kRows[] = {
    {-1, "NONE", L""},
    {0, "CUT", L""},
    {1, "TRANSITION", L""},
    {2, "BLINDS", L"{00C429C0-0BA9-11d2-A484-00C04F8EFB69}"},
    {3, "COMPOSITOR", L"{BB44391D-6ABD-422f-9E2E-385C9DFF51FC}"},
    {4, "FADE", L"{16B280C5-EE70-11D1-9066-00C04FD9189D}"},
    {5, "IRIS", L"{3F69F351-0379-11D2-A484-00C04F8EFB69}"},
    {6, "KEY", L"{C5B19592-145E-11D3-9F04-006008039E37}"},
    {7, "PIXELATE", L"{4CCEA634-FBE0-11d1-906A-00C04FD9189D}"},
    {8, "RADIAL_WIPE", L"{424B71AF-0695-11D2-A484-00C04F8EFB69}"},
    {9, "SLIDE", L"{810E402F-056B-11D2-A484-00C04F8EFB69}"},
    {10, "SPIRAL", L"{ACA97E00-0C7D-11D2-A484-00C04F8EFB69}"},
    {11, "STRETCH", L"{7658F2A2-0A83-11d2-A484-00C04F8EFB69}"},
    {12, "WHEEL", L"{5AE1DAE0-1461-11D2-A484-00C04F8EFB69}"},
    {13, "WIPE", L"{DE75D012-7A65-11D2-8CEA-00A0C9441E20}"},
    {14, "ZIGZAG", L"{E6E73D20-0C8A-11D2-A484-00C04F8EFB69}"},
    {15, "BARN", L"{C3BDF740-0B58-11d2-A484-00C04F8EFB69}"},
    {16, "INSET", L"{93073C40-0BA5-11D2-A484-00C04F8EFB69}"},
    {17, "NONE", L""},
};

// A transition node on a 720 x 576 video timeline, for SetProperties to write onto.
struct Node {
  // The timeline owns the group. Every SetProperties call gets it alongside the node, because
  // scaling to the output frame depends on the group's format.
  ComPtr<IAMTimeline> timeline;
  // The transition node is only created and never placed on a track. The tests read what was
  // written through Des().
  ComPtr<IAMTimelineObj> node;
  // Passing false leaves the group without a media type. The compositor test uses this to get
  // unscaled values.
  explicit Node(bool withFormat = true) {
    EXPECT_EQ(DesCreateTimeline(timeline.ReleaseAndGetAddressOf()), S_OK);
    ComPtr<IAMTimelineObj> group;
    timeline->CreateEmptyNode(group.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_GROUP);
    // 720 x 576 is the output frame that compositor geometry is scaled to in the test at 145.
    if (withFormat) {
      VideoGroup format;
      format.SetWidth(720);
      format.SetHeight(576);
      format.BuildVideoMediaType();
      ComPtr<IAMTimelineGroup> g;
      group.As(&g);
      AM_MEDIA_TYPE mt = format.GetMediaType();
      g->SetMediaType(&mt);
    }
    timeline->AddGroup(group.Get());
    timeline->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_TRANSITION);
  }
  // Gives the test-side view of the node, through which its setter and properties are inspected.
  DesNode* Des() const { return DesNodeOf(node.Get()); }
};

// One written value, compared field by field with the defaulted operator==.
struct Value {
  REFERENCE_TIME time;
  double value;  // ints and floats widened
  bool interpolate;
  bool operator==(const Value&) const = default;
};

// A property as Props reports it. vt is taken from its first value, or is VT_EMPTY when it has
// none.
struct Prop {
  std::wstring name;
  VARTYPE vt;
  std::vector<Value> values;
  bool operator==(const Prop&) const = default;
};

// gtest uses this printer to show a Prop when an EXPECT_EQ fails. The wide name is narrowed one
// character per char, and an interpolated value prints with a trailing i.
std::ostream& operator<<(std::ostream& os, const Prop& p) {
  os << std::string(p.name.begin(), p.name.end()) << "/" << p.vt << ":";
  for (const Value& v : p.values) os << " (" << v.time << ", " << v.value << (v.interpolate ? ", i)" : ")");
  return os;
}

// Flattens the node's properties in written order. When the node has no properties the list is
// empty, which is how an expected {} means that nothing was written.
std::vector<Prop> Props(const DesNode* node) {
  std::vector<Prop> out;
  if (!node->Properties()) return out;
  for (const DesProperty& p : *node->Properties()) {
    Prop prop{p.name, p.values.empty() ? VARTYPE(VT_EMPTY) : p.values[0].value.Get().vt, {}};
    for (const DesValue& v : p.values) {
      const VARIANT& var = v.value.Get();
      // I4, R4 and R8 values are widened to double, so an I4 of 20 becomes 20.0. Any other type,
      // such as BSTR, becomes 0.0, which is why the style test reads DesProperty directly.
      double value = var.vt == VT_I4 ? var.lVal : var.vt == VT_R4 ? var.fltVal : var.vt == VT_R8 ? var.dblVal : 0.0;
      prop.values.push_back({v.time, value, v.interp == DEXTERF_INTERPOLATE});
    }
    out.push_back(prop);
  }
  return out;
}

}  // namespace

// Every kind, including -1 and 17, must report IsTransition true and give back the kind it was
// built with.
TEST(TimelineTransParam, TransitionKindTable) {
  for (const KindRow& row : kRows) {
    TransParam p(row.kind);
    EXPECT_EQ(p.GetName(), row.name) << row.kind;
    EXPECT_EQ(p.GetClsidString().View(), std::wstring_view(row.clsid)) << row.kind;
    EXPECT_TRUE(p.IsTransition()) << row.kind;
    EXPECT_EQ(p.GetKind(), row.kind);
  }
}

TEST(TimelineTransParam, EmptyTracksLeaveTheNodeWithoutASetter) {
  for (const KindRow& row : kRows) {
    // KEY is skipped because it writes its values even with empty tracks, as the test at 126
    // shows.
    if (row.kind == TransitionKinds::KEY) continue;
    Node n;
    TransParam p(row.kind);
    EXPECT_EQ(p.SetProperties(n.timeline.Get(), n.node.Get(), false), S_OK) << row.kind;
    // When nothing differs from the defaults, no setter is attached at all, not even an empty one.
    EXPECT_EQ(n.Des()->Setter(), nullptr) << row.kind;
  }
}

TEST(TimelineTransParam, KeyWritesItsThreeValues) {
  Node n;
  TransParam key(TransitionKinds::KEY);
  ASSERT_EQ(key.SetProperties(n.timeline.Get(), n.node.Get(), false), S_OK);
  // The default key writes three single jumps at time 0, in the order KeyType, RGB, Progress.
  EXPECT_EQ(Props(n.Des()), (std::vector<Prop>{{L"KeyType", VT_I4, {{0, 0, false}}},
                                                {L"RGB", VT_I4, {{0, 16777215, false}}},
                                                {L"Progress", VT_R4, {{0, 1.0, false}}}}));
  // Another key type writes no colour; a Progress track follows the fixed value.
  Node m;
  TransParam luma(TransitionKinds::KEY);
  // Key type 1 makes the RGB property disappear from the expected output.
  luma.SetKeyType(1);
  // Keys at 0 s and 2 s. The 2 s key is stored in 100 ns units as 20000000 and keeps its
  // interpolation.
  AddPropertyKey(luma.ProgressTrack(), 0.25f, 0.0f, false);
  AddPropertyKey(luma.ProgressTrack(), 0.75f, 2.0f, true);
  luma.SetProperties(m.timeline.Get(), m.node.Get(), false);
  // Progress appears twice as separate properties: the fixed 1.0 first, then the two track values.
  EXPECT_EQ(Props(m.Des()), (std::vector<Prop>{{L"KeyType", VT_I4, {{0, 1, false}}},
                                                {L"Progress", VT_R4, {{0, 1.0, false}}},
                                                {L"Progress", VT_R4, {{0, 0.25, false}, {20000000, 0.75, true}}}}));
}

// Geometry is given for a 320 x 240 frame. On the 720 x 576 node, x scales by 2.25 and y by 2.4,
// so Width 160 gives 360 and Height 120 gives 288.
TEST(TimelineTransParam, CompositorGeometryIsScaledToTheOutputFrame) {
  Node n;
  TransParam comp(TransitionKinds::COMPOSITOR);
  AddPropertyKey(comp.WidthTrack(), 160, 0.0f, false);
  AddPropertyKey(comp.HeightTrack(), 120, 0.0f, false);
  // OffsetX 0 leaves no property in the expected output.
  AddPropertyKey(comp.OffsetXTrack(), 0, 0.0f, false);
  AddPropertyKey(comp.OffsetYTrack(), 10, 0.0f, false);
  AddPropertyKey(comp.OffsetYTrack(), 25, 1.0f, true);
  comp.SetProperties(n.timeline.Get(), n.node.Get(), false);
  // OffsetY 10 and 25 scale by 2.4 to 24 and 60, and the second keeps its 1 s time (10000000) and
  // interpolation. Height comes before Width although Width was filled first, so SetProperties
  // fixes the order.
  EXPECT_EQ(Props(n.Des()), (std::vector<Prop>{{L"Height", VT_I4, {{0, 288, false}}},
                                                {L"Width", VT_I4, {{0, 360, false}}},
                                                {L"OffsetY", VT_I4, {{0, 24, false}, {10000000, 60, true}}}}));
  // The parameter itself keeps its 320 x 240 values.
  EXPECT_EQ(comp.WidthTrack()[0].value, 160);

  // Without a video format the values stay unscaled.
  Node raw(false);
  // The same parameter is reused on a node whose group has no format. Index 1 is Width because
  // Height stays at index 0.
  comp.SetProperties(raw.timeline.Get(), raw.node.Get(), false);
  EXPECT_EQ(Props(raw.Des())[1], (Prop{L"Width", VT_I4, {{0, 160, false}}}));
}

// Each case fills one kind's tracks and lists exactly the properties expected. An empty list means
// nothing is written.
TEST(TimelineTransParam, KindPropertiesAndTheirDefaults) {
  struct Case {
    const char* what;
    std::function<void(TransParam&)> fill;
    TransitionKind kind;
    std::vector<Prop> expected;
  };
  // Adds a single jump key at time 0.
  auto key0 = [](auto& track, auto v) { AddPropertyKey(track, v, 0.0f, false); };
  const std::vector<Case> cases = {
      {"BLINDS Bands 10 is the default", [&](TransParam& p) { key0(p.BandsTrack(), 10); }, TransitionKinds::BLINDS, {}},
      {"BLINDS Bands 12", [&](TransParam& p) { key0(p.BandsTrack(), 12); }, TransitionKinds::BLINDS,
       {{L"Bands", VT_I4, {{0, 12, false}}}}},
      {"SLIDE Bands default is 1", [&](TransParam& p) { key0(p.BandsTrack(), 1); }, TransitionKinds::SLIDE, {}},
      {"FADE Overlap 0.5 then Progress", [&](TransParam& p) {
         // Overlap 0.5 is written, then Progress runs from 0 at time 0 to 1 at 2 s (20000000),
         // interpolated.
         key0(p.OverlapTrack(), 0.5f);
         key0(p.ProgressTrack(), 0.0f);
         AddPropertyKey(p.ProgressTrack(), 1.0f, 2.0f, true);
       },
       TransitionKinds::FADE,
       {{L"Overlap", VT_R4, {{0, 0.5, false}}}, {L"Progress", VT_R4, {{0, 0, false}, {20000000, 1, true}}}}},
      {"PIXELATE MaxSquare 20", [&](TransParam& p) { key0(p.MaxSquareTrack(), 20); }, TransitionKinds::PIXELATE,
       {{L"MaxSquare", VT_I4, {{0, 20, false}}}}},
      {"SPIRAL grid", [&](TransParam& p) {
         // Only GridSizeX 8 appears in the expected output. GridSizeY 16 leaves nothing for
         // SPIRAL.
         key0(p.GridSizeXTrack(), 8);
         key0(p.GridSizeYTrack(), 16);
       },
       TransitionKinds::SPIRAL, {{L"GridSizeX", VT_I4, {{0, 8, false}}}}},
      {"ZIGZAG grid", [&](TransParam& p) { key0(p.GridSizeYTrack(), 4); }, TransitionKinds::ZIGZAG,
       {{L"GridSizeY", VT_I4, {{0, 4, false}}}}},
      {"WHEEL Spokes", [&](TransParam& p) { key0(p.SpokesTrack(), 6); }, TransitionKinds::WHEEL,
       {{L"Spokes", VT_I4, {{0, 6, false}}}}},
      {"a kind without the property ignores its track", [&](TransParam& p) { key0(p.SpokesTrack(), 6); },
       TransitionKinds::WIPE, {}},
  };
  // Each case gets a fresh node. Tracks are filled before SetProperties, and the preview flag is
  // true throughout.
  for (const Case& c : cases) {
    Node n;
    TransParam p(c.kind);
    c.fill(p);
    EXPECT_EQ(p.SetProperties(n.timeline.Get(), n.node.Get(), true), S_OK) << c.what;
    EXPECT_EQ(Props(n.Des()), c.expected) << c.what;
  }
}

TEST(TimelineTransParam, StyleTrackWritesTextValuesFirst) {
  Node n;
  TransParam iris(TransitionKinds::IRIS);
  // PropertyKey fields are ordered interpolate, time, value, so this is a jump to CROSS at time 0.
  iris.StyleTrack().push_back({false, 0, Bstr(L"CROSS")});
  // 15000000 is 1.5 s in 100 ns units.
  iris.StyleTrack().push_back({false, 15000000, Bstr(L"STAR")});
  AddPropertyKey(iris.ProgressTrack(), 0.5f, 0.0f, false);
  iris.SetProperties(n.timeline.Get(), n.node.Get(), false);
  // The raw DesProperty is read here because Props would turn each BSTR into 0.0.
  const auto* props = n.Des()->Properties();
  ASSERT_NE(props, nullptr);
  ASSERT_EQ(props->size(), 2u);
  EXPECT_EQ(props->at(0).name, L"irisStyle");
  ASSERT_EQ(props->at(0).values.size(), 2u);
  EXPECT_EQ(BstrView(props->at(0).values[0].value.Get().bstrVal), L"CROSS");
  EXPECT_EQ(props->at(0).values[1].time, 15000000);
  EXPECT_EQ(BstrView(props->at(0).values[1].value.Get().bstrVal), L"STAR");
  EXPECT_EQ(props->at(1).name, L"Progress");

  // The default style alone writes nothing.
  Node m;
  TransParam wipe(TransitionKinds::RADIAL_WIPE);
  wipe.StyleTrack().push_back({false, 0, Bstr(L"CLOCK")});
  wipe.SetProperties(m.timeline.Get(), m.node.Get(), false);
  // CLOCK as the only style key leaves the node without any setter.
  EXPECT_EQ(m.Des()->Setter(), nullptr);
}

TEST(TimelineTransParam, CloneKeepsTheClassAndEveryTrack) {
  TransParam p(TransitionKinds::SLIDE);
  p.StyleTrack().push_back({false, 0, Bstr(L"PUSH")});
  AddPropertyKey(p.BandsTrack(), 3, 0.0f, false);
  // The key colour is set on a SLIDE parameter so the clone can be checked to carry fields its
  // kind does not use.
  p.SetKeyColor(0x123456);
  std::unique_ptr<EffectParam> clone(p.Clone());
  // The dynamic_cast checks that Clone made a TransParam, not a bare EffectParam.
  auto* copy = dynamic_cast<TransParam*>(clone.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetKind(), TransitionKinds::SLIDE);
  EXPECT_EQ(copy->GetName(), "SLIDE");
  EXPECT_EQ(copy->GetClsidString().View(), p.GetClsidString().View());
  EXPECT_EQ(copy->BandsTrack()[0].value, 3);
  EXPECT_EQ(copy->GetKeyColor(), 0x123456);
  ASSERT_EQ(copy->StyleTrack().size(), 1u);
  EXPECT_NE(copy->StyleTrack()[0].value.Get(), p.StyleTrack()[0].value.Get());  // a new BSTR
  EXPECT_EQ(copy->StyleTrack()[0].value.View(), L"PUSH");
}
