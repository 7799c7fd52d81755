// The photo styles' compose step on a small production: which clip each cut takes, how the next
// chosen clip advances, the chain of clips over a video cut (each clip with its under- and
// over-effects in its own share of the cut) and the effect over the whole production.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/ClsidConstants.h"
#include "effects/XMLEffectSpecs.h"
#include "effects/ZebWriter.h"
#include "host/Host.h"
#include "photo/PhotoBase.h"
#include "platform/crt/Crt.h"
#include "style/StyleObject.h"
#include "tests/common/PlacedFields.h"
#include "tests/common/TempFolder.h"
#include "tests/effects/panzoom/PictureFiles.h"

namespace style {
namespace {

// A photo style whose data folder is the test's folder.
class ProbeStyle : public PhotoBase {
 public:
  explicit ProbeStyle(const std::wstring& folder) {
    dataFolder_ = folder;
    effectSpecs_ = std::make_shared<XMLEffectSpecs>(folder, false);
  }
  using PhotoBase::ComposeEffects;

  void Prepare(IVXAppInfo* appInfo) {
    keptAppInfo_ = appInfo;
    SetupCutPointSelector();
  }
  PhotoCutPointSelector* Selector() const { return photoSelector_; }
  const std::vector<char>& PortraitFlags() const { return portraitFlags_; }

 protected:
  void SetupStyle() override {}
  void SetupCutPointSelector() override { PrepareCutPointSelector(); }
};

constr::TimeSegment Seg(float start, float stop, bool picture, int item) {
  constr::TimeSegment s;
  s.start = start;
  s.stop = stop;
  s.picture = picture;
  s.itemIndex = item;
  return s;
}

// One effect of a stack with the time it plays over a cut from `start` to `stop`: sub-effects at
// every depth are timed over the whole cut, each by its own range.
struct Played {
  std::string what;
  double start, stop;
};

std::string Name(const MPEffectParam& e) {
  auto file = e.GetTexts().find("ZebFile");
  if (file != e.GetTexts().end()) {
    const std::wstring w(file->second.View());
    return std::string(w.begin(), w.end());
  }
  auto type = e.GetLongs().find("EffectType");
  return type == e.GetLongs().end() ? "?" : "type " + std::to_string(type->second);
}

void Flatten(const MPEffectParam& e, double start, double stop, std::vector<Played>& out) {
  out.push_back({Name(e), start + (stop - start) * e.GetRangeStart(), start + (stop - start) * e.GetRangeEnd()});
  for (const MPEffectParam& sub : e.GetSubEffects()) Flatten(sub, start, stop, out);
}

class PhotoComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeClip("portrait-clip", 2.0);
    MakeClip("plain", 3.0);
    MakeClip("framed", 2.0);
    folder_.Write("photo-anims.xml", Bytes(R"(<?xml version="1.0"?>
<photozebs>
  <portrait><clip name="portrait-clip" speed="1"/></portrait>
  <landscape>
    <clip name="plain" speed="1"/>
    <clip name="framed" speed="1">
      <underfx><Enrich/></underfx>
      <overfx><Flash start="0" stop="0.5"/></overfx>
    </clip>
  </landscape>
  <globalfx><Grainy/></globalfx>
</photozebs>)"));
    folder_.Write("tall.bmp", panzoomtest::Bmp(300, 400, false));
    folder_.Write("wide.bmp", panzoomtest::Bmp(400, 300, false));
  }

  static std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

  void MakeClip(const std::string& name, double length) {
    ZebWriter w;
    ZebWriter::Track root;
    root.begin = 0.0;
    root.end = length;
    w.AddTrack(root);
    ASSERT_TRUE(w.Save(folder_.File(name + ".zeb")));
  }

