#include "construction/CutPointSelector.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FakeAnalysis.h"
#include "construction/BeatWindow.h"
#include "framework/ProgressState.h"

namespace {

using constr::BeatWindow;
using constr::CutPointSelector;
using constr::TimeSegment;
using cutstest::MusicScript;
using cutstest::Series;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<float> CutTimes(const std::vector<TimeSegment>& cuts) {
  std::vector<float> t;
  for (const TimeSegment& c : cuts) t.push_back(c.start);
  if (!cuts.empty()) t.push_back(cuts.back().stop);
  return t;
}

// ---- BeatWindow ------------------------------------------------------------------------------

struct PickCase {
  const char* name;
  Series beats;
  float origin;
  float t;
  float start, end, pivot;  // offsets
  float expected;
};

class BeatWindowPick : public ::testing::TestWithParam<PickCase> {};

TEST_P(BeatWindowPick, PicksTheBestBeat) {
  const PickCase& c = GetParam();
  BeatWindow w;
  w.Load(constr::TimedData(new cutstest::FakeTimedData(c.beats)), c.origin);
  w.SetWindow(c.start, c.end, c.pivot);
  EXPECT_FLOAT_EQ(w.PickBest(c.t), c.expected);
}

// Window offsets (1, 4, 2) around t = 0: the weight is 1 at 1 and 4, 0.5 at 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, BeatWindowPick,
    ::testing::Values(PickCase{"NoBeat", Series{}, 0, 0, 1, 4, 2, -1},
                      PickCase{"BeatsOutsideOnly", Series{{0.5f, 4.5f}, {1, 1}}, 0, 0, 1, 4, 2, -1},
                      PickCase{"PivotPreferred", Series{{1, 2, 4}, {1, 1, 1}}, 0, 0, 1, 4, 2, 2},
                      // 1.5 and 3 both weigh 0.75: the earlier one wins the tie.
                      PickCase{"EarliestWinsTie", Series{{1.5f, 3}, {0.8f, 0.8f}}, 0, 0, 1, 4, 2, 1.5f},
                      PickCase{"StrongerLaterWins", Series{{1.5f, 3}, {0.8f, 0.81f}}, 0, 0, 1, 4, 2, 3},
                      PickCase{"EdgeBeatCounts", Series{{4}, {0.5f}}, 0, 0, 1, 4, 2, 4},
                      // At an edge a beat of strength 0 scores -1, which does not beat the start.
                      PickCase{"SilentEdgeBeatIgnored", Series{{1}, {0}}, 0, 0, 1, 4, 2, -1},
                      PickCase{"WindowFollowsT", Series{{2, 7}, {1, 1}}, 0, 5, 1, 4, 2, 7},
                      PickCase{"OriginShiftsWindow", Series{{2, 7}, {1, 1}}, 5, 5, 1, 4, 2, 2}),
    [](const ::testing::TestParamInfo<PickCase>& i) { return std::string(i.param.name); });

TEST(BeatWindowPick, DefaultWindow) {
  // Offsets 0.5, 2.0 and 1.0 with pivot weight 0.5 unless set.
  BeatWindow w;
  w.Load(constr::TimedData(new cutstest::FakeTimedData(Series{{0.4f, 1.0f, 2.1f}, {1, 0.6f, 1}})), 0.0f);
  EXPECT_FLOAT_EQ(w.PickBest(0.0f), 1.0f);
  w.SetPivotWeight(1.0f);  // flat weight: the strongest beat wins
  w.Load(constr::TimedData(new cutstest::FakeTimedData(Series{{0.6f, 1.0f}, {0.9f, 0.6f}})), 0.0f);
  EXPECT_FLOAT_EQ(w.PickBest(0.0f), 0.6f);
}

// ---- SelectCutPoints -------------------------------------------------------------------------

