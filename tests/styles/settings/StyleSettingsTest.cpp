// The settings each style gives its selectors, read back from the style objects after the host's
// first duration request, compared row by row with the styles' settings table; and the timing
// rules that follow from them.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/Host.h"
#include "platform/win32/Module.h"
#include "style/StyleObject.h"
#include "styles/bramel/Bramel.h"
#include "styles/kovrid/Kovrid.h"
#include "styles/wistor/Wistor.h"
#include "styles/zerlo/Zerlo.h"
#include "effects/ZebReader.h"
#include "timeline/EffectParam.h"
#include "timeline/TransParam.h"
#include "testing/TestSeams.h"
#include "tests/common/TempFolder.h"

namespace style {
namespace {

namespace fs = std::filesystem;

template <class S>
class Open : public S {
 public:
  using S::ComputeDurations;
  using S::chainClips;
  using S::cutPointSelector_;
  using S::mediaSelector_;
  using S::photoSelector_;
  using S::transitionSelector_;
  using S::GetStyleValue;
};

using Points = std::vector<std::pair<float, float>>;

template <class Curve>
Points PointsOf(const Curve& c) {
  Points out;
  for (const auto& p : c.GetPoints()) out.emplace_back(p.key, p.value);
  return out;
}

// A module path of the style's own beside a copy of its shipped data folder, so the style reads
// the real "photo-anims.xml" and clips.
class StyleSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.Path();
    setenv("VX_REGISTRY", (root_ + "/registry.txt").c_str(), 1);
    host_ = Host::Open(std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json");
    ASSERT_TRUE(host_);
  }
  void TearDown() override {
    testseams::SetModulePath("");
    unsetenv("VX_REGISTRY");
  }

  void UseModule(const std::string& folder, const std::string& module) {
    fs::copy(std::string(VX_SOURCE_DIR) + "/styles/" + folder + "/data", root_ + "/" + module,
             fs::copy_options::recursive);
    testseams::SetModulePath(root_ + "/" + module + ".so");
  }

  // Initialize, then the host's first duration request, which gives the style its app info.
  template <class S>
  ComPtr<IVXStyle> Start(StyleObject<Open<S>>** out) {
    auto* s = new StyleObject<Open<S>>();
    ComPtr<IVXStyle> itf(s);
    EXPECT_EQ(itf->Initialize(), S_OK);
    float mn = 5, mx = 59999, def = 30;
    EXPECT_EQ(s->ComputeDurations(host_->AppInfo(), &mn, &mx, &def), S_OK);
    *out = s;
    return itf;
  }

