// The pictures of the bundled example (examples/holiday), each on a cut of its own, composed by
// the picture compositor and rendered through the editing-services stand-in, compared with the
// expected document checked in beside this test. A few values that matter are worked out by hand
// below, so the document is not trusted blindly. On a difference the actual document is written
// into this test's build folder (holiday_pictures.actual.xtl) for inspection.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "effects/ImageComp.h"
#include "host/Host.h"
#include "platform/des/Xtl.h"
#include "timeline/Composition.h"
#include "timeline/SrcClip.h"
#include "timeline/TimeLine.h"
#include "timeline/Track.h"
#include "timeline/VideoEffect.h"

namespace {

constexpr char kExpected[] = "holiday_pictures.xtl";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The text of every <effect ...>...</effect> element, in document order.
std::vector<std::string> EffectBlocks(const std::string& xtl) {
  std::vector<std::string> blocks;
  for (std::size_t at = xtl.find("<effect "); at != std::string::npos; at = xtl.find("<effect ", at + 1)) {
    const std::size_t end = xtl.find("</effect>", at);
    blocks.push_back(xtl.substr(at, end == std::string::npos ? std::string::npos : end - at));
  }
  return blocks;
}

// The values of one property of an effect, in order; empty when the effect has no such property.
std::vector<double> Values(const std::string& block, const std::string& name) {
  std::vector<double> values;
  const std::size_t start = block.find("<param name=\"" + name + "\"");
  if (start == std::string::npos) return values;
  const std::size_t end = block.find("</param>", start);
  for (std::size_t at = block.find("value=\"", start); at != std::string::npos && at < end;
       at = block.find("value=\"", at + 1)) {
    values.push_back(std::strtod(block.c_str() + at + 7, nullptr));
  }
  return values;
}

bool Has(const std::string& block, const std::string& text) { return block.find(text) != std::string::npos; }

}  // namespace