struct CutCase {
  const char* name;
  float duration;
  Series beats;
  std::vector<float> pattern;  // beats; 120 bpm, so 1 beat = 0.5 s
  unsigned minimum;
  std::vector<float> expected;  // cut times
};

class SelectCuts : public ::testing::TestWithParam<CutCase> {};

TEST_P(SelectCuts, CutsOnBeats) {
  const CutCase& c = GetParam();
  MusicScript m;
  m.duration = c.duration;
  m.beats = c.beats;
  CutPointSelector s;
  s.SetPattern(c.pattern.data(), static_cast<int>(c.pattern.size()));
  s.SetAnalysis(cutstest::MakeMusic(m), constr::VideoData());
  std::vector<TimeSegment> cuts;
  s.SelectCutPoints(cuts, c.minimum);
  const std::vector<float> times = CutTimes(cuts);
  ASSERT_EQ(times.size(), c.expected.size());
  for (size_t k = 0; k < times.size(); ++k) EXPECT_FLOAT_EQ(times[k], c.expected[k]) << "cut " << k;
  for (const TimeSegment& cut : cuts) {
    EXPECT_EQ(cut.itemIndex, -1);
    EXPECT_FALSE(cut.picture);
    EXPECT_GT(cut.GetLength(), 0.0f);
  }
  EXPECT_FLOAT_EQ(cuts.back().stop, c.duration);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectCuts,
    ::testing::Values(
        // x = 2 s: windows [1, 4] from 0 and [5, 8] from 4; then no beat, the walk steps to the end.
        CutCase{"OnBeats", 10, Series{{4, 6}, {1, 1}}, {4}, 0, {0, 4, 6, 10}},
        // Gaps 4, 2, 4: the first largest is split at 2, then (6, 10) at 8.
        CutCase{"MinimumSplitsLargestGapsFirst", 10, Series{{4, 6}, {1, 1}}, {4}, 5, {0, 2, 4, 6, 8, 10}},
        // From 0, 1.5 and 3 score the same and 1.5 wins; from 1.5, 3 is the only beat in [2.5, 5.5].
        CutCase{"EarliestBeatWinsTie", 10, Series{{1.5f, 3}, {0.8f, 0.8f}}, {4}, 0, {0, 1.5f, 3, 10}},
        // 9.5 lies within 0.5 x = 1 s of the end: not taken, and the end is the last cut.
        CutCase{"NothingNearTheEnd", 10, Series{{4, 9.5f}, {1, 1}}, {4}, 0, {0, 4, 10}},
        CutCase{"JustFarEnoughFromTheEnd", 10, Series{{4, 8.9f}, {1, 1}}, {4}, 0, {0, 4, 8.9f, 10}},
        CutCase{"NoBeatsOneSegment", 10, Series{}, {4}, 0, {0, 10}},
        CutCase{"ShortMusic", 0.3f, Series{}, {4}, 0, {0, 0.3f}},
        // The pattern is used cyclically: 2 s, then 4 s (window [2, 8] from 4 picks 8 at the pivot).
        CutCase{"PatternCycles", 20, Series{{4, 6, 8, 10}, {1, 1, 1, 1}}, {4, 8}, 0, {0, 4, 8, 10, 20}}),
    [](const ::testing::TestParamInfo<CutCase>& i) { return std::string(i.param.name); });

TEST(SelectCuts, ReplacesWhatTheListHeld) {
  MusicScript m;
  m.duration = 5;
  CutPointSelector s;
  const float pattern[] = {4};
  s.SetPattern(pattern, 1);
  s.SetAnalysis(cutstest::MakeMusic(m), constr::VideoData());
  std::vector<TimeSegment> cuts{TimeSegment(0, 1, 3)};
  s.SelectCutPoints(cuts, 0);
  ASSERT_EQ(cuts.size(), 1u);
  EXPECT_FLOAT_EQ(cuts[0].stop, 5.0f);
  EXPECT_EQ(cuts[0].itemIndex, -1);
}