  testfs::TempFolder temp_{"vxsettings"};
  std::string root_;
  std::unique_ptr<Host> host_;
};

TEST_F(StyleSettings, BramelRow) {
  UseModule("bramel", "Y31903_Bramel");
  StyleObject<Open<Bramel>>* s = nullptr;
  auto itf = Start<Bramel>(&s);
  ASSERT_NE(s->photoSelector_, nullptr);
  EXPECT_EQ(s->cutPointSelector_.get(), s->photoSelector_);
  EXPECT_FLOAT_EQ(s->GetStyleValue(), 99.0f);
  EXPECT_FALSE(s->chainClips);
  EXPECT_FALSE(s->photoSelector_->useClipDurations);
  EXPECT_EQ(s->photoSelector_->GetPattern(), (std::vector<float>{4, 4, 8, 4}));
  EXPECT_EQ(PointsOf(s->photoSelector_->GetDurationCurve()), (Points{{0, 2}, {0.4f, 1}, {0.6f, 1}, {1, 0.5f}}));
  EXPECT_TRUE(PointsOf(s->photoSelector_->GetSpeedCurve()).empty());
  EXPECT_EQ(PointsOf(s->photoSelector_->GetClipSpeedCurve()), (Points{{0, 0.125f}, {0.4f, 0.25f}, {1, 0.25f}}));
  const auto& t = *s->transitionSelector_;
  ASSERT_EQ(t.GetEntries().size(), 27u);
  EXPECT_EQ(PointsOf(t.GetDurationCurve()), (Points{{0, 4}, {0.4f, 2}, {1, 2}}));
  EXPECT_FLOAT_EQ(t.GetDurationScale(), 1.0f);
  EXPECT_FLOAT_EQ(t.GetMinDuration(), 0.0f);
  ASSERT_EQ(t.GetNameCurve().GetPoints().size(), 2u);
  EXPECT_EQ(t.GetNameCurve().GetPoints()[0].value, "TRANSITION");
  EXPECT_EQ(t.GetNameCurve().GetPoints()[1].value, "TRANSITION");
  EXPECT_TRUE(s->mediaSelector_->GetRandomRanges().empty());
  // A second duration request sets the same values again, never adding to them.
  float mn = 5, mx = 59999, def = 30;
  ASSERT_EQ(s->ComputeDurations(host_->AppInfo(), &mn, &mx, &def), S_OK);
  EXPECT_EQ(s->photoSelector_->GetPattern().size(), 4u);
  EXPECT_EQ(s->photoSelector_->GetDurationCurve().GetPoints().size(), 4u);
}

TEST_F(StyleSettings, BramelSlidesRunInTheirFixedOrder) {
  UseModule("bramel", "Y31903_Bramel");
  StyleObject<Open<Bramel>>* s = nullptr;
  auto itf = Start<Bramel>(&s);
  const auto& e = s->transitionSelector_->GetEntries();
  ASSERT_EQ(e.size(), 27u);
  auto fileOf = [](const std::shared_ptr<destl::EffectParam>& p) {
    const BSTR b = static_cast<MPEffectParam&>(*p).GetTexts().at("ZebFile").Get();
    return std::string(b, b + SysStringLen(b));
  };
  // left x6, down, right x6, up x2, left x4, up, right x5, down x2
  const std::string order[27] = {"slide-left.zeb",  "slide-left.zeb",  "slide-left.zeb",  "slide-left.zeb",
                                 "slide-left.zeb",  "slide-left.zeb",  "slide-down.zeb",  "slide-right.zeb",
                                 "slide-right.zeb", "slide-right.zeb", "slide-right.zeb", "slide-right.zeb",
                                 "slide-right.zeb", "slide-up.zeb",    "slide-up.zeb",    "slide-left.zeb",
                                 "slide-left.zeb",  "slide-left.zeb",  "slide-left.zeb",  "slide-up.zeb",
                                 "slide-right.zeb", "slide-right.zeb", "slide-right.zeb", "slide-right.zeb",
                                 "slide-right.zeb", "slide-down.zeb",  "slide-down.zeb"};
  for (int i = 0; i < 27; ++i) EXPECT_EQ(fileOf(e[static_cast<std::size_t>(i)]), order[i]) << "entry " << i;
  // The four slides are four shared objects, each a transition of the clip player.
  EXPECT_EQ(e[0], e[5]);
  EXPECT_EQ(e[0], e[15]);
  EXPECT_TRUE(e[0]->IsTransition());
}

TEST_F(StyleSettings, BramelBeforeTheFirstDurationRequestHasOnlyItsTransitions) {
  UseModule("bramel", "Y31903_Bramel");
  auto* s = new StyleObject<Open<Bramel>>();
  ComPtr<IVXStyle> itf(s);
  ASSERT_EQ(itf->Initialize(), S_OK);
  EXPECT_EQ(s->photoSelector_, nullptr);
  EXPECT_TRUE(s->cutPointSelector_->GetPattern().empty());
  EXPECT_EQ(s->transitionSelector_->GetEntries().size(), 27u);
}

TEST_F(StyleSettings, BramelExpectsEightEightSixteenEightSecondsAt120Bpm) {
  UseModule("bramel", "Y31903_Bramel");
  // Clips of speed 1 only, so whichever is drawn, m = q / 1.
  std::ofstream(root_ + "/Y31903_Bramel/photo-anims.xml")
      << R"(<?xml version="1.0"?><photozebs><portrait><c name="portrait-frame" speed="1"/></portrait>)"
      << R"(<landscape><c name="frame-drift" speed="1"/><c name="film-pan" speed="1"/></landscape></photozebs>)";
  StyleObject<Open<Bramel>>* s = nullptr;
  auto itf = Start<Bramel>(&s);
  ASSERT_NE(s->photoSelector_, nullptr);
  // Level 0.5: duration factor 1 (between the 0.4 and 0.6 points) and clip speed factor 0.25.
  // base = beats x 1 x 60 / 120 = 2, 2, 4, 2 s; segment = base x 120 / (0.25 x 120) = 4 x base.
  const float expected[4] = {8, 8, 16, 8};
  for (unsigned i = 0; i < 4; ++i)
    EXPECT_FLOAT_EQ(s->photoSelector_->SegmentDuration(0.5f, i, 120.0f), expected[i]) << "position " << i;
}

// Kovrid has no photo selector: its strategy objects are configured once, by Initialize.
class OpenKovrid : public Kovrid {
 public:
  using Kovrid::cutPointSelector_;
  using Kovrid::mediaSelector_;
  using Kovrid::transitionSelector_;
};

TEST_F(StyleSettings, KovridRow) {
  UseModule("kovrid", "Y31902_Kovrid");
  auto* s = new StyleObject<OpenKovrid>();
  ComPtr<IVXStyle> itf(s);
  ASSERT_EQ(itf->Initialize(), S_OK);
  EXPECT_FLOAT_EQ(s->GetStyleValue(), 110.0f);
  const auto& c = *s->cutPointSelector_;
  EXPECT_EQ(c.GetPattern(), (std::vector<float>{6, 4, 4, 3.5f, 6.5f, 4, 6, 8, 2.5f, 3.5f, 4}));
  EXPECT_EQ(PointsOf(c.GetDurationCurve()), (Points{{0, 2}, {0.2f, 2}, {0.8f, 1}, {1, 1}}));
  EXPECT_EQ(PointsOf(c.GetSpeedCurve()), (Points{{0, 0.5f}, {0.4f, 1}, {0.75f, 1}, {1, 1}}));
  // Quiet footage plays slowed: at level 0.1, 0.5 + (0.1 / 0.4) x (1 - 0.5) = 0.625.
  EXPECT_FLOAT_EQ(s->cutPointSelector_->SpeedFactor(0.1f), 0.625f);
  const auto& t = *s->transitionSelector_;
  ASSERT_EQ(t.GetEntries().size(), 1u);
  const auto* fade = dynamic_cast<const destl::TransParam*>(t.GetEntries()[0].get());
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->GetKind(), destl::TransitionKind(4));
  EXPECT_EQ(fade->GetName(), "FADE");
  ASSERT_EQ(t.GetNameCurve().GetPoints().size(), 2u);
  EXPECT_EQ(t.GetNameCurve().GetPoints()[0].key, 0.0f);
  EXPECT_EQ(t.GetNameCurve().GetPoints()[0].value, "TRANSITION");
  EXPECT_EQ(t.GetNameCurve().GetPoints()[1].key, 1.0f);
  EXPECT_EQ(t.GetNameCurve().GetPoints()[1].value, "TRANSITION");
  EXPECT_EQ(PointsOf(t.GetDurationCurve()), (Points{{0, 3}, {1, 2}}));
  EXPECT_FLOAT_EQ(t.GetDurationScale(), 1.0f);
  EXPECT_FLOAT_EQ(t.GetMinDuration(), 0.0f);
  EXPECT_EQ(s->mediaSelector_->GetRandomRanges(), (std::vector<float>{0.8f, -1, 1, -1}));
  // A second Initialize starts afresh: nothing is added to what the first one set.
  ASSERT_EQ(itf->Initialize(), S_OK);
  EXPECT_EQ(s->cutPointSelector_->GetPattern().size(), 11u);
  EXPECT_EQ(s->cutPointSelector_->GetDurationCurve().GetPoints().size(), 4u);
  EXPECT_EQ(s->transitionSelector_->GetEntries().size(), 1u);
  EXPECT_EQ(s->mediaSelector_->GetRandomRanges().size(), 4u);
}