TEST(HolidayPictures, RenderedPanAndZoomMatchesTheExpectedDocument) {
  const std::string source = VX_SOURCE_DIR;
  std::unique_ptr<Host> host = Host::Open(source + "/examples/holiday/project.json");
  const Project& project = host->GetProject();

  // Visual items are numbered over clips and pictures together; each picture gets a 4-s cut,
  // neighbours overlapping by 1 s.
  std::vector<constr::TimeSegment> cuts, media;
  std::vector<int> ids;
  int visual = 0;
  for (const MediaItem& item : project.media) {
    if (item.type != VX_SOURCE_TYPE_VIDEO && item.type != VX_SOURCE_TYPE_IMAGE) continue;
    if (item.type == VX_SOURCE_TYPE_IMAGE) {
      const float start = 3.0f * static_cast<float>(cuts.size());
      constr::TimeSegment cut, shown;
      cut.start = start;
      cut.stop = start + 4.0f;
      shown.start = 0.0f;
      shown.stop = 4.0f;
      shown.picture = true;
      shown.itemIndex = visual;
      shown.itemID = item.id;
      cuts.push_back(cut);
      media.push_back(shown);
    }
    ++visual;
  }
  ASSERT_EQ(cuts.size(), 12u);

  effects::ImageComp comp;
  constr::WorkLists lists{cuts, media, {}, {}};
  comp.Compose(host->AppInfo(), lists);
  const constr::PlacedEffects& placed = lists.effects;
  ASSERT_EQ(placed.size(), 12u);

  // As a construction lays pictures: a black clip per cut carrying the picture's effect.
  destl::TimeLine timeline;
  timeline.SetFormat(project.videoFormat, project.audioFormat);
  destl::Track track;
  for (std::size_t k = 0; k < placed.size(); ++k) {
    const constr::TimeSegment& c = cuts[static_cast<std::size_t>(placed[k].segment)];
    destl::SrcClip clip("Color", 0.0f, c.stop - c.start, c.start, c.stop);
    clip.SetKind(destl::ClipKind::Color);
    clip.SetColor(0);
    destl::VideoEffect effect;
    effect.SetStart(placed[k].start);
    effect.SetStop(placed[k].end);
    effect.SetParam(placed[k].effect.get());
    clip.AddEffect(effect);
    clip.SetOrder(static_cast<int>(k));
    clip.SetUserID(media[k].itemID);
    track.AddClip(clip);
  }
  destl::Composition composition;
  composition.AddTrack(track);
  timeline.AddVideoComposition(composition);
  timeline.Prepare();

  ComPtr<IAMTimeline> rendered;
  ASSERT_EQ(timeline.Render(rendered.ReleaseAndGetAddressOf(), false), S_OK);
  std::string xtl;
  ASSERT_EQ(WriteXtl(rendered.Get(), xtl), S_OK);
  // The example's absolute paths depend on where the tree lies.
  ReplaceAll(xtl, source, "$(SOURCE)");

  const std::string expected = ReadFile(std::string(VX_TEST_DATA_DIR) + "/" + kExpected);
  if (xtl != expected) {
    const std::filesystem::path actual = std::filesystem::current_path() / "holiday_pictures.actual.xtl";
    std::ofstream(actual, std::ios::binary) << xtl;
    ADD_FAILURE() << "the rendered document differs from " << kExpected << "; the actual one is in " << actual;
  }

  // What the document must show, worked out by hand.
  const std::vector<std::string> blocks = EffectBlocks(xtl);
  ASSERT_EQ(blocks.size(), 12u);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    SCOPED_TRACE(k);
    const std::string& b = blocks[k];
    EXPECT_TRUE(Has(b, "clsid=\"{986644D1-6A97-4C23-8BA7-CD67B11463E1}\""));
    char file[64];
    std::snprintf(file, sizeof file, "pictures/p%02zu.png", k + 1);
    EXPECT_TRUE(Has(b, "$(SOURCE)/examples/holiday/" + std::string(file))) << file;
    // The output is 320 x 240: 4:3.
    EXPECT_NEAR(Values(b, "AspectRatio").at(0), 4.0 / 3.0, 1e-6);
  }

  // p02, host key frames from the whole picture to (0.35, 0.15, 0.85, 0.65) on the cut [3, 7]:
  // a = b = 1/4, D = 3/4; the start at -1/6 leaves the picture and is held at the whole picture,
  // the end at 7/6 is (0.408333, 0.175, 0.825, 0.591667): anchor (0.616667, 0.383333), scale
  // 1 / 0.416667 = 2.4 both ways, over 21 key frames.
  const std::string& p02 = blocks[1];
  EXPECT_TRUE(Has(p02, "stretchfit"));
  const std::vector<double> anchorX = Values(p02, "AnchorX");
  const std::vector<double> scaleY = Values(p02, "ScaleY");
  ASSERT_EQ(anchorX.size(), 21u);
  ASSERT_EQ(scaleY.size(), 21u);
  EXPECT_NEAR(anchorX.front(), 0.5, 1e-5);
  EXPECT_NEAR(anchorX.back(), 0.616667, 1e-5);
  EXPECT_NEAR(Values(p02, "AnchorY").back(), 0.383333, 1e-5);
  EXPECT_NEAR(scaleY.front(), 1.0, 1e-5);
  EXPECT_NEAR(scaleY.back(), 2.4, 1e-4);

  // p06, the region (0.2, 0.2, 0.8, 0.8) of 320 x 240: its top moves up by 0.12, then it widens
  // to 4:3, (0.14, 0.08, 0.86, 0.8), which covers more than half the picture: the plan runs
  // between it and the full-height frame on its centre, here the whole picture (scale 1). Both
  // are centred horizontally, so AnchorX stays 0.5.
  const std::string& p06 = blocks[5];
  EXPECT_TRUE(Has(p06, "stretchfit"));
  const std::vector<double> regionX = Values(p06, "AnchorX");
  const std::vector<double> regionScale = Values(p06, "ScaleX");
  ASSERT_EQ(regionX.size(), 21u);
  for (double x : regionX) EXPECT_NEAR(x, 0.5, 1e-5);
  EXPECT_TRUE(std::abs(regionScale.front() - 1.0) < 1e-5 || std::abs(regionScale.back() - 1.0) < 1e-5);

  // p07, turned by 90 degrees: a portrait default effect (PosY, no PosX) with its rotation.
  EXPECT_EQ(Values(blocks[6], "RotationDegrees"), std::vector<double>{90.0});
  EXPECT_EQ(Values(blocks[6], "PosY").size(), 2u);
  EXPECT_TRUE(Values(blocks[6], "PosX").empty());

  // The other pictures get zoom codes: portrait ones (p04, p08, p12) move vertically, the
  // landscape ones horizontally, each between two of the zoom levels 1.1, 1.375.
  for (std::size_t k : {0u, 2u, 3u, 4u, 7u, 8u, 9u, 10u, 11u}) {
    SCOPED_TRACE(k);
    const bool portrait = k == 3 || k == 7 || k == 11;
    EXPECT_TRUE(Has(blocks[k], "zoomfill"));
    EXPECT_EQ(Values(blocks[k], portrait ? "PosY" : "PosX").size(), 2u);
    EXPECT_TRUE(Values(blocks[k], portrait ? "PosX" : "PosY").empty());
    for (double s : Values(blocks[k], "ScaleX")) EXPECT_TRUE(std::abs(s - 1.1) < 1e-6 || std::abs(s - 1.375) < 1e-6) << s;
  }
}