  testfs::TempFolder folder_{"vxphotocompose"};
};

TEST_F(PhotoComposeTest, EachCutTakesTheNextChosenClipAndAChainPlaysItsClipsInTurn) {
  // Visual items: 0 a portrait picture, 1 a landscape one, 2 a clip, 3 a portrait picture whose
  // host key frames (type 3) make it take a landscape clip.
  std::unique_ptr<Host> host = Host::FromText(R"({"media": [
      {"type": "picture", "file": "tall.bmp"},
      {"type": "picture", "file": "wide.bmp"},
      {"type": "video", "file": "clip.avi", "duration": 20},
      {"type": "picture", "file": "tall.bmp",
       "keyFrames": {"type": 3, "keys": [[0, 0, 1, 1], [0.1, 0.1, 0.9, 0.9]]}}]})",
                                              "photo.json", folder_.Path());
  auto* style = new StyleObject<ProbeStyle>(folder_.Wide());
  style->AddRef();
  style->Prepare(host->AppInfo());
  PhotoCutPointSelector* selector = style->Selector();
  ASSERT_NE(selector, nullptr);
  EXPECT_EQ(style->PortraitFlags(), (std::vector<char>{1, 0, 0, 0}));

  // One portrait choice, then four landscape choices; seed 8 makes them plain, framed, plain,
  // framed.
  crt::srand(8);
  selector->ChoosePortraitClip(0.0f);
  for (int i = 0; i < 4; ++i) selector->ChooseLandscapeClip(0.0f);
  ASSERT_EQ(selector->ChosenLandscapeIndices(), (std::vector<int>{0, 1, 0, 1}));
  const auto& portrait = selector->ChosenPortraitEffects();
  const auto& landscape = selector->ChosenLandscapeEffects();

  std::vector<constr::TimeSegment> cuts = {Seg(0, 3, false, -1), Seg(2.5f, 6, false, -1), Seg(5.5f, 10.5f, false, -1),
                                           Seg(10, 13, false, -1)};
  std::vector<constr::TimeSegment> media = {Seg(0, 3, true, 0), Seg(0, 3.5f, true, 1), Seg(4, 9, false, 2),
                                            Seg(0, 3, true, 3)};
  GenericStyle::WorkLists lists{cuts, media, GenericStyle::Effects(3), {}};
  style->ComposeEffects(host->AppInfo(), lists);
  const auto [effects, ranges, indices] = placedtest::PlacedFields(lists.effects);

  // The three pictures' pan and zoom first, then one clip effect per cut, then the global effect.
  ASSERT_EQ(effects.size(), 3u + 4u + 1u);
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 3, 0, 1, 2, 3, -1}));
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(dynamic_cast<const MPEffectParam&>(*effects[i]).GetClsid(), CLSID_PictureEffect) << i;
  }
  for (std::size_t t = 0; t < cuts.size(); ++t) {
    EXPECT_EQ(ranges[3 + t], std::make_pair(cuts[t].start, cuts[t].stop)) << t;
  }
  // k = 0: the portrait picture takes the chosen portrait clip itself (no copy); k = 1: the
  // landscape picture takes chosen landscape clip 1.
  EXPECT_EQ(effects[3], portrait[0]);
  EXPECT_EQ(effects[4], landscape[1]);
  // k = 2 on the 5-s video cut: clip 2 (plain, 3 s) is 2 s short; adding clip 3 (framed, 2 s)
  // meets the cut (|5 - 5| < |3 - 5|); clip 0 again would overshoot by 3 s. Shares 3 / 5 and
  // 2 / 5 of 5.5 .. 10.5: plain 5.5 .. 8.5; framed with its under-effect (Enrich, type 10) from
  // 8.5 to 10.5 and its over-effect (Flash, type 0) over the first half of that share, 8.5 .. 9.5.
  std::vector<Played> chain;
  Flatten(dynamic_cast<const MPEffectParam&>(*effects[5]), 5.5, 10.5, chain);
  const std::vector<Played> expected = {
      {"plain.zeb", 5.5, 8.5}, {"type 10", 8.5, 10.5}, {"framed.zeb", 8.5, 10.5}, {"type 0", 8.5, 9.5}};
  ASSERT_EQ(chain.size(), expected.size());
  for (std::size_t i = 0; i < chain.size(); ++i) {
    EXPECT_EQ(chain[i].what, expected[i].what) << i;
    EXPECT_NEAR(chain[i].start, expected[i].start, 1e-9) << chain[i].what;
    EXPECT_NEAR(chain[i].stop, expected[i].stop, 1e-9) << chain[i].what;
  }
  // The chained clips are copies: the chosen clips keep their own ranges.
  EXPECT_EQ(landscape[1]->GetSubEffects()[1].GetRangeEnd(), 0.5);
  // The chain took two clips, so k = 4: the last cut, a portrait picture with host key frames,
  // takes chosen landscape clip 4 mod 4 = 0.
  EXPECT_EQ(effects[6], landscape[0]);
  // Grainy (type 15) over the whole production, from the first cut's start to the last one's stop.
  EXPECT_EQ(Name(dynamic_cast<const MPEffectParam&>(*effects[7])), "type 15");
  EXPECT_EQ(ranges[7], std::make_pair(0.0f, 13.0f));

  style->Release();
  EXPECT_EQ(host->Outstanding(), 0);
}

}  // namespace
}  // namespace style