TEST_F(StyleSettings, ZerloAndWistorRows) {
  {
    UseModule("zerlo", "Y31904_Zerlo");
    StyleObject<Open<Zerlo>>* s = nullptr;
    auto itf = Start<Zerlo>(&s);
    ASSERT_NE(s->photoSelector_, nullptr);
    EXPECT_TRUE(s->chainClips);
    EXPECT_TRUE(s->photoSelector_->useClipDurations);
    EXPECT_TRUE(s->photoSelector_->GetPattern().empty());
    EXPECT_TRUE(s->photoSelector_->GetDurationCurve().GetPoints().empty());
    EXPECT_EQ(PointsOf(s->photoSelector_->GetClipSpeedCurve()), (Points{{0, 0.5f}, {0.4f, 1}, {1, 1}}));
    const auto& t = *s->transitionSelector_;
    ASSERT_EQ(t.GetEntries().size(), 1u);
    EXPECT_EQ(t.GetEntries()[0], nullptr);
    EXPECT_FALSE(t.GetNameCurve().HasPoints());
    EXPECT_FALSE(t.GetDurationCurve().HasPoints());
    EXPECT_FLOAT_EQ(t.GetMinDuration(), 0.1f);
    EXPECT_FLOAT_EQ(s->GetStyleValue(), 99.0f);
  }
  testseams::SetModulePath("");
  {
    UseModule("wistor", "Y31905_Wistor");
    StyleObject<Open<Wistor>>* s = nullptr;
    auto itf = Start<Wistor>(&s);
    ASSERT_NE(s->photoSelector_, nullptr);
    EXPECT_TRUE(s->chainClips);
    EXPECT_TRUE(s->photoSelector_->useClipDurations);
    EXPECT_EQ(PointsOf(s->photoSelector_->GetClipSpeedCurve()),
              (Points{{0, 0.3f}, {0.4f, 2}, {0.8f, 2}, {0.81f, 4}, {1, 8}}));
    // Level 0.905 lies halfway between 0.81 (4) and 1.0 (8): q = 6, cuts of a sixth of the clip.
    EXPECT_NEAR(s->photoSelector_->ClipSpeedFactor(0.905f), 6.0f, 1e-4);
    const auto& t = *s->transitionSelector_;
    ASSERT_EQ(t.GetEntries().size(), 1u);
    EXPECT_EQ(t.GetEntries()[0], nullptr);
    EXPECT_FLOAT_EQ(t.GetMinDuration(), 0.1f);
  }
}

