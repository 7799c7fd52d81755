// The parameter file: defaults of every value, the flash variants each construction makes (a
// fresh set, never added to the last one), and the draws they take.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "framework/ProgressState.h"
#include "platform/crt/Crt.h"
#include "styles/kovrid/FlashParam.h"
#include "tests/common/ErrorText.h"
#include "tests/common/XmlAllocations.h"
#include "tests/styles/kovrid/KovridFixture.h"

namespace style::test {
namespace {

class Parameters : public KovridFixture {
 protected:
  std::vector<std::shared_ptr<destl::FlashParam>> Variants(OpenKovrid& k) {
    std::vector<std::shared_ptr<destl::FlashParam>> out;
    for (const auto& e : k.oneOffComp_->GetEffects()) {
      auto flash = std::dynamic_pointer_cast<destl::FlashParam>(e);
      EXPECT_NE(flash, nullptr);
      if (flash) out.push_back(flash);
    }
    return out;
  }
};

TEST_F(Parameters, TheShippedFile) {
  OpenKovrid& k = Start();
  const Kovrid::FlashSettings f = k.ReadFlashSettings();
  EXPECT_TRUE(f.present);
  EXPECT_EQ(f.rate, 8.0f);
  EXPECT_EQ(f.numVariants, 24);
  EXPECT_EQ(f.size, 0.2f);
  EXPECT_EQ(f.clearRegionX, 0.6f);
  EXPECT_EQ(f.clearRegionY, 0.5f);
  const Kovrid::FadeSettings fade = k.ReadFadeSettings();
  EXPECT_EQ(fade.mixNonlinearity, -1.0f);
  EXPECT_EQ(fade.endPoint, 0.3f);
  EXPECT_EQ(fade.duration, 8.0f);
}

// The fade's end point is a share of the ending clip and the fade's length a time: a value outside
// [0, 1], below 0 or no number reads as the default. The clear bands are read as given when they
// are finite numbers, also outside [0, 1]; no number, or no finite one, reads as the default (an
// unusable ClearRegion leaves 0.6 for the two bands that default to it).
TEST_F(Parameters, SharesAndTimesOutsideTheirRangeReadAsTheDefault) {
  const struct {
    const char* spec;
    float clearX, clearY, endPoint, duration, mix;
  } cases[] = {
      {"<Flashes><ClearRegion>0</ClearRegion></Flashes><FadeToColorEnding><EndPoint>1</EndPoint>"
       "<Duration>0</Duration><MixNonlinearity>2.5</MixNonlinearity></FadeToColorEnding>",
       0.0f, 0.0f, 1.0f, 0.0f, 2.5f},
      {"<Flashes><ClearRegion>1.5</ClearRegion></Flashes><FadeToColorEnding><EndPoint>1.3</EndPoint>"
       "<Duration>-4</Duration><MixNonlinearity>1e999</MixNonlinearity></FadeToColorEnding>",
       1.5f, 1.5f, 0.3f, 10.0f, -1.0f},
      {"<Flashes><ClearRegion>0.4</ClearRegion><ClearRegionX>-0.2</ClearRegionX><ClearRegionY>1e30</ClearRegionY>"
       "</Flashes><FadeToColorEnding><EndPoint>-0.5</EndPoint><Duration>1e999</Duration>"
       "<MixNonlinearity>steep</MixNonlinearity></FadeToColorEnding>",
       -0.2f, 1e30f, 0.3f, 10.0f, -1.0f},
      {"<Flashes><ClearRegionX>nan</ClearRegionX><ClearRegionY>0.9</ClearRegionY></Flashes>"
       "<FadeToColorEnding><EndPoint>nan</EndPoint></FadeToColorEnding>",
       0.6f, 0.9f, 0.3f, 10.0f, -1.0f},
      {"<Flashes><ClearRegion>1e999</ClearRegion><ClearRegionY>wide</ClearRegionY></Flashes>", 0.6f, 0.6f, 0.3f, 10.0f,
       -1.0f},
      {"<Flashes><ClearRegion>2</ClearRegion><ClearRegionX>-inf</ClearRegionX></Flashes>", 2.0f, 2.0f, 0.3f, 10.0f,
       -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    WriteSpec(c.spec);
    OpenKovrid& k = Start();
    const Kovrid::FlashSettings f = k.ReadFlashSettings();
    EXPECT_EQ(f.clearRegionX, c.clearX);
    EXPECT_EQ(f.clearRegionY, c.clearY);
    const Kovrid::FadeSettings fade = k.ReadFadeSettings();
    EXPECT_EQ(fade.endPoint, c.endPoint);
    EXPECT_EQ(fade.duration, c.duration);
    EXPECT_EQ(fade.mixNonlinearity, c.mix);
  }
}

TEST_F(Parameters, FlashesWithOnlyAClearRegionAndNoFade) {
  WriteSpec("<Flashes><ClearRegion>0.4</ClearRegion></Flashes>");
  OpenKovrid& k = Start();
  const Kovrid::FlashSettings f = k.ReadFlashSettings();
  EXPECT_TRUE(f.present);
  EXPECT_EQ(f.rate, 10.0f);
  EXPECT_EQ(f.numVariants, 30);
  EXPECT_EQ(f.size, 0.2f);
  EXPECT_EQ(f.clearRegionX, 0.4f);
  EXPECT_EQ(f.clearRegionY, 0.4f);
  const Kovrid::FadeSettings fade = k.ReadFadeSettings();
  EXPECT_EQ(fade.mixNonlinearity, -1.0f);
  EXPECT_EQ(fade.endPoint, 0.3f);
  EXPECT_EQ(fade.duration, 10.0f);

  k.AddFlashes();
  EXPECT_EQ(k.oneOffComp_->GetEventsPerMinute(), 10.0);
  const auto variants = Variants(k);
  ASSERT_EQ(variants.size(), 30u);
  for (const auto& v : variants) {
    EXPECT_DOUBLE_EQ(v->GetScale(), static_cast<double>(0.2f));
    EXPECT_FALSE(v->GetColorFlag());
    // Band 0.4: positions in [0, 0.3) or [0.7, 1], each one key at time 0 without interpolation.
    for (const auto* track : {&v->GetXTrack(), &v->GetYTrack()}) {
      ASSERT_EQ(track->size(), 1u);
      const auto& key = (*track)[0];
      EXPECT_EQ(key.time, 0);
      EXPECT_FALSE(key.interpolate);
      EXPECT_TRUE((key.value >= 0.0f && key.value < 0.3f) || (key.value >= 0.7f && key.value <= 1.0f)) << key.value;
    }
  }
}

TEST_F(Parameters, NoFileOrNoFlashesMakeNoVariantsAndLeaveTheRate) {
  for (bool file : {false, true}) {
    SCOPED_TRACE(file ? "file without Flashes" : "no file");
    if (file) WriteSpec("<FadeToColorEnding><Duration>4</Duration></FadeToColorEnding>");
    else std::filesystem::remove(data_ + "/Y31902_Kovrid.spec");
    OpenKovrid& k = Start();
    EXPECT_FALSE(k.ReadFlashSettings().present);
    k.AddFlashes();
    EXPECT_TRUE(k.oneOffComp_->GetEffects().empty());
    EXPECT_EQ(k.oneOffComp_->GetEventsPerMinute(), 30.0);
    EXPECT_EQ(k.ReadFadeSettings().duration, file ? 4.0f : 10.0f);
    EXPECT_EQ(k.ReadFadeSettings().endPoint, 0.3f);
  }
}

// Every allocation of the XML library refused in turn while the style is initialized: a refusal
// while the parameter file is read fails the set-up with E_OUTOFMEMORY and the reason naming the
// file, never a style without flashes and the remark that it has no parameter file; the set-up
// that needs no more than was allowed reads the shipped file.
TEST_F(Parameters, MemoryRefusedWhileTheFileIsReadFailsTheSetUp) {
  const std::string named = "out of memory while the data file '" + data_ + "/Y31902_Kovrid.spec' was read";
  int refusals = 0;
  bool made = false;
  for (long refused = 0; refused < 1000 && !made; ++refused) {
    SCOPED_TRACE("allocation " + std::to_string(refused) + " refused");
    auto* s = new StyleObject<OpenKovrid>();
    style_ = ComPtr<IVXStyle>(s);
    HRESULT hr = E_FAIL;
    bool refusal = false;
    {
      testxml::XmlAllocations allocations(refused);
      hr = style_->Initialize();
      refusal = allocations.Refusal();
    }
    const std::string said = testtext::TakeErrorText();
    if (!refusal) {
      made = true;
      ASSERT_EQ(hr, S_OK);
      EXPECT_TRUE(s->ReadFlashSettings().present);
      continue;
    }
    ++refusals;
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(said, named);
  }
  EXPECT_TRUE(made);
  EXPECT_GE(refusals, 2);
}

TEST_F(Parameters, EachConstructionReplacesTheVariants) {
  OpenKovrid& k = Start();
  k.AddFlashes();
  const auto first = Variants(k);
  ASSERT_EQ(first.size(), 24u);
  k.AddFlashes();
  const auto second = Variants(k);
  ASSERT_EQ(second.size(), 24u);
  for (const auto& v : second)
    for (const auto& old : first) EXPECT_NE(v, old);
  EXPECT_EQ(k.oneOffComp_->GetEventsPerMinute(), 8.0);
}

TEST_F(Parameters, VariantCountAndUnusableRateOrSize) {
  const struct {
    const char* flashes;
    std::size_t variants;
    double rate;
    float size;
  } cases[] = {
      {"<NumVariants>0</NumVariants><Rate>12.5</Rate>", 0, 12.5, 0.2f},
      {"<NumVariants>-4</NumVariants><Rate>0</Rate>", 0, 0.0, 0.2f},
      {"<NumVariants>3</NumVariants><Rate>lots</Rate><Size>big</Size>", 3, 10.0, 0.2f},
      {"<NumVariants>3</NumVariants><Rate>-3</Rate><Size>-0.5</Size>", 3, 10.0, 0.2f},
      {"<NumVariants>2</NumVariants><Rate></Rate><Size>.35</Size>", 2, 10.0, 0.35f},
      {"<NumVariants>#2</NumVariants><Rate>1e999</Rate><Size>0</Size>", 2, 10.0, 0.0f},
      // The documented bound: 300 variants at most, whatever a damaged file asks for.
      {"<NumVariants>300</NumVariants>", 300, 10.0, 0.2f},
      {"<NumVariants>301</NumVariants>", 300, 10.0, 0.2f},
      {"<NumVariants>2147483647</NumVariants>", 300, 10.0, 0.2f},
      {"<NumVariants>#FFFFFFFF</NumVariants>", 0, 10.0, 0.2f},  // reads as -1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flashes);
    WriteSpec(std::string("<Flashes>") + c.flashes + "</Flashes>");
    OpenKovrid& k = Start();
    k.AddFlashes();
    const auto variants = Variants(k);
    EXPECT_EQ(variants.size(), c.variants);
    EXPECT_EQ(k.oneOffComp_->GetEventsPerMinute(), c.rate);
    for (const auto& v : variants) EXPECT_DOUBLE_EQ(v->GetScale(), static_cast<double>(c.size));
  }
}

// Making the variants looks for a cancel: the host's request stops the construction there.
TEST_F(Parameters, MakingTheVariantsStopsAtACancel) {
  OpenKovrid& k = Start();
  LockProgressState()->RequestCancel();
  EXPECT_THROW(k.AddFlashes(), CancelException);
  EXPECT_FALSE(LockProgressState()->IsCancelRequested());
  EXPECT_TRUE(k.oneOffComp_->GetEffects().empty());
}

// The platform generator, stepped by hand: x = x * 214013 + 2531011, output (x >> 16) & 0x7FFF.
struct Lcg {
  std::uint32_t x;
  int Next() {
    x = x * 214013u + 2531011u;
    return static_cast<int>((x >> 16) & 0x7FFF);
  }
};

TEST_F(Parameters, EachVariantTakesItsDrawsInOrder) {
  // No band: the positions are the two draws themselves.
  WriteSpec("<Flashes><NumVariants>2</NumVariants><ClearRegion>0</ClearRegion></Flashes>");
  OpenKovrid& k = Start();
  crt::SetRandState(777);
  k.AddFlashes();
  // Per variant: 54 draws of the flash's own randomising (50 slots and 4 values), then x and y.
  Lcg lcg{777};
  std::vector<std::pair<float, float>> expected;
  for (int v = 0; v < 2; ++v) {
    for (int i = 0; i < 54; ++i) lcg.Next();
    const float x = static_cast<float>(lcg.Next()) * (1.0f / 32767.0f);
    const float y = static_cast<float>(lcg.Next()) * (1.0f / 32767.0f);
    expected.emplace_back(x, y);
  }
  EXPECT_EQ(crt::RandState(), lcg.x);
  const auto variants = Variants(k);
  ASSERT_EQ(variants.size(), 2u);
  for (int v = 0; v < 2; ++v) {
    EXPECT_EQ(variants[v]->GetXTrack().at(0).value, expected[v].first) << v;
    EXPECT_EQ(variants[v]->GetYTrack().at(0).value, expected[v].second) << v;
  }
}

// A band wider than the frame, 1.5: a draw u in (0, 0.5) gives u x (1 - 1.5) = -0.5 u, in
// (-0.25, 0); u in [0.5, 1) gives 1.5 + u x (1 - 1.5) = 1.5 - 0.5 u, in (1, 1.25]. Both lie outside
// the frame, so no variant keeps a key frame and each shows the position it drew itself,
// 0.75 r + 0.125 with r in [0, 1): within [0.125, 0.875] (0.875 itself only by the rounding to
// float of an r just under 1). (Only a draw of exactly 0 or 32767,
// u = 0 or 1, would land on the frame's edge; the seed below makes none.)
TEST_F(Parameters, ABandWiderThanTheFrameLeavesEveryFlashTheDrawnPosition) {
  WriteSpec("<Flashes><NumVariants>20</NumVariants><ClearRegion>1.5</ClearRegion></Flashes>");
  OpenKovrid& k = Start();
  crt::SetRandState(4242);
  Lcg lcg{4242};
  for (int v = 0; v < 20; ++v) {
    for (int i = 0; i < 54; ++i) lcg.Next();
    for (int axis = 0; axis < 2; ++axis) {
      const int draw = lcg.Next();
      ASSERT_GT(draw, 0) << v;
      ASSERT_LT(draw, 32767) << v;
    }
  }
  k.AddFlashes();
  EXPECT_EQ(crt::RandState(), lcg.x);
  const auto variants = Variants(k);
  ASSERT_EQ(variants.size(), 20u);
  for (const auto& v : variants) {
    EXPECT_TRUE(v->GetXTrack().empty()) << v->GetXTrack().at(0).value;
    EXPECT_TRUE(v->GetYTrack().empty()) << v->GetYTrack().at(0).value;
    EXPECT_GE(v->GetX(), 0.125f);
    EXPECT_LE(v->GetX(), 0.875f);
    EXPECT_GE(v->GetY(), 0.125f);
    EXPECT_LE(v->GetY(), 0.875f);
  }
}

}  // namespace
}  // namespace style::test
