// The effects a compose step places are kept inside the movie its cuts make: dropped when they lie
// wholly outside it (or their times are no numbers), cut back where they run past either end.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "construction/WorkLists.h"

namespace {

using constr::PlacedEffect;
using constr::TimeSegment;
using constr::WorkLists;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A movie of two cuts, 2 .. 5 s and 5 .. 10 s: it runs from 2 s to 10 s.
WorkLists MovieFromTwoToTen() {
  WorkLists lists;
  lists.cuts = {TimeSegment(2.0f, 3.0f, 0), TimeSegment(5.0f, 5.0f, 1)};
  return lists;
}

TEST(KeepEffectsInsideMovie, EffectsAreKeptCutBackOrDropped) {
  struct Row {
    const char* name;
    float start, end;
    bool kept;
    float keptStart, keptEnd;  // when kept
  };
  const Row rows[] = {
      {"inside", 3.0f, 4.0f, true, 3.0f, 4.0f},
      {"past the end", 9.9f, 10.1f, true, 9.9f, 10.0f},
      {"starting at the end", 10.0f, 10.2f, false, 0, 0},
      {"after the end", 12.0f, 12.2f, false, 0, 0},
      {"before the start", 1.9f, 2.1f, true, 2.0f, 2.1f},
      {"ending at the start", 1.8f, 2.0f, false, 0, 0},
      {"before it all", 0.5f, 1.0f, false, 0, 0},
      {"over the whole movie", 0.0f, 12.0f, true, 2.0f, 10.0f},
      {"no start", kNaN, 4.0f, false, 0, 0},
      {"no end", 3.0f, kNaN, false, 0, 0},
  };
  // Each row alone, and all of them in one list: the kept ones keep their order.
  WorkLists all = MovieFromTwoToTen();
  std::vector<int> keptRows;
  for (int r = 0; r < static_cast<int>(std::size(rows)); ++r) {
    const Row& row = rows[r];
    SCOPED_TRACE(row.name);
    WorkLists lists = MovieFromTwoToTen();
    lists.effects.push_back(PlacedEffect{nullptr, row.start, row.end, r});
    all.effects.push_back(PlacedEffect{nullptr, row.start, row.end, r});
    constr::KeepEffectsInsideMovie(lists);
    if (!row.kept) {
      EXPECT_TRUE(lists.effects.empty());
      continue;
    }
    keptRows.push_back(r);
    ASSERT_EQ(lists.effects.size(), 1u);
    EXPECT_EQ(lists.effects[0].start, row.keptStart);
    EXPECT_EQ(lists.effects[0].end, row.keptEnd);
    EXPECT_EQ(lists.effects[0].segment, r);
  }
  constr::KeepEffectsInsideMovie(all);
  std::vector<int> allRows;
  for (const PlacedEffect& e : all.effects) allRows.push_back(e.segment);
  EXPECT_EQ(allRows, keptRows);
}

TEST(KeepEffectsInsideMovie, WithoutCutsTheEffectsAreLeftAlone) {
  WorkLists lists;
  lists.effects = {PlacedEffect{nullptr, -1.0f, 3.0f, 0}, PlacedEffect{nullptr, kNaN, 1.0f, 1}};
  constr::KeepEffectsInsideMovie(lists);
  ASSERT_EQ(lists.effects.size(), 2u);
  EXPECT_EQ(lists.effects[0].start, -1.0f);
  EXPECT_EQ(lists.effects[0].end, 3.0f);
  EXPECT_TRUE(std::isnan(lists.effects[1].start));
}

}  // namespace