// Zerlo and Wistor time each cut by its landscape clip: segment = duration x 120 / (q x tempo) for
// a clip of speed 1. At 120 bpm that is the clip's own length over q, with q read off the clip
// speed curves: Zerlo at 0.4 has q = 1 (whole clips), Wistor at 0.905 has q = 6 (a sixth).
TEST_F(StyleSettings, ZerloAndWistorCutsFollowTheirClipLengths) {
  struct Row {
    const char* folder;
    const char* module;
    float level;
    float q;
    std::vector<std::wstring> landscape;  // as listed in the clip file, all of speed 1
  };
  const Row rows[] = {
      {"zerlo", "Y31904_Zerlo", 0.4f, 1.0f, {L"calm-drift", L"soft-zoom", L"slow-pan", L"gentle-rise"}},
      {"wistor", "Y31905_Wistor", 0.905f, 6.0f, {L"spin-in", L"pop-zoom", L"shake"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.module);
    testseams::SetModulePath("");
    UseModule(row.folder, row.module);
    const std::string folder = root_ + "/" + row.module;
    if (std::string(row.folder) == "wistor") {
      // Only Wistor's clips of speed 1, of differing lengths.
      std::ofstream(folder + "/photo-anims.xml")
          << R"(<?xml version="1.0"?><photozebs><portrait><c name="pop-portrait" speed="1"/></portrait>)"
          << R"(<landscape><c name="spin-in" speed="1"/><c name="pop-zoom" speed="1"/><c name="shake" speed="1"/>)"
          << R"(</landscape></photozebs>)";
    }
    const std::wstring wfolder(folder.begin(), folder.end());
    auto run = [&](auto* s) {
      ASSERT_NE(s->photoSelector_, nullptr);
      for (unsigned i = 0; i < 8; ++i) {
        const float got = s->photoSelector_->SegmentDuration(row.level, i, 120.0f);
        ASSERT_EQ(s->photoSelector_->ChosenLandscapeIndices().size(), i + 1);
        const int k = s->photoSelector_->ChosenLandscapeIndices()[i];
        ASSERT_TRUE(k >= 0 && k < static_cast<int>(row.landscape.size())) << k;
        const float length = GetZebDuration(wfolder, row.landscape[static_cast<std::size_t>(k)] + L".zeb");
        ASSERT_GT(length, 0.0f);
        EXPECT_NEAR(got, length / row.q, 1e-4f) << "segment " << i;
      }
    };
    if (std::string(row.folder) == "zerlo") {
      StyleObject<Open<Zerlo>>* s = nullptr;
      auto itf = Start<Zerlo>(&s);
      run(s);
    } else {
      StyleObject<Open<Wistor>>* s = nullptr;
      auto itf = Start<Wistor>(&s);
      run(s);
    }
  }
}

}  // namespace
}  // namespace style