TEST(SelectCuts, LevelAndTempoAtTheWalkTimeSetTheLength) {
  // From 0 the loud part doubles the length (x = 4 s, window [2, 8], pivot 4); from 4 the
  // tempo of 60 bpm gives x = 4 s again: window [6, 12] around the pivot 8, then [10, 16].
  MusicScript m;
  m.duration = 20;
  m.levels = Series{{0, 4}, {1.0f, 0.0f}};
  m.tempos = Series{{0, 4}, {120, 60}};
  m.beats = Series{{2.5f, 4, 8, 11}, {1, 1, 1, 1}};
  CutPointSelector s;
  const float pattern[] = {4};
  const CutPointSelector::LevelFactor curve[] = {{0.0f, 1.0f}, {1.0f, 2.0f}};
  s.SetPattern(pattern, 1);
  s.SetDurationCurve(curve, 2);
  s.SetAnalysis(cutstest::MakeMusic(m), constr::VideoData());
  std::vector<TimeSegment> cuts;
  s.SelectCutPoints(cuts, 0);
  EXPECT_EQ(CutTimes(cuts), (std::vector<float>{0, 4, 8, 11, 20}));
}

// The music analysis or the set-up gives lengths that never end the walk, or nothing to cut.
struct BadCase {
  const char* name;
  float duration;
  float tempo;
  std::vector<float> pattern;
  unsigned minimum;
  bool setupError;  // std::logic_error, else std::runtime_error
};

class SelectCutsRefuses : public ::testing::TestWithParam<BadCase> {};

