// The music event picker on a fake host's series. The C-runtime generator seeded with 1 draws
// 41, 18467, 6334, 26500, ...; a draw r adds r x 3.051851e-8 to a point's strength.
#include <gtest/gtest.h>

#include "effects/PickMusicEvents.h"
#include "platform/crt/Crt.h"
#include "tests/effects/compositors/CompositorsTestUtil.h"

namespace {

using effects::MusicEvent;
using effects::PickMusicEvents;
using effects::test::MusicHost;
using effects::test::Points;

std::vector<float> Times(const std::vector<MusicEvent>& events) {
  std::vector<float> t;
  for (const auto& e : events) t.push_back(e.time);
  return t;
}

TEST(PickMusicEvents, ChoosesLocalMaximaThenTheStrongestInTimeOrder) {
  // 31 points a second apart from 10 to 40 s; nine weak ones (0.1) spread over the middle, the
  // others stronger the later they are (0.5 + 0.01 x i), so sorting by strength reverses them.
  Points many;
  std::vector<float> strong;
  for (int i = 0; i <= 30; ++i) {
    const bool weak = i % 3 == 1 && i <= 25;  // 11, 14, ..., 35 s: nine points
    many.emplace_back(10.0f + i, weak ? 0.1f : 0.5f + 0.01f * i);
    if (!weak) strong.push_back(10.0f + i);
  }
  ASSERT_EQ(strong.size(), 22u);

  const struct {
    const char* what;
    Points points;
    float window;
    float rate;
    int drawsBefore;  // rand() draws made before the picker's
    std::vector<float> expected;
  } cases[] = {
      {"one point gives one event", {{5.0f, 0.3f}}, 0.2f, 45.0f, 0, {5.0f}},
      // Equal strengths 0.125 s apart: the jitters 41 and 18467 favour the later point ...
      {"the jitter decides a tie (later)", {{10.0f, 0.5f}, {10.125f, 0.5f}}, 0.25f, 45.0f, 0, {10.125f}},
      // ... and after one draw, 18467 and 6334 favour the earlier one.
      {"the jitter decides a tie (earlier)", {{10.0f, 0.5f}, {10.125f, 0.5f}}, 0.25f, 45.0f, 1, {10.0f}},
      // Exactly one window apart neither suppresses the other; at 600 a minute 0.25 s allows
      // trunc(0.25 x 600 / 60) = trunc(2.5) = 2 events.
      {"one window apart both survive", {{10.0f, 0.5f}, {10.25f, 0.9f}}, 0.25f, 600.0f, 0, {10.0f, 10.25f}},
      // The backward scan stops at a point exactly one window earlier, so a stronger point there
      // does not suppress the weaker one.
      {"one window after a stronger point both survive", {{10.0f, 0.9f}, {10.25f, 0.5f}}, 0.25f, 600.0f, 0,
       {10.0f, 10.25f}},
      {"closer than the window the stronger wins", {{10.0f, 0.5f}, {10.125f, 0.9f}}, 0.25f, 600.0f, 0, {10.125f}},
      // A weaker point between two stronger ones within the window is not a maximum.
      {"only local maxima", {{10.0f, 0.9f}, {10.1f, 0.5f}, {10.3f, 0.8f}, {11.0f, 0.4f}}, 0.25f, 600.0f, 0,
       {10.0f, 10.3f, 11.0f}},
      // From 10 to 40 s at 45 a minute: trunc(30 x 45 / 60) = trunc(22.5) = 22 events, the strong ones.
      {"the strongest at the rate, in time order", many, 0.2f, 45.0f, 0, strong},
      // A rate that allows none still gives one: the strongest (40 s, 0.8).
      {"at least one", many, 0.2f, 1.0f, 0, {40.0f}},
  };
  for (const auto& c : cases) {
    auto host = MusicHost(c.points);
    crt::srand(1);
    for (int i = 0; i < c.drawsBefore; ++i) crt::rand();
    std::vector<MusicEvent> out{{99.0f, 1.0f}};  // replaced, not appended to
    PickMusicEvents(host->AppInfo(), effects::MusicEventKind_Events, c.rate, c.window, out);
    EXPECT_EQ(Times(out), c.expected) << c.what;
    EXPECT_EQ(host->Outstanding(), 0) << c.what;
    EXPECT_EQ(host->Control().OverReleases(), 0) << c.what;
  }
}

TEST(PickMusicEvents, StrengthsCarryTheJitter) {
  auto host = MusicHost({{5.0f, 0.25f}});
  crt::srand(1);
  std::vector<MusicEvent> out;
  PickMusicEvents(host->AppInfo(), 8, 45.0f, 0.2f, out);
  ASSERT_EQ(out.size(), 1u);
  // 0.25 + 41 x 3.051851e-8 = 0.25000125.
  EXPECT_NEAR(out[0].strength, 0.25000125f, 3e-8);
}

TEST(PickMusicEvents, TheKindChoosesTheSeries) {
  const struct {
    int kind;
    const char* call;
    float time;
  } cases[] = {
      {4, "IMusicData::GetBeatSeries", 1.0f},
      {16, "IMusicData::GetLevelSeries", 3.0f},
      {8, "IMusicData::GetEventSeries", 2.0f},
      {0, "IMusicData::GetEventSeries", 2.0f},  // any other kind asks for events
  };
  for (const auto& c : cases) {
    auto host = MusicHost({{2.0f, 0.5f}}, {{1.0f, 0.5f}}, {{3.0f, 0.5f}});
    std::vector<MusicEvent> out;
    PickMusicEvents(host->AppInfo(), c.kind, 45.0f, 0.2f, out);
    EXPECT_EQ(Times(out), std::vector<float>{c.time}) << c.kind;
    EXPECT_EQ(host->Control().Calls(c.call), 1) << c.kind;
    EXPECT_EQ(host->Outstanding(), 0) << c.kind;
  }
}

TEST(PickMusicEvents, HostObjectsAreGivenBackOnEveryPath) {
  const struct {
    const char* what;
    const char* failing;  // a host call made to fail, or null
    Points points;
    int musicGiven;
    int seriesGiven;
  } cases[] = {
      {"a series with points", nullptr, {{1.0f, 0.5f}}, 1, 1},
      {"an empty series", nullptr, {}, 1, 1},
      // The host gives no series object: no event, and the music object still goes back.
      {"no series", "IMusicData::GetEventSeries", {{1.0f, 0.5f}}, 1, 0},
      {"no music analysis", "IVXMediaData::GetMusicDPHandle", {{1.0f, 0.5f}}, 0, 0},
      {"no media data", "IVXAppInfo::GetMediaData", {{1.0f, 0.5f}}, 0, 0},
  };
  for (const auto& c : cases) {
    auto host = MusicHost(c.points);
    if (c.failing) host->Control().FailCall(c.failing, E_FAIL);
    std::vector<MusicEvent> out;
    crt::srand(3);
    const auto before = crt::RandState();
    PickMusicEvents(host->AppInfo(), 8, 45.0f, 0.2f, out);
    EXPECT_EQ(out.size(), c.failing || c.points.empty() ? 0u : 1u) << c.what;
    EXPECT_EQ(host->Control().Given("IMusicData"), c.musicGiven) << c.what;
    EXPECT_EQ(host->Control().Released("IMusicData"), c.musicGiven) << c.what;
    EXPECT_EQ(host->Control().Given("ITimedData"), c.seriesGiven) << c.what;
    EXPECT_EQ(host->Control().Released("ITimedData"), c.seriesGiven) << c.what;
    EXPECT_EQ(host->Outstanding(), 0) << c.what;
    EXPECT_EQ(host->Control().OverReleases(), 0) << c.what;
    if (!c.seriesGiven || c.points.empty()) {
      EXPECT_EQ(crt::RandState(), before) << c.what;  // no point, no draw
    }
  }
  std::vector<MusicEvent> out{{1.0f, 1.0f}};
  PickMusicEvents(nullptr, 8, 45.0f, 0.2f, out);
  EXPECT_TRUE(out.empty());
}

TEST(PickMusicEvents, DrawsOneRandomNumberPerSeriesPoint) {
  auto host = MusicHost({{1.0f, 0.5f}, {2.0f, 0.5f}, {3.0f, 0.5f}});
  crt::srand(7);
  crt::rand();
  crt::rand();
  crt::rand();
  const auto afterThree = crt::RandState();
  crt::srand(7);
  std::vector<MusicEvent> out;
  PickMusicEvents(host->AppInfo(), 8, 45.0f, 0.2f, out);
  EXPECT_EQ(crt::RandState(), afterThree);
}

}  // namespace
