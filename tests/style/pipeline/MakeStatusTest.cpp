// Passes over the material and the post-make status of a construction, from media segments made
// in the test.
#include "PipelineFixture.h"

namespace style::test {
namespace {

// Items in visual order: 0 a clip with the highlight 6..9, 1 a clip with the highlight 2..3,
// 2 and 3 pictures; one music source of 60 s.
constexpr const char* kProject = R"({
  "preferences": {"duration": 30, "seed": 1},
  "media": [
    {"type": "video", "file": "/m/a.avi", "duration": 20, "highlights": [[6, 9]]},
    {"type": "video", "file": "/m/b.avi", "duration": 20, "highlights": [[2, 3]]},
    {"type": "image", "file": "/m/p1.png"},
    {"type": "image", "file": "/m/p2.png"},
    {"type": "music", "file": "/m/s.wav", "duration": 60}
  ]})";

constr::TimeSegment Footage(int item, float start, float stop) {
  constr::TimeSegment s(start, stop - start, item);
  return s;
}
constr::TimeSegment Picture(int item) {
  constr::TimeSegment s(0, 0, item);
  s.picture = true;
  return s;
}

TEST(PassCount, OnePassUpToTwoPercentOverTheNaturalDuration) {
  const struct {
    float music, natural;
    int passes;
  } cases[] = {
      {61, 60, 1},   // ceil(1.0167 - 0.02) = ceil(0.9967) = 1
      {62, 60, 2},   // ceil(1.0333 - 0.02) = ceil(1.0133) = 2
      {60, 60, 1},   // ceil(0.98) = 1
      {121, 60, 2},  // ceil(2.0167 - 0.02) = 2
      {10, 60, 1},   // ceil(0.147) = 1
      {60, 0, 1},    // no natural duration: one pass
      {0, 0, 1},
      {0, 60, 1},    // ceil(-0.02) = 0, raised to 1
  };
  for (const auto& c : cases) EXPECT_EQ(GenericStyle::PassCount(c.music, c.natural), c.passes) << c.music << "/" << c.natural;
}

TEST_F(PipelineFixture, MakeStatusCountsPicturesHighlightsPassesAndRepeatedMusic) {
  const std::vector<constr::TimeSegment> allUsed = {Footage(0, 5, 10), Footage(1, 1, 4), Picture(2), Picture(3)};
  const struct {
    const char* what;
    float music, natural;
    std::vector<constr::TimeSegment> media;
    float laidMusic;  // seconds of music the host lays: 120 s repeats the 60 s track
    LONG status;
  } cases[] = {
      {"all used, one pass", 61, 60, allUsed, 60, 0},
      {"two passes", 62, 60, allUsed, 60, VX_MAKE_HAD2REPEAT},
      {"natural duration 0", 62, 0, allUsed, 60, 0},
      {"a picture unused", 61, 60, {Footage(0, 5, 10), Footage(1, 1, 4), Picture(2)}, 60, VX_MAKE_NOT_ALL_IMAGES},
      {"music repeated", 61, 60, allUsed, 120, VX_MAKE_HAD2REPEATMUSIC},
      {"a highlight cut short", 61, 60, {Footage(0, 7, 10), Footage(1, 1, 4), Picture(2), Picture(3)}, 60,
       VX_MAKE_NOT_ALL_HL},
      // The highlight 6..9 lies inside two segments of its own clip: it still counts once.
      {"a highlight in two segments", 61, 60,
       {Footage(0, 5, 10), Footage(0, 4, 12), Footage(1, 1, 4), Picture(2), Picture(3)}, 60, 0},
      // Clip 0's highlight is not shown; a segment of clip 1 over the same times does not show it.
      {"another clip's segment over the times", 61, 60,
       {Footage(0, 12, 15), Footage(1, 5, 10), Footage(1, 1, 4), Picture(2), Picture(3)}, 60, VX_MAKE_NOT_ALL_HL},
      {"everything at once", 62, 60, {Footage(1, 1, 4), Picture(3)}, 120,
       VX_MAKE_NOT_ALL_HL | VX_MAKE_NOT_ALL_IMAGES | VX_MAKE_HAD2REPEAT | VX_MAKE_HAD2REPEATMUSIC},
  };
  ASSERT_EQ(itf->Initialize(), S_OK);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(kProject);
    music.Get()->SetDuration(c.laidMusic);
    style->musicDuration_ = c.music;
    style->naturalDuration_ = c.natural;
    GenericStyle::WorkLists lists;
    lists.media = c.media;
    lists.effects.resize(3);
    lists.transitions.resize(c.media.size() - 1);
    LONG status = -1;
    style->ComputeMakeStatus(host->AppInfo(), &music, &video, lists, &status);
    EXPECT_EQ(status, c.status);

    double value = -1;
    EXPECT_EQ(style->GetStat(1, &value, nullptr), S_OK);
    EXPECT_EQ(value, 3.0);
    EXPECT_EQ(style->GetStat(2, &value, nullptr), S_OK);
    EXPECT_EQ(value, static_cast<double>(c.media.size() - 1));
  }
}

TEST_F(PipelineFixture, GetStatAnswersKindsOneAndTwoOnly) {
  double value = -1;
  int extra = 0;
  // Before Initialize there are no counts to give.
  EXPECT_EQ(style->GetStat(1, &value, nullptr), E_UNEXPECTED);
  ASSERT_EQ(itf->Initialize(), S_OK);
  EXPECT_EQ(style->GetStat(1, nullptr, nullptr), E_INVALIDARG);
  EXPECT_EQ(style->GetStat(3, &value, nullptr), E_INVALIDARG);
  EXPECT_EQ(style->GetStat(0, &value, nullptr), E_INVALIDARG);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(style->GetStat(1, nullptr, &extra), E_POINTER);
  EXPECT_EQ(style->GetStat(2, &value, &extra), S_OK);
  EXPECT_EQ(value, 0.0);  // no construction yet
  EXPECT_EQ(extra, 0);    // never written

  // Reached through IVXMakeStat as a host does.
  ComPtr<IVXMakeStat> stat;
  ASSERT_EQ(itf->QueryInterface(IID_IVXMakeStat, reinterpret_cast<void**>(stat.GetAddressOf())), S_OK);
  EXPECT_EQ(stat->GetStat(1, &value, nullptr), S_OK);
  ComPtr<IVXStyle> back;
  EXPECT_EQ(stat->QueryInterface(IID_IVXStyle, reinterpret_cast<void**>(back.GetAddressOf())), S_OK);
  EXPECT_EQ(back.Get(), itf.Get());
}

}  // namespace
}  // namespace style::test