TEST_P(SelectCutsRefuses, EndsWithAnError) {
  const BadCase& c = GetParam();
  MusicScript m;
  m.duration = c.duration;
  m.tempos = Series::Constant(c.tempo);
  CutPointSelector s;
  s.SetPattern(c.pattern.data(), static_cast<int>(c.pattern.size()));
  s.SetAnalysis(cutstest::MakeMusic(m), constr::VideoData());
  std::vector<TimeSegment> cuts;
  if (c.setupError) {
    EXPECT_THROW(s.SelectCutPoints(cuts, c.minimum), std::logic_error);
  } else {
    EXPECT_THROW(s.SelectCutPoints(cuts, c.minimum), std::runtime_error);
  }
  EXPECT_TRUE(cuts.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectCutsRefuses,
    ::testing::Values(BadCase{"NoMusic", 0, 120, {4}, 0, false},
                      BadCase{"NoMusicWithMinimum", 0, 120, {4}, 5, false},
                      BadCase{"NegativeMusic", -3, 120, {4}, 0, false},
                      BadCase{"MusicNotANumber", kNaN, 120, {4}, 0, false},
                      BadCase{"TempoZero", 10, 0, {4}, 0, false},
                      BadCase{"TempoNegative", 10, -120, {4}, 0, false},
                      BadCase{"TempoNotANumber", 10, kNaN, {4}, 0, false},
                      BadCase{"LengthZero", 10, 120, {0}, 0, false},
                      BadCase{"LengthNegative", 10, 120, {-4}, 0, false},
                      BadCase{"LengthNotANumber", 10, 120, {kNaN}, 0, false},
                      BadCase{"NoPattern", 10, 120, {}, 0, true}),
    [](const ::testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST(SelectCuts, NoMusicObjectIsNoMusic) {
  CutPointSelector s;
  const float pattern[] = {4};
  s.SetPattern(pattern, 1);
  std::vector<TimeSegment> cuts;
  EXPECT_THROW(s.SelectCutPoints(cuts, 3), std::runtime_error);
}

// A length that no longer moves the walk forward in single precision ends it as well.
class ShrinkingSelector : public CutPointSelector {
 public:
  float SegmentDuration(float, unsigned, float) override { return calls++ == 0 ? 1.0f : 1e-8f; }
  int calls = 0;
};

TEST(SelectCuts, ALengthThatDoesNotAdvanceEndsTheWalk) {
  MusicScript m;
  m.duration = 10;
  ShrinkingSelector s;
  s.SetAnalysis(cutstest::MakeMusic(m), constr::VideoData());
  std::vector<TimeSegment> cuts;
  EXPECT_THROW(s.SelectCutPoints(cuts, 0), std::runtime_error);
  EXPECT_EQ(s.calls, 2);
}

// ---- SegmentDuration, speed factors, average ------------------------------------------------

TEST(SegmentDuration, PatternTimesFactorInBeats) {
  CutPointSelector s;
  const float pattern[] = {4, 4, 8, 4};
  s.SetPattern(pattern, 4);
  const float expected[] = {2, 2, 4, 2, 2};
  for (unsigned i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(s.SegmentDuration(0.3f, i, 120.0f), expected[i]) << i;

  const CutPointSelector::LevelFactor curve[] = {{0.0f, 1.0f}, {1.0f, 2.0f}};
  s.SetDurationCurve(curve, 2);
  EXPECT_FLOAT_EQ(s.SegmentDuration(0.5f, 2, 120.0f), 6.0f);
  EXPECT_FLOAT_EQ(s.SegmentDuration(1.0f, 0, 60.0f), 8.0f);

  s.ClearPatternAndDurationCurve();
  EXPECT_EQ(s.PatternLength(), 0);
  EXPECT_THROW(s.SegmentDuration(0.5f, 0, 120.0f), std::logic_error);
  s.SetPattern(pattern, 1);
  EXPECT_FLOAT_EQ(s.SegmentDuration(1.0f, 3, 120.0f), 2.0f);  // the duration curve went too
}

struct SpeedCase {
  float factor;
  float expected;
};

class SpeedFactors : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SpeedFactors, SnapJustBelowNormal) {
  const SpeedCase& c = GetParam();
  MusicScript m;
  m.duration = 10;
  CutPointSelector s;
  const CutPointSelector::LevelFactor curve[] = {{0.0f, c.factor}, {1.0f, c.factor}};
  s.SetSpeedCurve(curve, 2);
  s.SetAnalysis(cutstest::MakeMusic(m), constr::VideoData());
  std::vector<float> out{7.0f};
  s.ComputeSpeedFactors({TimeSegment(0, 4, -1), TimeSegment(4, 6, -1)}, out);
  ASSERT_EQ(out.size(), 3u);  // appended
  EXPECT_FLOAT_EQ(out[1], c.expected);
  EXPECT_FLOAT_EQ(out[2], c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SpeedFactors,
                         ::testing::Values(SpeedCase{0.85f, 0.8f}, SpeedCase{0.95f, 1.0f}, SpeedCase{0.81f, 0.8f},
                                           SpeedCase{0.99f, 1.0f}, SpeedCase{0.5f, 0.5f}, SpeedCase{0.8f, 0.8f},
                                           SpeedCase{1.0f, 1.0f}, SpeedCase{1.2f, 1.2f}));

TEST(SpeedFactors, ReadTheLevelAtEachCutStart) {
  MusicScript m;
  m.duration = 10;
  m.levels = Series{{0, 5}, {0.0f, 1.0f}};
  CutPointSelector s;
  const CutPointSelector::LevelFactor curve[] = {{0.0f, 0.5f}, {1.0f, 1.2f}};
  s.SetAnalysis(cutstest::MakeMusic(m), constr::VideoData());
  std::vector<float> out;
  s.ComputeSpeedFactors({TimeSegment(0, 5, -1)}, out);
  EXPECT_FLOAT_EQ(out.at(0), 1.0f);  // no speed curve
  s.SetSpeedCurve(curve, 2);
  out.clear();
  s.ComputeSpeedFactors({TimeSegment(0, 5, -1), TimeSegment(5, 5, -1)}, out);
  EXPECT_EQ(out, (std::vector<float>{0.5f, 1.2f}));
  out.clear();
  s.ComputeSpeedFactors({}, out);
  EXPECT_TRUE(out.empty());
}

struct AverageCase {
  const char* name;
  std::vector<float> pattern;
  std::vector<std::pair<float, float>> curve;
  float expected;
};

class AverageDuration : public ::testing::TestWithParam<AverageCase> {};

TEST_P(AverageDuration, MeanOverLevelsAndPositions) {
  const AverageCase& c = GetParam();
  CutPointSelector s;
  s.SetPattern(c.pattern.data(), static_cast<int>(c.pattern.size()));
  s.SetDurationCurve(c.curve.data(), static_cast<int>(c.curve.size()));
  const float a = s.AverageSegmentDuration();
  EXPECT_NEAR(a, c.expected, 1e-4f);
  EXPECT_GE(a, 0.5f);
  EXPECT_LE(a, 10.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AverageDuration,
    ::testing::Values(AverageCase{"OnePosition", {4}, {}, 4 * 60.0f / 105},
                      AverageCase{"TwoPositions", {4, 8}, {}, 6 * 60.0f / 105},
                      // Factor 1 + 2 x level, whose mean over 0.01 .. 0.99 is 2.
                      AverageCase{"CurveMean", {4}, {{0, 1}, {1, 3}}, 8 * 60.0f / 105},
                      AverageCase{"RaisedToHalfASecond", {0.5f}, {}, 0.5f},
                      AverageCase{"CappedAtTen", {100}, {}, 10.0f},
                      AverageCase{"NoPattern", {}, {}, 0.5f}),
    [](const ::testing::TestParamInfo<AverageCase>& i) { return std::string(i.param.name); });

// ---- Virtual steps ----------------------------------------------------------------------------

// A selector that times segments itself, as the photo styles do.
class FixedLengthSelector : public CutPointSelector {
 public:
  float SegmentDuration(float, unsigned index, float) override {
    requested.push_back(index);
    return 2.0f;
  }
  int PatternLength() override { return 3; }
  std::vector<unsigned> requested;
};

TEST(VirtualSteps, TheWalkAndTheAverageUseTheDerivedSteps) {
  MusicScript m;
  m.duration = 10;
  m.beats = Series{{4, 6}, {1, 1}};
  FixedLengthSelector s;  // no pattern of its own: the base pattern is never asked for
  s.SetAnalysis(cutstest::MakeMusic(m), constr::VideoData());
  std::vector<TimeSegment> cuts;
  s.SelectCutPoints(cuts, 0);
  EXPECT_EQ(CutTimes(cuts), (std::vector<float>{0, 4, 6, 10}));
  // A failed pick asks again for the same index.
  EXPECT_EQ(s.requested, (std::vector<unsigned>{0, 1, 2, 2}));

  s.requested.clear();
  EXPECT_FLOAT_EQ(s.AverageSegmentDuration(), 2.0f);
  EXPECT_EQ(s.requested.size(), 3u * 99u);
}

}  // namespace

namespace {

// A walk of millions of short segments (0.0001 beats at 120 bpm over an hour of music) stops at
// a pending cancel instead of running to its end; the request is taken.
TEST(SelectCuts, ALongWalkStopsAtACancel) {
  MusicScript m;
  m.duration = 3600;
  m.tempos = Series::Constant(120);
  CutPointSelector s;
  const float pattern[] = {0.0001f};
  s.SetPattern(pattern, 1);
  s.SetAnalysis(cutstest::MakeMusic(m), constr::VideoData());
  std::vector<TimeSegment> cuts;
  LockProgressState()->RequestCancel();
  EXPECT_THROW(s.SelectCutPoints(cuts, 0), CancelException);
  EXPECT_FALSE(LockProgressState()->IsCancelRequested());
  EXPECT_TRUE(cuts.empty());
}

}  // namespace
