/*
 * Checks how PhotoCutPointSelector turns clip durations, clip speeds, a beat pattern and a tempo
 * into segment lengths, and the two helpers it draws on. Each test builds lists of (duration,
 * speed) clips, a per-source flag vector handed over by address, and flat level curves, then calls
 * SegmentDuration with a level, a segment index and a tempo. The expected seconds are traced from
 * the formula in each case. The shared random state is seeded first and compared afterwards, which
 * shows when a call draws a clip and when it reuses one already recorded. WeightedIndexSelector's
 * halving weights and LoopingIndexSequence's wrap-around are checked on their own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "photo/LoopingIndexSequence.h"
#include "photo/PhotoCutPointSelector.h"
#include "photo/WeightedIndexSelector.h"
#include "platform/crt/Crt.h"

namespace style {
namespace {

// Each pair becomes one entry with a null first field, then the duration and the speed. An empty
// initializer still gives a non-null, empty list, which differs from passing nullptr.
std::shared_ptr<PhotoZebList> Clips(std::initializer_list<std::pair<float, float>> durationSpeed) {
  auto list = std::make_shared<PhotoZebList>();
  for (const auto& [d, s] : durationSpeed) list->push_back(PhotoZeb{nullptr, d, s});
  return list;
}

// flags is declared before selector, so it is built before the selector and destroyed after it.
// The address handed to the constructor therefore stays valid for the selector's whole life.
struct Fixture {
  std::vector<char> flags;
  std::unique_ptr<PhotoCutPointSelector> selector;
  // sources sets the number of zeroed flags. Passing 0 gives an empty vector, which is the "no
  // visual source" case.
  Fixture(std::shared_ptr<PhotoZebList> portrait, std::shared_ptr<PhotoZebList> landscape, std::size_t sources = 3)
      : flags(sources, 0) {
    selector = std::make_unique<PhotoCutPointSelector>(std::move(portrait), std::move(landscape), &flags);
  }
};

// Both ends of the curve carry the same factor, so the levels used here (0.3 and 0.5) read q.
void SetQ(PhotoCutPointSelector& s, float q) {
  const constr::CutPointSelector::LevelFactor flat[] = {{0.0f, q}, {1.0f, q}};
  s.SetClipSpeedCurve(flat, 2);
}

struct DurationCase {
  const char* what;
  float duration, speed, q, tempo;
  float expected;  // duration x 120 / (m x tempo), m worked out in the comment
};

// Each case traces m from the landscape clip's speed and q. At speed 0.99 or more, m = q / speed;
// below that, m = max(q, 1 / speed). For example, speed 0.5 and q 1.5 give m = max(1.5, 2) = 2, so
// 4 × 120 / (2 × 120) = 2 s. At 60 bpm with m 1, 4 × 120 / 60 = 8 s.
TEST(PhotoCutPointSelector, SegmentLengthFromTheLandscapeClip) {
  const DurationCase cases[] = {
      {"speed 1, q 1, 120 bpm: m = 1", 4.0f, 1.0f, 1.0f, 120.0f, 4.0f},
      {"speed 1, q 1, 60 bpm: twice as long", 4.0f, 1.0f, 1.0f, 60.0f, 8.0f},
      {"speed 0.5, q 1.5: m = max(1.5, 1/0.5) = 2", 4.0f, 0.5f, 1.5f, 120.0f, 2.0f},
      {"speed 0.5, q 3: m = max(3, 2) = 3", 4.0f, 0.5f, 3.0f, 120.0f, 4.0f / 3.0f},
      {"speed 2, q 1.5: m = 1.5 / 2 = 0.75", 4.0f, 2.0f, 1.5f, 120.0f, 4.0f / 0.75f},
      // The threshold is 0.99 itself: m = 1.5 / 0.99, so 4 x 0.99 / 1.5 = 2.64 ...
      {"speed 0.99, q 1.5: m = 1.5 / 0.99", 4.0f, 0.99f, 1.5f, 120.0f, 2.64f},
      // ... and 0.9 lies below it: m = max(1.5, 1 / 0.9) = 1.5, not 1.5 / 0.9.
      {"speed 0.9, q 1.5: m = max(1.5, 1.11) = 1.5", 4.0f, 0.9f, 1.5f, 120.0f, 4.0f / 1.5f},
  };
  for (const auto& c : cases) {
    // The portrait list is the same one-clip list in every case, so only the landscape clip's
    // duration and speed can change the result.
    Fixture f(Clips({{5.0f, 1.0f}}), Clips({{c.duration, c.speed}}));
    SetQ(*f.selector, c.q);
    EXPECT_FLOAT_EQ(f.selector->SegmentDuration(0.5f, 0, c.tempo), c.expected) << c.what;
  }
}

// With clip durations off, the pattern gives the base length in beats: beats × clip speed × 60 /
// tempo. That base then goes through the same division by m and tempo as a clip duration would.
TEST(PhotoCutPointSelector, PatternLengthScaledByTheClipSpeedWhenClipDurationsAreOff) {
  Fixture f(Clips({{5.0f, 1.0f}}), Clips({{3.0f, 1.0f}}));
  f.selector->useClipDurations = false;
  // Segment indices 0, 1 and 2 read 4, 4 and 8 beats.
  const float pattern[] = {4, 4, 8, 4};
  f.selector->SetPattern(pattern, 4);
  const constr::CutPointSelector::LevelFactor one[] = {{0.0f, 1.0f}, {1.0f, 1.0f}};
  f.selector->SetDurationCurve(one, 2);
  SetQ(*f.selector, 0.25f);
  // base = 4 beats x 1 x 60 / 120 = 2 s; m = 0.25 / 1; 2 x 120 / (0.25 x 120) = 8 s.
  EXPECT_FLOAT_EQ(f.selector->SegmentDuration(0.5f, 0, 120.0f), 8.0f);
  // The recorded duration is the pattern length, not the clip's.
  EXPECT_FLOAT_EQ(f.selector->ChosenLandscapeDurations().at(0), 2.0f);
  // Position 2 of the pattern is 8 beats: base 4 s, segment 16 s.
  EXPECT_FLOAT_EQ(f.selector->SegmentDuration(0.5f, 1, 120.0f), 8.0f);
  // Index 2 reads 8 beats, so the base is 8 × 60 / 120 = 4 s and the segment is 4 × 120 / (0.25 ×
  // 120) = 16 s.
  EXPECT_FLOAT_EQ(f.selector->SegmentDuration(0.5f, 2, 120.0f), 16.0f);
}

// When there is nothing to choose from, the length is 120 / (q × tempo), whatever the level.
TEST(PhotoCutPointSelector, WithoutAClipToChooseSegmentsAreTwoBeatsOverTheClipSpeed) {
  struct Case {
    const char* what;
    std::shared_ptr<PhotoZebList> portrait, landscape;
    std::size_t sources;
  };
  const Case cases[] = {
      {"no visual source", Clips({{4, 1}}), Clips({{4, 1}}), 0},
      {"no portrait clip", Clips({}), Clips({{4, 1}}), 3},
      {"no landscape clip", Clips({{4, 1}}), Clips({}), 3},
      {"no clip list at all", nullptr, nullptr, 3},
  };
  for (const auto& c : cases) {
    Fixture f(c.portrait, c.landscape, c.sources);
    SetQ(*f.selector, 2.0f);
    // Seeding and then taking a snapshot of the generator lets the later comparison prove that no
    // random number was consumed.
    crt::srand(7);
    const auto state = crt::RandState();
    // 120 / (2 x 120) = 0.5 s
    EXPECT_FLOAT_EQ(f.selector->SegmentDuration(0.3f, 0, 120.0f), 0.5f) << c.what;
    EXPECT_TRUE(f.selector->ChosenLandscapeIndices().empty()) << c.what;
    EXPECT_TRUE(f.selector->ChosenPortraitIndices().empty()) << c.what;
    EXPECT_EQ(crt::RandState(), state) << c.what << ": nothing is drawn";
  }
}

// Segment index 0 draws one portrait and one landscape index and keeps them. Asking for index 0
// again returns the same length from what was kept and leaves the generator untouched.
TEST(PhotoCutPointSelector, FirstRequestRecordsOneChoicePerListARepeatRecordsNothing) {
  Fixture f(Clips({{5, 1}, {6, 1}}), Clips({{4, 1}, {4, 1}, {4, 1}}));
  crt::srand(11);
  const float first = f.selector->SegmentDuration(0.5f, 0, 120.0f);
  EXPECT_EQ(f.selector->ChosenPortraitIndices().size(), 1u);
  EXPECT_EQ(f.selector->ChosenLandscapeIndices().size(), 1u);
  const auto state = crt::RandState();
  EXPECT_FLOAT_EQ(f.selector->SegmentDuration(0.5f, 0, 120.0f), first);
  EXPECT_EQ(f.selector->ChosenPortraitIndices().size(), 1u);
  EXPECT_EQ(f.selector->ChosenLandscapeIndices().size(), 1u);
  EXPECT_EQ(crt::RandState(), state) << "a repeated request draws nothing";
  // The next index records the second choice of each list.
  f.selector->SegmentDuration(0.5f, 1, 120.0f);
  EXPECT_EQ(f.selector->ChosenPortraitIndices().size(), 2u);
  EXPECT_EQ(f.selector->ChosenLandscapeDurations().size(), 2u);
}

// AverageSegmentDuration must leave the recorded choices and the picker weights as they were. Here
// a real draw has already halved one landscape weight, yet the weights afterwards are back at 256.
TEST(PhotoCutPointSelector, AverageChangesNoListAndNoWeight) {
  Fixture f(Clips({{5, 1}}), Clips({{4, 1}, {2, 1}}));
  crt::srand(3);
  f.selector->SegmentDuration(0.5f, 0, 120.0f);
  const auto portrait = f.selector->ChosenPortraitIndices();
  const auto landscape = f.selector->ChosenLandscapeIndices();
  const float average = f.selector->AverageSegmentDuration();
  // The bound of 0.5 s matches the two-beat fallback at 120 bpm. With q 1 that is 120 / 120 × 0.5.
  EXPECT_GE(average, 0.5f);
  EXPECT_EQ(f.selector->ChosenPortraitIndices(), portrait);
  EXPECT_EQ(f.selector->ChosenLandscapeIndices(), landscape);
  // The pickers are restored to their initial weights, 256 each.
  EXPECT_EQ(f.selector->LandscapePicker().CurrentWeights(), (std::vector<int>{256, 256}));
  EXPECT_EQ(f.selector->PatternLength(), 3);
}

// With no clips there is no pattern, and the average falls back to 0.5 s.
TEST(PhotoCutPointSelector, EmptyListsAverageHalfASecond) {
  Fixture f(Clips({}), Clips({}));
  EXPECT_EQ(f.selector->PatternLength(), 0);
  EXPECT_FLOAT_EQ(f.selector->AverageSegmentDuration(), 0.5f);
}

// Each weight halves with integer division: 256, 128, 64, 32, 16, 8, 4, 2, 1, 0. That is nine
// draws per index, and 3 × 9 = 27.
TEST(WeightedIndexSelector, EachWeightHalvesNineTimesThenAllAreRestored) {
  WeightedIndexSelector picker;
  picker.Init(3, 256);
  crt::srand(5);
  // Every draw halves one weight that is not yet 0: 256 -> 128 -> ... -> 1 -> 0 is nine draws,
  // so 27 draws bring all three to 0 whatever the generator gives.
  int drawn[3] = {0, 0, 0};
  for (int k = 0; k < 27; ++k) ++drawn[picker.Pick()];
  EXPECT_EQ(picker.CurrentWeights(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(drawn[0], 9);
  EXPECT_EQ(drawn[1], 9);
  EXPECT_EQ(drawn[2], 9);
  // The next draw restores all weights first, then halves the one it draws.
  const int i = picker.Pick();
  std::vector<int> expected{256, 256, 256};
  expected[static_cast<std::size_t>(i)] = 128;
  EXPECT_EQ(picker.CurrentWeights(), expected);
}

TEST(WeightedIndexSelector, WithoutWeightTheDrawIsRandModuloN) {
  WeightedIndexSelector picker;
  // A starting weight of 0 means there are no weights to go by, so the draw is the generator's
  // value modulo the count.
  picker.Init(3, 0);
  crt::srand(1);
  // First draw after srand(1): x = 1 x 214013 + 2531011 = 2745024; (x >> 16) & 0x7FFF = 41;
  // 41 % 3 = 2.
  EXPECT_EQ(picker.Pick(), 2);
}

// Indices below end come back unchanged. From end on, they cycle through first to end − 1 with
// period end − first. With first 2 and end 5, the period is 3: 5 maps to 2 + (5 − 2) % 3 = 2 and 6
// maps to 3.
TEST(LoopingIndexSequence, MapsBeyondTheFirstIndexRoundTheRange) {
  struct Case {
    int first, end, index, expected;
  };
  // Index 1 lies below first, and it is still returned as is.
  const Case cases[] = {{0, 5, 7, 2}, {0, 5, 0, 0}, {2, 5, 1, 1}, {2, 5, 5, 2}, {2, 5, 6, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(LoopingIndexSequence(c.first, c.end).Map(c.index), c.expected)
        << c.first << ".." << c.end << " at " << c.index;
  }
}

}  // namespace
}  // namespace style
