// MPEffectParam::ApplyTo against the recording editing-services stand-in on a 720 x 576, 25 fps
// output: the node's times, the properties in the order the setter receives them, their types,
// values, times and interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <sstream>

#include "effects/ClsidConstants.h"
#include "effects/MPEffectParam.h"
#include "platform/des/Xtl.h"
#include "tests/effects/params/ParamsTestUtil.h"

namespace {

using effects::test::MakeScene;
using effects::test::PropertyNames;
using effects::test::Scene;

const GUID kTyped = CLSID_TypedEffect;
const destl::RenderParams kFull{false, -1};

// "<type>:<value>@<time>" per value, "~" marking an interpolated one, separated by spaces.
std::string Describe(const DesProperty* p) {
  if (!p) return "(none)";
  std::ostringstream out;
  out << std::setprecision(9);
  for (std::size_t i = 0; i < p->values.size(); ++i) {
    const VARIANT& v = p->values[i].value.Get();
    if (i) out << ' ';
    switch (v.vt) {
      case VT_I4:
        out << "I4:" << v.lVal;
        break;
      case VT_R4:
        out << "R4:" << v.fltVal;
        break;
      case VT_R8:
        out << "R8:" << v.dblVal;
        break;
      case VT_BSTR:
        out << "S:" << std::string(BstrView(v.bstrVal).begin(), BstrView(v.bstrVal).end());
        break;
      default:
        out << "vt" << v.vt;
    }
    out << '@' << p->values[i].time << (p->values[i].interp == DEXTERF_INTERPOLATE ? "~" : "");
  }
  return out.str();
}

std::string Prop(const DesNode* node, const wchar_t* name) { return Describe(node->FindProperty(name)); }

// Applies the effect to a fresh node over [start, stop] on the scene's track.
DesNode* Apply(MPEffectParam& effect, const Scene& scene, double start, double stop,
               const destl::RenderParams& params = kFull, IAMTimelineObj* parent = nullptr) {
  ComPtr<IAMTimelineObj> node = scene.EffectNode(start, stop);
  EXPECT_EQ(effect.ApplyTo(scene.timeline.Get(), parent, node.Get(), &params), S_OK);
  return DesNodeOf(node.Get());
}

TEST(MPEffectParamApplyTo, KindsGiveTheTransitionFlagAndTheAutomaticProperties) {
  const struct {
    EffectKind kind;
    bool transition;
    bool automatic;
  } cases[] = {
      {EffectKind_Effect, false, true},
      {EffectKind_Transition, true, true},
      {EffectKind_PlainEffect, false, false},
      {EffectKind_PlainTransition, true, false},
  };
  Scene scene = MakeScene();
  for (const auto& c : cases) {
    MPEffectParam effect(&kTyped, c.kind);
    EXPECT_EQ(effect.IsTransition(), c.transition) << c.kind;
    EXPECT_FALSE(effect.HasAutomaticProgressStep()) << c.kind;
    DesNode* node = Apply(effect, scene, 0.0, 8.0);
    EXPECT_EQ(node->FindProperty(L"Duration") != nullptr, c.automatic) << c.kind;
    EXPECT_EQ(node->FindProperty(L"Progress") != nullptr, c.automatic) << c.kind;
    EXPECT_EQ(node->FindProperty(L"ProgressStep"), nullptr) << c.kind;
    // The node's transform is named by the identifier text.
    EXPECT_EQ(node->SubObject(), CLSID_TypedEffect) << c.kind;
  }
  // The identifier-only form has no automatic property; the explicit form takes the flags as given.
  MPEffectParam bare(&kTyped);
  EXPECT_FALSE(bare.IsTransition());
  EXPECT_EQ(PropertyNames(Apply(bare, scene, 0.0, 8.0)), std::vector<std::string>{});
  MPEffectParam explicitForm(&CLSID_PictureEffect, EffectKind_Effect, false, true);
  EXPECT_FALSE(explicitForm.HasAutomaticProgress());
  EXPECT_TRUE(explicitForm.HasAutomaticDuration());
  EXPECT_EQ(explicitForm.GetName(), "{986644D1-6A97-4C23-8BA7-CD67B11463E1}");
}

TEST(MPEffectParamApplyTo, RangeMovesTheNodeAndTimesDurationAndProgress) {
  Scene scene = MakeScene();
  MPEffectParam effect(&kTyped, EffectKind_Effect);
  effect.SetRange(0.25, 0.75);
  DesNode* node = Apply(effect, scene, 0.0, 8.0);
  // 0 + 8 x 0.25 = 2 s, 0 + 8 x 0.75 = 6 s.
  EXPECT_EQ(node->Start(), 20000000);
  EXPECT_EQ(node->Stop(), 60000000);
  EXPECT_EQ(Prop(node, L"Duration"), "R8:4@0");
  // 0 at the start, rising to 1 at 4 s = 40000000 units.
  EXPECT_EQ(Prop(node, L"Progress"), "R8:0@0 R8:1@40000000~");
}

TEST(MPEffectParamApplyTo, ScalingRulesMapFloatsAndDoublesButNeverLongs) {
  const struct {
    const char* what;
    char type;  // 'f' float, 'd' double, 'l' long
    double value;
    int mode;  // -1: no rule
    double outMin, outMax;
    const char* expected;
  } cases[] = {
      {"no rule keeps the float", 'f', 0.5, -1, 0, 0, "R4:0.5@0"},
      {"no rule keeps the double", 'd', 0.5, -1, 0, 0, "R8:0.5@0"},
      {"mode 0 keeps the value", 'f', 0.5, 0, 10, 20, "R4:0.5@0"},
      // 10 + (0.5 - 0) / (1 - 0) x (20 - 10) = 15, still a float.
      {"mode 1 maps linearly", 'f', 0.5, 1, 10, 20, "R4:15@0"},
      // 0.5 x 720 = 360, sent as a long.
      {"mode 2 scales by the width", 'f', 0.5, 2, 0, 1, "I4:360@0"},
      // 0.5 x 576 = 288.
      {"mode 3 scales by the height", 'f', 0.5, 3, 0, 1, "I4:288@0"},
      // sqrt(720 x 576) = sqrt(414720) = 643.99; x 0.5 = 321.99, truncated to 321.
      {"mode 4 scales by the root area", 'f', 0.5, 4, 0, 1, "I4:321@0"},
      {"a double follows the same rule", 'd', 0.5, 2, 0, 1, "I4:360@0"},
      // -0.3f = -0.30000001192; x 720 = -216.0000086, truncated toward zero (not floored to -217).
      {"truncation goes toward zero", 'f', -0.3, 2, 0, 1, "I4:-216@0"},
      {"a long is never scaled", 'l', 5, 2, 0, 1, "I4:5@0"},
  };
  Scene scene = MakeScene();
  for (const auto& c : cases) {
    MPEffectParam effect(&kTyped, EffectKind_PlainEffect);
    if (c.type == 'f') effect.SetFloat("Size", static_cast<float>(c.value));
    if (c.type == 'd') effect.SetDouble("Size", c.value);
    if (c.type == 'l') effect.SetLong("Size", static_cast<LONG>(c.value));
    if (c.mode >= 0) {
      ParamScaling rule;
      rule.Set(c.mode, 0.0, 1.0, c.outMin, c.outMax);
      effect.SetScalings({{"Size", rule}});
    }
    EXPECT_EQ(Prop(Apply(effect, scene, 0.0, 8.0), L"Size"), c.expected) << c.what;
  }
}

TEST(MPEffectParamApplyTo, WithoutAnOutputSizeFrameScaledValuesBecomeZero) {
  // A timeline without any group: the frame size cannot be read, so width = height = 0.
  ComPtr<IAMTimeline> timeline;
  ASSERT_EQ(DesCreateTimeline(timeline.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IAMTimelineObj> node;
  ASSERT_EQ(timeline->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_EFFECT), S_OK);
  node->SetStartStop2(0.0, 1.0);
  MPEffectParam effect(&kTyped, EffectKind_PlainEffect);
  effect.SetFloat("Width", 0.5f);
  effect.SetFloat("Plain", 0.5f);
  ParamScaling rule;
  rule.Set(2, 0.0, 1.0, 0.0, 1.0);
  effect.SetScalings({{"Width", rule}});
  effect.SetEffect(&kTyped, 0, false, true, false);  // ProgressStep needs a frame duration: none here
  EXPECT_EQ(effect.ApplyTo(timeline.Get(), nullptr, node.Get(), &kFull), S_OK);
  DesNode* n = DesNodeOf(node.Get());
  EXPECT_EQ(Prop(n, L"Width"), "I4:0@0");
  EXPECT_EQ(Prop(n, L"Plain"), "R4:0.5@0");
  EXPECT_EQ(n->FindProperty(L"ProgressStep"), nullptr);
}

TEST(MPEffectParamApplyTo, KeyTimesInSecondsOrAsSharesOfTheEffect) {
  Scene scene = MakeScene();
  MPEffectParam effect(&kTyped, EffectKind_PlainEffect);
  KeyframedParams seconds('f', {"Seconds"});
  seconds.timesInSeconds = true;
  // The first key frame's own time (0.3) is not used: it starts the property at 0.
  seconds.AddJumpKeyframe(0.3f, {1.0}).AddInterpolatedKeyframe(2.5f, {2.0});
  KeyframedParams shares('f', {"Shares"});
  shares.AddJumpKeyframe(0.0f, {1.0}).AddInterpolatedKeyframe(0.5f, {3.0}).AddJumpKeyframe(1.0f, {4.0});
  effect.AddKeyframedParams(seconds);
  effect.AddKeyframedParams(shares);
  DesNode* node = Apply(effect, scene, 0.0, 4.0);
  // 2.5 s x 10^7 = 25000000.
  EXPECT_EQ(Prop(node, L"Seconds"), "R4:1@0 R4:2@25000000~");
  // A 4-second effect is 40000000 units: 0.5 of it is 20000000, 1.0 of it 40000000.
  EXPECT_EQ(Prop(node, L"Shares"), "R4:1@0 R4:3@20000000~ R4:4@40000000");
}

TEST(MPEffectParamApplyTo, ColumnsKeepTheirTypesAndTextNeverInterpolates) {
  Scene scene = MakeScene();
  MPEffectParam effect(&kTyped, EffectKind_PlainEffect);
  KeyframedParams group({{"Caption", 's'}, {"Skip", 'x'}, {"Wide", 'S'}, {"Count", 'l'}, {"Level", 'd'}, {"PosX", 'f'}});
  // Two interpolated rows after the first; the 'x' column takes no value.
  group.AddJumpKeyframe(0.0f, {"a", L"x", 1, 0.25, 0.25})
      .AddInterpolatedKeyframe(0.5f, {"b", L"y", 2, 0.75, 0.75})
      .AddInterpolatedKeyframe(1.0f, {"c", L"z", 3, 1.0, 1.0});
  effect.AddKeyframedParams(group);
  ParamScaling rule;
  rule.Set(2, 0.0, 1.0, 0.0, 1.0);
  effect.SetScalings({{"PosX", rule}});
  DesNode* node = Apply(effect, scene, 0.0, 2.0);  // 2 s: 0.5 -> 10000000, 1.0 -> 20000000
  EXPECT_EQ(PropertyNames(node), (std::vector<std::string>{"Caption", "Wide", "Count", "Level", "PosX"}));
  EXPECT_EQ(Prop(node, L"Caption"), "S:a@0 S:b@10000000 S:c@20000000");
  EXPECT_EQ(Prop(node, L"Wide"), "S:x@0 S:y@10000000 S:z@20000000");
  EXPECT_EQ(Prop(node, L"Count"), "I4:1@0 I4:2@10000000~ I4:3@20000000~");
  EXPECT_EQ(Prop(node, L"Level"), "R8:0.25@0 R8:0.75@10000000~ R8:1@20000000~");
  // Scaled by the width: 0.25 x 720 = 180, 0.75 x 720 = 540, 1 x 720 = 720, as longs.
  EXPECT_EQ(Prop(node, L"PosX"), "I4:180@0 I4:540@10000000~ I4:720@20000000~");
}

TEST(MPEffectParamApplyTo, PropertiesComeInTheFixedOrder) {
  Scene scene = MakeScene();
  MPEffectParam effect(&CLSID_PictureEffect, EffectKind_Effect);
  effect.SetEffect(&CLSID_PictureEffect, 0, true, true, true);
  effect.SetFileName(Bstr(L"/p/a.png").Get());
  // Set out of name order: each map writes its names in ascending order.
  effect.SetString("Zt", "z");
  effect.SetString("At", "a");
  effect.SetDouble("Zd", 2.0);
  effect.SetDouble("Ad", 1.0);
  effect.SetFloat("Zf", 2.0f);
  effect.SetFloat("Af", 1.0f);
  effect.SetLong("Zl", 2);
  effect.SetLong("Al", 1);
  effect.AddKeyframedParams(KeyframedParams('l', {"G1"}).AddJumpKeyframe(0.0f, {1}));
  effect.AddKeyframedParams(KeyframedParams('l', {"G2b", "G2a"}).AddJumpKeyframe(0.0f, {1, 2}));
  DesNode* node = Apply(effect, scene, 0.0, 8.0);
  EXPECT_EQ(PropertyNames(node),
            (std::vector<std::string>{"PictureFile", "Quality", "AspectRatio", "Duration", "Progress", "ProgressStep",
                                      "Al", "Zl", "Af", "Zf", "Ad", "Zd", "At", "Zt", "G1", "G2b", "G2a"}));
  EXPECT_EQ(Prop(node, L"PictureFile"), "S:/p/a.png@0");
  EXPECT_EQ(Prop(node, L"Quality"), "I4:1@0");
  // 4/3 = 1.33333337 as a float.
  EXPECT_EQ(Prop(node, L"AspectRatio"), "R4:1.33333337@0");
  // 25 fps: a frame is 10^7 / 25 = 400000 units = 0.04 s; 0.04 / 8 s = 0.005.
  ASSERT_NE(node->FindProperty(L"ProgressStep"), nullptr);
  EXPECT_FLOAT_EQ(node->FindProperty(L"ProgressStep")->values.at(0).value.Get().fltVal, 0.005f);
}

TEST(MPEffectParamApplyTo, PictureEffectPropertiesFollowTheRenderAndTheTextMap) {
  Scene scene = MakeScene();
  MPEffectParam picture(&CLSID_PictureEffect, EffectKind_Effect, false, false);
  picture.SetFileName(Bstr(L"/p/a.png").Get());
  // A preview render asks for quality 0; aspect code 1 is a 16:9 output: 16/9 = 1.77777779 as a float.
  DesNode* preview = Apply(picture, scene, 0.0, 8.0, destl::RenderParams{true, 1});
  EXPECT_EQ(Prop(preview, L"Quality"), "I4:0@0");
  EXPECT_EQ(Prop(preview, L"AspectRatio"), "R4:1.77777779@0");

  // A "PictureFile" text replaces the file name; it is written once, in the texts' place.
  picture.SetString("PictureFile", "/p/b.png");
  DesNode* replaced = Apply(picture, scene, 0.0, 8.0);
  EXPECT_EQ(PropertyNames(replaced), (std::vector<std::string>{"Quality", "AspectRatio", "PictureFile"}));
  EXPECT_EQ(Prop(replaced, L"PictureFile"), "S:/p/b.png@0");

  // An empty file name writes no "PictureFile".
  MPEffectParam unnamed(&CLSID_PictureEffect, EffectKind_Effect, false, false);
  EXPECT_EQ(PropertyNames(Apply(unnamed, scene, 0.0, 8.0)), (std::vector<std::string>{"Quality", "AspectRatio"}));

  // Any other transform never gets the file name nor the picture properties.
  MPEffectParam other(&CLSID_ZebEffect, EffectKind_PlainEffect);
  other.SetFileName(Bstr(L"/p/a.png").Get());
  EXPECT_EQ(PropertyNames(Apply(other, scene, 0.0, 8.0)), std::vector<std::string>{});
}

TEST(MPEffectParamApplyTo, ARepeatedNameReachesTheNodeTwiceInOrderAndTheLaterOneWins) {
  // A picture gets "Quality" from the render and again from its own long.
  Scene scene = MakeScene();
  MPEffectParam picture(&CLSID_PictureEffect, EffectKind_Effect, false, false);
  picture.SetLong("Quality", 2);
  DesNode* node = Apply(picture, scene, 0.0, 8.0);
  EXPECT_EQ(PropertyNames(node), (std::vector<std::string>{"Quality", "AspectRatio", "Quality"}));
  EXPECT_EQ(Describe(node->FindProperty(L"Quality")), "I4:1@0");
  EXPECT_EQ(Describe(node->FindLastProperty(L"Quality")), "I4:2@0");
  // The timeline document keeps both, in the order received.
  std::string xtl;
  ASSERT_EQ(WriteXtl(scene.timeline.Get(), xtl), S_OK);
  const auto first = xtl.find("name=\"Quality\"");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(xtl.find("name=\"Quality\"", first + 1), std::string::npos);
}

TEST(MPEffectParamApplyTo, AnEffectWithoutLengthOrWithUnplaceableKeyTimesGetsNoKeyFrames) {
  Scene scene = MakeScene();
  // Start and end fractions that leave no length: the node is 4..4 s, Duration 0.
  MPEffectParam empty(&kTyped, EffectKind_Effect);
  empty.SetEffect(&kTyped, 0, true, true, true);
  empty.SetRange(0.5, 0.5);
  KeyframedParams shares('f', {"Shares"});
  shares.AddJumpKeyframe(0.0f, {1.0}).AddInterpolatedKeyframe(1.0f, {2.0});
  KeyframedParams seconds('f', {"Seconds"});
  seconds.timesInSeconds = true;
  seconds.AddJumpKeyframe(0.0f, {1.0}).AddInterpolatedKeyframe(1.0f, {2.0});
  empty.AddKeyframedParams(shares);
  empty.AddKeyframedParams(seconds);
  DesNode* node = Apply(empty, scene, 0.0, 8.0);
  EXPECT_EQ(node->Start(), 40000000);
  EXPECT_EQ(node->Stop(), 40000000);
  EXPECT_EQ(PropertyNames(node), (std::vector<std::string>{"Duration", "Progress", "Seconds"}));
  EXPECT_EQ(Prop(node, L"Duration"), "R8:0@0");

  // Key times that are not finite (a share divided by a zero length upstream): that group is
  // left out, the others are written.
  MPEffectParam infinite(&kTyped, EffectKind_PlainEffect);
  KeyframedParams bad('f', {"Bad"});
  bad.AddJumpKeyframe(0.0f, {1.0}).AddInterpolatedKeyframe(std::numeric_limits<float>::infinity(), {2.0});
  KeyframedParams nan('f', {"NaN"});
  nan.AddJumpKeyframe(0.0f, {1.0}).AddInterpolatedKeyframe(std::nanf(""), {2.0});
  infinite.AddKeyframedParams(bad);
  infinite.AddKeyframedParams(nan);
  infinite.AddKeyframedParams(KeyframedParams('f', {"NoRows"}));  // no key frame: nothing to start with
  infinite.AddKeyframedParams(shares);
  EXPECT_EQ(PropertyNames(Apply(infinite, scene, 0.0, 8.0)), std::vector<std::string>{"Shares"});
}

TEST(MPEffectParamApplyTo, ANullNodeIsLeftAloneAndStillAnswersOk) {
  MPEffectParam effect(&kTyped, EffectKind_Effect);
  Scene scene = MakeScene();
  EXPECT_EQ(effect.ApplyTo(scene.timeline.Get(), nullptr, nullptr, &kFull), S_OK);
  EXPECT_EQ(effect.ApplyTo(nullptr, nullptr, nullptr, nullptr), S_OK);
}

}  // namespace
