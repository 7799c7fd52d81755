// The placement program's score terms, each pinned by a one-section case worked out by hand. With
// one section the program's answer is the start of greatest local score, so each case also says
// where the section lands.
//
// Every case seeds the platform generator with 1, whose first draws are 41, 18467, 6334, 26500,
// 19169, 15724, 11478, 29358, 26962, 24464 (x1 = 1 x 214013 + 2531011 = 2745024, 2745024 >> 16 =
// 41; and so on). The jitter of tick j is draw j x 0.01 / 32767, so below 0.01 everywhere: the
// cases keep every other difference between starts well above that, except where they say which
// start the jitter picks.
#include <gtest/gtest.h>

#include <vector>

#include "construction/DPEngine.h"
#include "platform/crt/Crt.h"

namespace {

using constr::DPEngine;
using constr::TimeSegment;

// The engine with the terms it keeps for subclasses in reach.
class Inspected : public DPEngine {
 public:
  using DPEngine::ComputeLocalScores;
  using DPEngine::TickJitter;
};

struct Case {
  int length = 2;  // section length in ticks
  int ticks = 10;  // ticks of the virtual video
  std::vector<float> times{0.0f};
  std::vector<std::vector<float>> features{{0.5f, 0.5f, 1.0f, 0.5f, 0.5f}};  // quality 1: no quality term
  std::vector<std::pair<float, float>> highlights;
  std::vector<float> shotEnds;
  std::vector<float> target{-1, -1, -1, -1, -1};
  std::vector<float> weights{0, 0, 0, 0, 0};
};

struct Outcome {
  std::vector<float> terms;  // local score less the jitter, per start 0 .. slack
  int start = -1;            // where the program puts the section
};

Outcome Place(const Case& c) {
  Inspected e;
  crt::srand(1);
  e.Setup({TimeSegment(0.0f, static_cast<float>(c.length) * 0.25f, -1)}, static_cast<float>(c.ticks) * 0.25f,
          c.times, c.features, c.highlights, c.shotEnds, {c.target}, {c.weights});
  std::vector<float> local;
  e.ComputeLocalScores(0, 0, e.Slack(), local);
  Outcome out;
  for (int t = 0; t <= e.Slack(); ++t) out.terms.push_back(local[std::size_t(t)] - e.TickJitter()[std::size_t(t)]);
  std::vector<int> starts;
  e.Solve(starts);
  if (starts.size() == 1) out.start = starts[0];
  return out;
}

void ExpectTerms(const std::vector<float>& actual, const std::vector<float>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t t = 0; t < expected.size(); ++t) EXPECT_NEAR(actual[t], expected[t], 1e-5) << "start " << t;
}

TEST(DPEngineScore, JitterIsOneDrawPerTickTimesAHundredthOver32767) {
  Inspected e;
  crt::srand(1);
  e.Setup({TimeSegment(0.0f, 0.5f, -1)}, 1.25f, {0.0f}, {{0.5f, 0.5f, 1.0f, 0.5f, 0.5f}}, {}, {}, {{}}, {{}});
  // 41 x 0.01 / 32767 = 1.2512589e-5, 18467 x 0.01 / 32767 = 5.6358531e-3, 6334 -> 1.9330424e-3,
  // 26500 -> 8.0874050e-3, 19169 -> 5.8500931e-3.
  const std::vector<float> expected{1.2512589e-5f, 5.6358531e-3f, 1.9330424e-3f, 8.0874050e-3f, 5.8500931e-3f};
  ASSERT_EQ(e.TickJitter().size(), expected.size());
  for (std::size_t j = 0; j < expected.size(); ++j) EXPECT_NEAR(e.TickJitter()[j], expected[j], 1e-9) << "tick " << j;

  // With no other term the section takes the tick of the largest draw among starts 0 .. 3
  // (slack 5 - 2 = 3): 26500 at tick 3.
  Case c;
  c.ticks = 5;
  const Outcome o = Place(c);
  ExpectTerms(o.terms, {0, 0, 0, 0});
  EXPECT_EQ(o.start, 3);
}

