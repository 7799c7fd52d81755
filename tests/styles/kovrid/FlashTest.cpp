// Flash variants: their positions outside the clear band, what a fresh one draws, and what a
// render writes onto the effect node.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "platform/crt/Crt.h"
#include "platform/des/DesNodes.h"
#include "styles/kovrid/FlashParam.h"

namespace destl {
namespace {

// The platform generator's state after `draws` further draws: x = x * 214013 + 2531011.
std::uint32_t Advance(std::uint32_t state, int draws) {
  for (int i = 0; i < draws; ++i) state = state * 214013u + 2531011u;
  return state;
}

TEST(OutsideClearBand, MapsOntoBothSidesOfTheBand) {
  const struct {
    float u, c, expected;
  } cases[] = {
      // Band 0.6: [0, 0.5) onto [0, 0.2), [0.5, 1] onto [0.8, 1].
      {0.0f, 0.6f, 0.0f},
      {0.25f, 0.6f, 0.1f},
      {0.5f, 0.6f, 0.8f},
      {0.75f, 0.6f, 0.9f},
      {1.0f, 0.6f, 1.0f},
      // No band: the identity.
      {0.3f, 0.0f, 0.3f},
      {0.5f, 0.0f, 0.5f},
      {0.9f, 0.0f, 0.9f},
      // A band over everything: the two edges.
      {0.2f, 1.0f, 0.0f},
      {0.49f, 1.0f, 0.0f},
      {0.5f, 1.0f, 1.0f},
      {0.8f, 1.0f, 1.0f},
      // A band wider than the frame maps outside [0, 1].
      {0.75f, 1.5f, 1.125f},
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(OutsideClearBand(c.u, c.c), c.expected) << c.u << " band " << c.c;
  // Just under the middle stays just under the band's left edge.
  EXPECT_LT(OutsideClearBand(0.49999f, 0.6f), 0.2f);
}

TEST(FlashParam, AFreshFlash) {
  crt::SetRandState(12345);
  FlashParam flash;
  // One RandomSource (50 draws for its slots) and four values (one draw each).
  EXPECT_EQ(crt::RandState(), Advance(12345, 54));
  EXPECT_EQ(flash.GetName(), "FLASH");
  EXPECT_EQ(std::wstring(BstrView(flash.GetClsidString().Get())), L"{AA478751-468A-41ab-9D97-263B6580FE8C}");
  EXPECT_FALSE(flash.IsTransition());
  EXPECT_DOUBLE_EQ(flash.GetImpulseValue(), 3.5);
  EXPECT_FLOAT_EQ(flash.GetImpulseLength(), 0.2f);
  EXPECT_DOUBLE_EQ(flash.GetScale(), 1.0);
  EXPECT_FALSE(flash.GetColorFlag());
  EXPECT_TRUE(flash.GetXTrack().empty());
  EXPECT_TRUE(flash.GetYTrack().empty());
}

TEST(FlashParam, DrawsSizePositionAndOneOfFiveColours) {
  crt::srand(3);
  std::set<int> colours;
  for (int i = 0; i < 300; ++i) {
    FlashParam flash;
    EXPECT_GE(flash.GetSize(), 1.0f);
    EXPECT_LT(flash.GetSize(), 2.0f);
    EXPECT_GE(flash.GetX(), 0.125f);
    EXPECT_LE(flash.GetX(), 0.875f);
    EXPECT_GE(flash.GetY(), 0.125f);
    EXPECT_LE(flash.GetY(), 0.875f);
    colours.insert(flash.GetColor());
  }
  // k = 1 .. 5: blue, green, cyan, red, magenta; never white, black or yellow.
  EXPECT_EQ(colours, (std::set<int>{0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF}));
}

TEST(FlashParam, KeyFramesOutsideTheFrameAreIgnored) {
  FlashParam flash;
  flash.AddXKeyframe(-0.01f, 0.0f, false);
  flash.AddXKeyframe(1.01f, 0.0f, false);
  flash.AddYKeyframe(1.5f, 0.0f, false);
  EXPECT_TRUE(flash.GetXTrack().empty());
  EXPECT_TRUE(flash.GetYTrack().empty());
  flash.AddXKeyframe(0.0f, 0.0f, false);
  flash.AddYKeyframe(1.0f, 0.0f, false);
  ASSERT_EQ(flash.GetXTrack().size(), 1u);
  ASSERT_EQ(flash.GetYTrack().size(), 1u);
  EXPECT_EQ(flash.GetXTrack()[0].value, 0.0f);
  EXPECT_EQ(flash.GetYTrack()[0].value, 1.0f);
}

// Renders the flash onto a fresh effect node and returns what its property setter received.
std::vector<DesProperty> Render(FlashParam& flash) {
  ComPtr<IAMTimeline> t;
  EXPECT_EQ(CoCreateInstance(CLSID_AMTimeline, t.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IAMTimelineObj> node;
  EXPECT_EQ(t->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_EFFECT), S_OK);
  EXPECT_EQ(flash.SetProperties(t.Get(), node.Get(), false), S_OK);
  const auto* props = DesNodeOf(node.Get())->Properties();
  return props ? *props : std::vector<DesProperty>{};
}

float SingleFloat(const std::vector<DesProperty>& props, const wchar_t* name) {
  for (const auto& p : props) {
    if (p.name != name) continue;
    EXPECT_EQ(p.values.size(), 1u) << name;
    EXPECT_EQ(p.values[0].value.Get().vt, VT_R4) << name;
    return p.values[0].value.Get().fltVal;
  }
  ADD_FAILURE() << "no " << std::string(name, name + wcslen(name));
  return -1.0f;
}

std::vector<std::wstring> Names(const std::vector<DesProperty>& props) {
  std::vector<std::wstring> names;
  for (const auto& p : props) names.push_back(p.name);
  return names;
}

TEST(FlashParam, ARenderWritesOneSizeTheKeyedPositionAndNoColour) {
  crt::srand(11);
  for (int i = 0; i < 50; ++i) {
    FlashParam flash;
    flash.SetScale(0.2);
    flash.AddXKeyframe(0.1f, 0.0f, false);
    flash.AddYKeyframe(0.9f, 0.0f, false);
    const std::vector<DesProperty> props = Render(flash);
    EXPECT_EQ(Names(props), (std::vector<std::wstring>{L"FlashWidth", L"FlashHeight", L"FlashXPos", L"FlashYPos"}));
    // A size drawn in [1, 2), scaled by 0.2, the same for width and height.
    const float width = SingleFloat(props, L"FlashWidth");
    EXPECT_GE(width, 0.2f);
    EXPECT_LT(width, 0.4f);
    EXPECT_EQ(SingleFloat(props, L"FlashHeight"), width);
    EXPECT_EQ(SingleFloat(props, L"FlashXPos"), 0.1f);
    EXPECT_EQ(SingleFloat(props, L"FlashYPos"), 0.9f);
  }
}

TEST(FlashParam, AKeyAtTheMiddleWritesNoPositionAndTheColourFlagAddsTheColour) {
  FlashParam flash;
  flash.AddXKeyframe(0.5f, 0.0f, false);  // equal to the transform's default
  std::vector<DesProperty> props = Render(flash);
  EXPECT_EQ(Names(props), (std::vector<std::wstring>{L"FlashWidth", L"FlashHeight", L"FlashYPos"}));
  // Without a key the drawn position is written.
  const float y = SingleFloat(props, L"FlashYPos");
  EXPECT_GE(y, 0.125f);
  EXPECT_LE(y, 0.875f);

  flash.SetColorFlag(true);
  props = Render(flash);
  EXPECT_EQ(Names(props), (std::vector<std::wstring>{L"FlashWidth", L"FlashHeight", L"FlashYPos", L"FlashColor"}));
  const DesProperty& colour = props.back();
  ASSERT_EQ(colour.values.size(), 1u);
  ASSERT_EQ(colour.values[0].value.Get().vt, VT_I4);
  EXPECT_TRUE((std::set<int>{0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF}).count(colour.values[0].value.Get().lVal));
  // A scale of 1: the size itself, 1 to 2.
  const float width = SingleFloat(props, L"FlashWidth");
  EXPECT_GE(width, 1.0f);
  EXPECT_LT(width, 2.0f);
}

TEST(FlashParam, AClonePlaysTheSameFlash) {
  FlashParam flash;
  flash.SetScale(0.3);
  flash.SetColorFlag(true);
  flash.AddXKeyframe(0.05f, 0.0f, false);
  flash.AddYKeyframe(0.95f, 0.0f, false);
  std::unique_ptr<EffectParam> copy(flash.Clone());
  auto* clone = dynamic_cast<FlashParam*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->GetName(), "FLASH");
  EXPECT_DOUBLE_EQ(clone->GetScale(), 0.3);
  EXPECT_TRUE(clone->GetColorFlag());
  EXPECT_EQ(clone->GetSize(), flash.GetSize());
  EXPECT_EQ(clone->GetX(), flash.GetX());
  EXPECT_EQ(clone->GetColor(), flash.GetColor());
  EXPECT_DOUBLE_EQ(clone->GetImpulseValue(), 3.5);
  ASSERT_EQ(clone->GetXTrack().size(), 1u);
  EXPECT_EQ(clone->GetXTrack()[0].value, 0.05f);
  ASSERT_EQ(clone->GetYTrack().size(), 1u);
  EXPECT_EQ(clone->GetYTrack()[0].value, 0.95f);
}

}  // namespace
}  // namespace destl