namespace style {
namespace {

// The photo base when its data or its host do something unexpected.
class PhotoFaults : public StyleSettings {
 protected:
  // Replaces the copied clip list.
  void WriteClipList(const std::string& module, const std::string& xml) {
    std::ofstream(root_ + "/" + module + "/photo-anims.xml") << xml;
  }
  HRESULT Construct(IVXStyle* itf) {
    EXPECT_EQ(itf->UpdateStyleData(host_->AppInfo()), S_OK);
    return itf->ConstructVexal(host_->AppInfo(), nullptr);
  }
};

TEST_F(PhotoFaults, InitializeTwiceWithTheAppObjectHeldMakesAFreshPhotoSelector) {
  UseModule("zerlo", "Y31904_Zerlo");
  StyleObject<Open<Zerlo>>* s = nullptr;
  auto itf = Start<Zerlo>(&s);
  ASSERT_NE(s->photoSelector_, nullptr);
  ASSERT_EQ(itf->Initialize(), S_OK);
  // The app object is still held, so the new selector is made at once and configured.
  ASSERT_NE(s->photoSelector_, nullptr);
  EXPECT_EQ(static_cast<constr::CutPointSelector*>(s->photoSelector_), s->cutPointSelector_.get());
  EXPECT_TRUE(s->photoSelector_->ChosenLandscapeIndices().empty());
  EXPECT_EQ(s->photoSelector_->GetClipSpeedCurve().GetPoints().size(), 3u);
  EXPECT_EQ(Construct(itf.Get()), S_OK);
}

TEST_F(PhotoFaults, ClipListsWithNothingToChooseTimeTheCutsOnTheBeatAndLayNoClip) {
  struct Case {
    const char* what;
    const char* xml;  // nullptr: no clip list at all
  };
  const Case cases[] = {
      {"no portrait clip",
       R"(<?xml version="1.0"?><photozebs><portrait/><landscape><c name="calm-drift" speed="1"/></landscape></photozebs>)"},
      {"only a missing clip file",
       R"(<?xml version="1.0"?><photozebs><portrait><c name="gone"/></portrait><landscape><c name="calm-drift"/></landscape></photozebs>)"},
      {"no landscape element", R"(<?xml version="1.0"?><photozebs><portrait><c name="calm-drift"/></portrait></photozebs>)"},
      {"not XML at all", "no clips here"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseModule("zerlo", "Y31904_Zerlo");
    WriteClipList("Y31904_Zerlo", c.xml);
    StyleObject<Open<Zerlo>>* s = nullptr;
    auto itf = Start<Zerlo>(&s);
    ASSERT_NE(s->photoSelector_, nullptr);
    EXPECT_FALSE(s->CompositionNote().empty());
    EXPECT_EQ(Construct(itf.Get()), S_OK);
    EXPECT_TRUE(s->photoSelector_->ChosenLandscapeEffects().empty());
    itf.Reset();
    testseams::SetModulePath("");
    fs::remove_all(root_ + "/Y31904_Zerlo");
  }
}

TEST_F(PhotoFaults, AClipWithoutSpeedPlaysAtItsOwnSpeed) {
  UseModule("zerlo", "Y31904_Zerlo");
  WriteClipList("Y31904_Zerlo",
                R"(<?xml version="1.0"?><photozebs><portrait><c name="calm-portrait"/></portrait>)"
                R"(<landscape><c name="calm-drift"/></landscape></photozebs>)");
  StyleObject<Open<Zerlo>>* s = nullptr;
  auto itf = Start<Zerlo>(&s);
  ASSERT_NE(s->photoSelector_, nullptr);
  // Level 0.4: q = 1; speed read as 1: the 6 s clip gives a 6 s cut at 120 bpm.
  EXPECT_FLOAT_EQ(s->photoSelector_->SegmentDuration(0.4f, 0, 120.0f), 6.0f);
  EXPECT_EQ(Construct(itf.Get()), S_OK);
}

}  // namespace
}  // namespace style