TEST(DPEngineScore, HighlightBonusRisesAlongASineOverTheStartsThatReachIt) {
  struct Row {
    const char* name;
    std::pair<float, float> highlight;
    std::vector<float> terms;
    int start;
  };
  const Row rows[] = {
      // Seconds 1.0 .. 1.25 are ticks a = 4, b = 5; L = 2, W = (5 - 4) + 2 = 3. Starts 2, 3, 4
      // (n = 0, 1, 2) gain 2.5 + sin(0) = 2.5, 2.5 + sin(pi / 3) = 3.3660254 and
      // 2.5 + sin(2 pi / 3) = 3.3660254. Starts 3 and 4 both cover the highlight's tick; the
      // jitter decides between them: draw 26500 at tick 3 beats 19169 at tick 4.
      {"one tick", {1.0f, 1.25f}, {0, 0, 2.5f, 3.3660254f, 3.3660254f, 0, 0, 0, 0}, 3},
      // Ticks 4 .. 8, L = 2, W = 6: starts 2 .. 7 gain 2.5 + sin(n pi / 6) for n = 0 .. 5:
      // 2.5, 3.0, 3.3660254, 3.5, 3.3660254, 3.0. The peak at start 5 leads by 0.134.
      {"four ticks", {1.0f, 2.0f}, {0, 0, 2.5f, 3.0f, 3.3660254f, 3.5f, 3.3660254f, 3.0f, 0}, 5},
      // A picture's empty range (a = b = 4, W = 2) rewards the L = 2 starts before it: start 2
      // gains 2.5 + sin(0) = 2.5, start 3 gains 2.5 + sin(pi / 2) = 3.5.
      {"empty range", {1.0f, 1.0f}, {0, 0, 2.5f, 3.5f, 0, 0, 0, 0, 0}, 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Case c;
    c.highlights = {r.highlight};
    const Outcome o = Place(c);
    ExpectTerms(o.terms, r.terms);
    EXPECT_EQ(o.start, r.start);
  }
}

TEST(DPEngineScore, HighlightsAddUp) {
  // Ticks (4, 5) and (5, 6), L = 2, W = 3 each. The first gives starts 2, 3, 4: 2.5, 3.3660254,
  // 3.3660254; the second starts 3, 4, 5 the same. Start 3: 3.3660254 + 2.5 = 5.8660254; start 4:
  // 3.3660254 + 3.3660254 = 6.7320508, the best; start 5: 3.3660254.
  Case c;
  c.highlights = {{1.0f, 1.25f}, {1.25f, 1.5f}};
  const Outcome o = Place(c);
  ExpectTerms(o.terms, {0, 0, 2.5f, 5.8660254f, 6.7320508f, 3.3660254f, 0, 0, 0});
  EXPECT_EQ(o.start, 4);
}

TEST(DPEngineScore, EachShotEndInsideTheSectionCostsThreeAtItsEndsAndLessInside) {
  // L = 4, half = 2: the triangle is 0 / 2 - 3 = -3, 1 / 2 - 3 = -2.5, then (4 - 1 - 2) / (4 - 2)
  // - 3 = -2.5, (4 - 1 - 3) / 2 - 3 = -3. The shot end at 1.5 s is tick 6; start 6 - l gains
  // value[l]: start 6: -3, 5: -2.5, 4: -2.5, 3: -3. Of the free starts 0, 1, 2, 7, 8 (slack 12 - 4
  // = 8) the largest draw is 29358 at tick 7.
  Case c;
  c.length = 4;
  c.ticks = 12;
  c.shotEnds = {1.5f};
  Outcome o = Place(c);
  ExpectTerms(o.terms, {0, 0, 0, -3.0f, -2.5f, -2.5f, -3.0f, 0, 0});
  EXPECT_EQ(o.start, 7);

  // L = 5, half = 2.5: -3, 1 / 2.5 - 3 = -2.6, 2 / 2.5 - 3 = -2.2, (5 - 1 - 3) / 2.5 - 3 = -2.6, -3.
  // Shot ends at ticks 2 and 4 (0.5 s, 1.0 s) add up where a start holds both; per start (slack 7):
  //   start 0: tick 2 at l = 2 -> -2.2; tick 4 at l = 4 -> -3          = -5.2
  //   start 1: tick 2 at l = 1 -> -2.6; tick 4 at l = 3 -> -2.6        = -5.2
  //   start 2: tick 2 at l = 0 -> -3;   tick 4 at l = 2 -> -2.2        = -5.2
  //   start 3: tick 4 at l = 1 -> -2.6;  start 4: tick 4 at l = 0 -> -3;  starts 5 .. 7: 0.
  // The draws at the free starts 5, 6, 7 are 15724, 11478, 29358: start 7.
  c.length = 5;
  c.shotEnds = {0.5f, 1.0f};
  o = Place(c);
  ExpectTerms(o.terms, {-5.2f, -5.2f, -5.2f, -2.6f, -3.0f, 0, 0, 0});
  EXPECT_EQ(o.start, 7);
}

TEST(DPEngineScore, QualityIsTheMeanPenaltyOfTheSectionsTicks) {
  // Ticks 0 .. 3 take the sample at 0 s (quality 1.0: 0), ticks 4 .. take the sample at 0.9 s.
  // With quality 0.25 a tick costs (0.5 - 0.25) x -2 = -0.5; with quality 0 it costs -5.
  // L = 2: starts 0 .. 2 cover good ticks only (0), start 3 half of each ((0 + p) / 2), 4 .. 8 p.
  struct Row {
    float quality;
    float perTick;
  };
  for (const Row r : {Row{0.25f, -0.5f}, Row{0.0f, -5.0f}, Row{0.5f, 0.0f}, Row{0.4f, -0.2f}}) {
    SCOPED_TRACE(r.quality);
    Case c;
    c.times = {0.0f, 0.9f};
    c.features = {{0.5f, 0.5f, 1.0f, 0.5f, 0.5f}, {0.5f, 0.5f, r.quality, 0.5f, 0.5f}};
    const float p = r.perTick;
    const Outcome o = Place(c);
    ExpectTerms(o.terms, {0, 0, 0, p / 2, p, p, p, p, p});
    // A penalty leaves starts 0 .. 2, of draws 41, 18467, 6334: start 1. Without one the largest
    // draw over 0 .. 8 wins: 29358 at tick 7.
    EXPECT_EQ(o.start, p < 0 ? 1 : 7);
  }
}

TEST(DPEngineScore, SimilarityIsOneLessTheMeanWeightedDifference) {
  // Component 0 is 0.7 on ticks 0 .. 3 and 0.3 from tick 4 on; the target asks 0.7 with weight 1.
  // Per tick the difference is 0 then |0.3 - 0.7| = 0.4. L = 2: starts 0 .. 2: 1 - 0 = 1; start 3:
  // 1 - (0 + 0.4) / 2 = 0.8; starts 4 .. 8: 1 - 0.4 = 0.6. Starts 0 .. 2 lead by 0.2; of them the
  // draw 18467 at tick 1 is the largest.
  Case c;
  c.times = {0.0f, 0.9f};
  c.features = {{0.7f, 0.5f, 1.0f, 0.5f, 0.5f}, {0.3f, 0.5f, 1.0f, 0.5f, 0.5f}};
  c.target = {0.7f, -1, -1, -1, -1};
  c.weights = {1, 0, 0, 0, 0};
  Outcome o = Place(c);
  ExpectTerms(o.terms, {1.0f, 1.0f, 1.0f, 0.8f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f});
  EXPECT_EQ(o.start, 1);

  // Two weighted components, the second weighing 2: target (0.3, 0.5), the late ticks match
  // component 0 exactly and miss component 1 by |0.5 - 0.5| = 0; the early ticks miss component 0
  // by 0.4. Per tick: early (1 x 0.4 + 2 x 0) / 2 = 0.2, late 0. Starts 0 .. 2: 0.8; start 3:
  // 1 - (0.2 + 0) / 2 = 0.9; starts 4 .. 8: 1. Of starts 4 .. 8 the draw 29358 at tick 7 leads.
  c.target = {0.3f, 0.5f, -1, -1, -1};
  c.weights = {1, 2, 0, 0, 0};
  o = Place(c);
  ExpectTerms(o.terms, {0.8f, 0.8f, 0.8f, 0.9f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
  EXPECT_EQ(o.start, 7);
}

TEST(DPEngineScore, TermsSumPerStart) {
  // The highlight of the first case above (starts 2: 2.5, 3 and 4: 3.3660254) against a shot end
  // at tick 4 (L = 2, half = 1: triangle -3, (2 - 1 - 1) / 1 - 3 = -3): start 4 loses 3 and start
  // 3 (tick 4 at l = 1) loses 3 too, leaving 0.3660254; start 2 keeps 2.5 and wins.
  Case c;
  c.highlights = {{1.0f, 1.25f}};
  c.shotEnds = {1.0f};
  const Outcome o = Place(c);
  ExpectTerms(o.terms, {0, 0, 2.5f, 0.3660254f, 0.3660254f, 0, 0, 0, 0});
  EXPECT_EQ(o.start, 2);
}

// The gap term, between two sections of L = 2 ticks on 6 ticks (slack 2): the first may start at
// 0, 1 or 2, the second 2 .. 4 ticks later at 2, 3 or 4, leaving a skip of g = 0, 1 or 2 ticks
// that scores -0.9 (g = 0 counts as g = 1), -0.9 or -0.9 / sqrt(2) = -0.6363961. The second
// section asks component 0 to be 0.7 (weight 1); ticks 0 .. 3 have 0.7, ticks 4 and 5 have 0.7 - d.
// Its similarity is 1 at start 2, 1 - d / 2 at 3 and 1 - d at 4. Totals less the jitter:
//   starts (0, 4): -0.6363961 + 1 - d        starts (0, 2): -0.9 + 1 = 0.1
//   (0, 3) and (1, 3): -0.9 + 1 - d / 2      (1, 4) and (2, 4): -0.9 + 1 - d
// so (0, 4) leads (0, 2) by 0.2636039 - d, plus its jitter lead: draw 19169 at tick 4 against 6334
// at tick 2, (19169 - 6334) x 0.01 / 32767 = 0.0039170. The others trail (0, 2) by d / 2 or d,
// far more than any jitter. With d = 0.25 the far start wins by 0.0175209; with d = 0.28 the near
// one by 0.0124791. (A gap scale of -0.84 or less in size, or of -0.95 or more, would turn one of
// the two around; so would leaving a skip of 0 unscored, or 1 / g in place of 1 / sqrt(g).)
TEST(DPEngineScore, ASkipOfGTicksScoresMinusNineTenthsOverItsRoot) {
  struct GapCase {
    float d;
    std::vector<int> starts;
  };
  for (const GapCase& c : {GapCase{0.25f, {0, 4}}, GapCase{0.28f, {0, 2}}}) {
    SCOPED_TRACE(c.d);
    DPEngine e;
    crt::srand(1);
    e.Setup({TimeSegment(0.0f, 0.5f, -1), TimeSegment(0.0f, 0.5f, -1)}, 1.5f, {0.0f, 0.9f},
            {{0.7f, 0.5f, 1.0f, 0.5f, 0.5f}, {0.7f - c.d, 0.5f, 1.0f, 0.5f, 0.5f}}, {}, {},
            {{-1, -1, -1, -1, -1}, {0.7f, -1, -1, -1, -1}}, {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}});
    ASSERT_EQ(e.Slack(), 2);
    std::vector<int> starts;
    e.Solve(starts);
    EXPECT_EQ(starts, c.starts);
  }
}

}  // namespace
