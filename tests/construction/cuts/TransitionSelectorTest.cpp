#include "construction/TransitionSelector.h"

#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FakeAnalysis.h"
#include "timeline/TransParam.h"

namespace {

using constr::TimeSegment;
using constr::TransitionSelector;
using cutstest::ItemScript;
using cutstest::MusicScript;
using cutstest::Series;
using cutstest::SliceScript;
using EffectPtr = TransitionSelector::EffectPtr;
namespace kinds = destl::TransitionKinds;

class TestSelector : public TransitionSelector {
 public:
  using TransitionSelector::GetShotRoom;
  using TransitionSelector::IsContinuousCut;
};

// Consecutive cuts of the given lengths from 0.
std::vector<TimeSegment> Cuts(const std::vector<float>& lengths) {
  std::vector<TimeSegment> cuts;
  float t = 0.0f;
  for (float l : lengths) {
    cuts.emplace_back(t, l, -1);
    t = cuts.back().stop;
  }
  return cuts;
}

TimeSegment Video(int item, float start, float length) { return TimeSegment(start, length, item); }

TimeSegment Picture(int item, float length) {
  TimeSegment s(0.0f, length, item);
  s.picture = true;
  return s;
}

EffectPtr Kind(destl::TransitionKind k) { return std::make_shared<destl::TransParam>(k); }

// One long clip with one usable range [0, 100] and no slices.
ItemScript LongClip() {
  ItemScript i;
  i.ranges = {{0.0f, 100.0f}};
  return i;
}

class Transitions : public ::testing::Test {
 protected:
  // Level 0.5 and 120 bpm throughout: one beat is 0.5 s.
  void SetData(std::vector<ItemScript> items, float tempo = 120.0f) {
    MusicScript m;
    m.duration = 1000.0f;
    m.tempos = Series::Constant(tempo);
    selector.SetData(cutstest::MakeMusic(m), cutstest::MakeVideo(std::move(items)), 0);
  }
  std::vector<EffectPtr> Assign() {
    std::vector<EffectPtr> out;
    selector.AssignTransitions(cuts, media, out);
    EXPECT_EQ(out.size(), cuts.size() - 1);
    return out;
  }
  std::string Name(const EffectPtr& e) { return e ? e->GetName() : "null"; }

  TestSelector selector;
  std::vector<TimeSegment> cuts;
  std::vector<TimeSegment> media;
};

TEST_F(Transitions, WithoutEntriesEveryBoundaryFadesOverOneBeat) {
  SetData({LongClip()});
  cuts = Cuts({2, 2, 2});
  media = {Video(0, 10, 2), Video(0, 20, 2), Video(0, 30, 2)};
  const auto out = Assign();
  ASSERT_EQ(out.size(), 2u);
  for (const EffectPtr& e : out) {
    ASSERT_TRUE(e);
    EXPECT_EQ(e->GetName(), "FADE");
    EXPECT_TRUE(e->IsTransition());
  }
  EXPECT_NE(out[0], out[1]);  // a new fade per boundary
  // 0.5 s overlaps: each cut reaches 0.25 s into the next.
  EXPECT_FLOAT_EQ(cuts[0].stop, 2.25f);
  EXPECT_FLOAT_EQ(cuts[1].start, 1.75f);
  EXPECT_FLOAT_EQ(cuts[1].stop, 4.25f);
  EXPECT_FLOAT_EQ(cuts[2].start, 3.75f);
  // The sources grow by the same amount on the overlapping side.
  EXPECT_FLOAT_EQ(media[0].start, 10.0f);
  EXPECT_FLOAT_EQ(media[0].stop, 12.25f);
  EXPECT_FLOAT_EQ(media[1].start, 19.75f);
  EXPECT_FLOAT_EQ(media[1].stop, 22.25f);
  EXPECT_FLOAT_EQ(media[2].start, 29.75f);
  EXPECT_FLOAT_EQ(media[2].stop, 32.0f);
}

TEST_F(Transitions, DurationCurveScaleAndLimits) {
  SetData({LongClip()});
  const TransitionSelector::LevelBeats curve[] = {{0.0f, 2.0f}, {1.0f, 2.0f}};
  selector.SetDurationCurve(curve, 2);
  selector.SetDurationScale(1.5f);  // 3 beats: 1.5 s
  // Boundaries: 1.5 s, then limited to 0.8 x 1 s by the short cut after it.
  cuts = Cuts({4, 4, 1});
  media = {Video(0, 10, 4), Video(0, 20, 4), Video(0, 30, 1)};
  const auto out = Assign();
  EXPECT_EQ(Name(out[0]), "FADE");
  EXPECT_FLOAT_EQ(cuts[0].stop - cuts[1].start, 1.5f);
  EXPECT_EQ(Name(out[1]), "FADE");
  EXPECT_NEAR(cuts[1].stop - cuts[2].start, 0.8f, 1e-5f);
}

TEST_F(Transitions, NeighboursMustBeLongerThanTheMinimum) {
  SetData({LongClip()}, 60.0f);  // one beat per second
  cuts = Cuts({2, 0.09f, 2});    // 0.09 beat: not above the minimum of 0.1
  media = {Video(0, 10, 2), Video(0, 20, 0.09f), Video(0, 30, 2)};
  EXPECT_EQ(Assign(), (std::vector<EffectPtr>{nullptr, nullptr}));

  selector.SetMinDuration(0.05f);
  cuts = Cuts({2, 0.09f, 2});
  media = {Video(0, 10, 2), Video(0, 20, 0.09f), Video(0, 30, 2)};
  const auto out = Assign();
  EXPECT_EQ(Name(out[0]), "FADE");
  EXPECT_EQ(Name(out[1]), "FADE");
  EXPECT_NEAR(cuts[0].stop - cuts[1].start, 0.072f, 1e-6f);
  EXPECT_NEAR(cuts[1].stop - cuts[2].start, 0.072f, 1e-6f);
}

TEST_F(Transitions, RoundRobinInRegistrationOrder) {
  SetData({LongClip()});
  const EffectPtr a = Kind(kinds::WIPE), b = Kind(kinds::IRIS), c = Kind(kinds::SLIDE);
  const EffectPtr all[] = {a, b, c};
  selector.AddTransitions(all, 3);
  cuts = Cuts({2, 2, 2, 2, 2});
  media = {Video(0, 10, 2), Video(0, 20, 2), Video(0, 30, 2), Video(0, 40, 2), Video(0, 50, 2)};
  auto out = Assign();
  EXPECT_EQ(out, (std::vector<EffectPtr>{a, b, c, a}));  // the registered objects themselves

  // Every assignment starts the rotation afresh.
  cuts = Cuts({2, 2});
  media = {Video(0, 10, 2), Video(0, 20, 2)};
  EXPECT_EQ(Assign(), (std::vector<EffectPtr>{a}));
}

TEST_F(Transitions, ABoundaryCutTooShortStillUsesItsTurn) {
  SetData({LongClip()});
  const EffectPtr a = Kind(kinds::WIPE), b = Kind(kinds::IRIS), c = Kind(kinds::SLIDE);
  const EffectPtr all[] = {a, b, c};
  selector.AddTransitions(all, 3);
  // The 0.06 s cut allows at most 0.048 s: B and C are chosen, then dropped.
  cuts = Cuts({2, 2, 0.06f, 2, 2});
  media = {Video(0, 10, 2), Video(0, 20, 2), Video(0, 30, 0.06f), Video(0, 40, 2), Video(0, 50, 2)};
  EXPECT_EQ(Assign(), (std::vector<EffectPtr>{a, nullptr, nullptr, a}));
}

TEST_F(Transitions, NamedTransitionsRotateWithinTheirName) {
  SetData({LongClip()});
  const EffectPtr a = Kind(kinds::WIPE), b = Kind(kinds::IRIS), c = Kind(kinds::WIPE);
  const EffectPtr all[] = {a, b, c};
  selector.AddTransitions(all, 3);
  const TransitionSelector::LevelName names[] = {{0.0f, "WIPE"}, {1.0f, "WIPE"}};
  selector.SetNameCurve(names, 2);
  cuts = Cuts({2, 2, 2, 2, 2});
  media = {Video(0, 10, 2), Video(0, 20, 2), Video(0, 30, 2), Video(0, 40, 2), Video(0, 50, 2)};
  // The shared index advances 1, 2, 0, 1; the two WIPE entries are taken at index modulo 2.
  EXPECT_EQ(Assign(), (std::vector<EffectPtr>{c, a, a, c}));
}

TEST_F(Transitions, ANameWithoutEntriesFades) {
  SetData({LongClip()});
  const EffectPtr a = Kind(kinds::WIPE);
  selector.AddTransition(a);
  const TransitionSelector::LevelName names[] = {{0.0f, "ZIGZAG"}, {1.0f, "ZIGZAG"}};
  selector.SetNameCurve(names, 2);
  cuts = Cuts({2, 2});
  media = {Video(0, 10, 2), Video(0, 20, 2)};
  const auto out = Assign();
  EXPECT_EQ(Name(out[0]), "FADE");
}

// ---- Plain cuts and continuous footage -----------------------------------------------------

// One clip whose two slices meet at 10 inside the shot [0, 50].
ItemScript TwoSlices(std::vector<unsigned short> before, std::vector<unsigned short> after) {
  ItemScript i;
  i.ranges = {{0.0f, 100.0f}};
  i.shotBounds = {50.0f};
  i.slices = {SliceScript{0, 10, std::move(before)}, SliceScript{10, 20, std::move(after)}};
  return i;
}

struct ContinuityCase {
  const char* name;
  std::vector<unsigned short> before, after;
  bool continuous;
};

class Continuity : public Transitions, public ::testing::WithParamInterface<ContinuityCase> {};

TEST_P(Continuity, ANullEntryCutsExceptOnContinuousFootage) {
  const ContinuityCase& c = GetParam();
  SetData({TwoSlices(c.before, c.after)});
  selector.AddTransition(nullptr);
  // The footage goes on from 7 to 9 across the cut; the slice before is compared with the next.
  cuts = Cuts({2, 2});
  media = {Video(0, 5, 2), Video(0, 7, 2)};
  EXPECT_EQ(selector.IsContinuousCut(media, 0), c.continuous);
  const auto out = Assign();
  if (c.continuous) {
    ASSERT_TRUE(out[0]);
    EXPECT_EQ(out[0]->GetName(), "FADE");
    EXPECT_NEAR(cuts[0].stop - cuts[1].start, 0.4f, 1e-5f);
  } else {
    EXPECT_FALSE(out[0]);
    EXPECT_FLOAT_EQ(cuts[0].stop, 2.0f);
    EXPECT_FLOAT_EQ(cuts[1].start, 2.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Continuity,
    ::testing::Values(ContinuityCase{"Distance499", {1000, 2000, 3000}, {1200, 1701, 3000}, true},
                      ContinuityCase{"Distance500", {1000, 2000, 3000}, {1200, 1700, 3000}, false},
                      ContinuityCase{"Same", {1000, 2000, 3000}, {1000, 2000, 3000}, true},
                      // Missing colours after the boundary count as 0.
                      ContinuityCase{"ShorterAfterClose", {1000, 2000, 300}, {1000, 2000}, true},
                      ContinuityCase{"ShorterAfterFar", {1000, 2000, 3000}, {1000}, false},
                      // Only the colours of the signature before the boundary are compared.
                      ContinuityCase{"LongerAfter", {1000}, {1000, 9000}, true}),
    [](const ::testing::TestParamInfo<ContinuityCase>& i) { return std::string(i.param.name); });

// Which slices are compared: the last one that ends at or before the earlier segment's end, and
// the first that starts after the later segment's start, unless that one lies beyond the next shot
// boundary or does not exist, when the last one ending at or before that start stands in. Neither
// is the slice the cut falls in, and the media times need not meet: footage that runs on across a
// slice can be cut plainly, while a jump back into the slice just compared fades.
// Slices A [0, 10] {0}, B [10, 20] {1000}, C [20, 30] {2000}, D [30, 40] {1500}; a shot bound at
// 30; one signature colour each, so the distance is the difference of the two counts.
struct SliceChoiceCase {
  const char* name;
  float beforeStart, beforeStop, afterStart;
  bool continuous;
};
void PrintTo(const SliceChoiceCase& c, std::ostream* os) { *os << c.name; }

class SliceChoice : public Transitions, public ::testing::WithParamInterface<SliceChoiceCase> {};

TEST_P(SliceChoice, ComparesTheSlicesAroundTheCut) {
  const SliceChoiceCase& c = GetParam();
  ItemScript i;
  i.ranges = {{0.0f, 100.0f}};
  i.shotBounds = {30.0f};
  i.slices = {SliceScript{0, 10, {0}}, SliceScript{10, 20, {1000}}, SliceScript{20, 30, {2000}},
              SliceScript{30, 40, {1500}}};
  SetData({i});
  media = {Video(0, c.beforeStart, c.beforeStop - c.beforeStart), Video(0, c.afterStart, 3)};
  EXPECT_EQ(selector.IsContinuousCut(media, 0), c.continuous);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SliceChoice,
    ::testing::Values(
        // 5..15 then 15..18: A (ends at 10 <= 15) against C (starts at 20 > 15), 2000 apart.
        SliceChoiceCase{"RunningOnAcrossASlice", 5, 15, 15, false},
        // 18..20.5 then 5..8: B (ends at 20 <= 20.5) against B (the first to start after 5).
        SliceChoiceCase{"JumpBackIntoTheSliceBefore", 18, 20.5f, 5, true},
        // 17..21 then 25..28: D starts at the shot bound 30, so B (ends at 20 <= 25) stands in: B against B.
        SliceChoiceCase{"NextSliceBeyondTheShot", 17, 21, 25, true},
        // 31..33 then 35..38: no slice starts at or after 35, so C (ends at 30 <= 35): C against C.
        SliceChoiceCase{"PastTheLastSlice", 31, 33, 35, true},
        // 17..21 then 12..15: B against C (starts at 20, inside the shot), 1000 apart.
        SliceChoiceCase{"JumpBackFromTheNextSlice", 17, 21, 12, false}),
    [](const ::testing::TestParamInfo<SliceChoiceCase>& i) { return std::string(i.param.name); });

TEST_F(Transitions, ContinuousFadesAreShared) {
  SetData({TwoSlices({1, 2, 3}, {1, 2, 3})});
  selector.AddTransition(nullptr);
  // Two boundaries of continuous footage in one clip, one boundary to another place.
  cuts = Cuts({2, 2, 2, 2});
  media = {Video(0, 5, 2), Video(0, 7, 2), Video(0, 9, 2), Video(0, 40, 2)};
  const auto out = Assign();
  ASSERT_TRUE(out[0]);
  EXPECT_EQ(out[0], out[1]);
  EXPECT_EQ(out[0]->GetName(), "FADE");
  EXPECT_TRUE(out[2]);  // the same slices again: the signatures match
}

TEST_F(Transitions, ACutNameGivesPlainCutsOrTheContinuityFade) {
  SetData({TwoSlices({1, 2, 3}, {1, 2, 3}), LongClip()});
  const EffectPtr a = Kind(kinds::WIPE);
  selector.AddTransition(a);
  const TransitionSelector::LevelName names[] = {{0.0f, "CUT"}, {1.0f, "CUT"}};
  selector.SetNameCurve(names, 2);
  cuts = Cuts({2, 2, 2});
  media = {Video(0, 5, 2), Video(0, 7, 2), Video(1, 7, 2)};
  const auto out = Assign();
  ASSERT_TRUE(out[0]);
  EXPECT_EQ(out[0]->GetName(), "FADE");
  EXPECT_NEAR(cuts[0].stop - cuts[1].start, 0.4f, 1e-5f);
  EXPECT_FALSE(out[1]);  // another item: not continuous
}

TEST_F(Transitions, PicturesAndItemsWithoutSlicesAreNeverContinuous) {
  ItemScript picture;
  picture.video = false;
  SetData({LongClip(), picture});
  selector.AddTransition(nullptr);
  cuts = Cuts({2, 2, 2});
  media = {Video(0, 5, 2), Video(0, 7, 2), Picture(1, 2)};
  EXPECT_FALSE(selector.IsContinuousCut(media, 0));
  EXPECT_FALSE(selector.IsContinuousCut(media, 1));
  EXPECT_EQ(Assign(), (std::vector<EffectPtr>{nullptr, nullptr}));
}

// ---- Lengths of 0.05 s or less ------------------------------------------------------------

struct ShortCase {
  float beats;  // at 120 bpm
  bool overlaps;
};

class ShortTransition : public Transitions, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortTransition, AtMostFiveHundredthsChangesNothing) {
  SetData({LongClip()});
  const TransitionSelector::LevelBeats curve[] = {{0.0f, GetParam().beats}, {1.0f, GetParam().beats}};
  selector.SetDurationCurve(curve, 2);
  cuts = Cuts({2, 2});
  media = {Video(0, 10, 2), Video(0, 20, 2)};
  const auto cutsBefore = cuts;
  const auto mediaBefore = media;
  const auto out = Assign();
  EXPECT_EQ(static_cast<bool>(out[0]), GetParam().overlaps);
  EXPECT_EQ(cuts[0].stop != cutsBefore[0].stop, GetParam().overlaps);
  EXPECT_EQ(media[1].start != mediaBefore[1].start, GetParam().overlaps);
  if (!GetParam().overlaps) {
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_EQ(cuts[k].start, cutsBefore[k].start);
      EXPECT_EQ(cuts[k].stop, cutsBefore[k].stop);
      EXPECT_EQ(media[k].start, mediaBefore[k].start);
      EXPECT_EQ(media[k].stop, mediaBefore[k].stop);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortTransition,
                         ::testing::Values(ShortCase{0.0f, false}, ShortCase{0.06f, false}, ShortCase{0.1f, false},
                                           ShortCase{0.12f, true}));

// ---- Source overlaps ---------------------------------------------------------------------------

TEST_F(Transitions, PicturesGetNoSourceOverlap) {
  ItemScript picture;
  picture.video = false;
  SetData({picture, picture});
  cuts = Cuts({2, 2});
  media = {Picture(0, 2), Picture(1, 2)};
  const auto out = Assign();
  ASSERT_TRUE(out[0]);
  EXPECT_FLOAT_EQ(cuts[0].stop, 2.25f);
  EXPECT_FLOAT_EQ(cuts[1].start, 1.75f);
  for (const TimeSegment& m : media) {
    EXPECT_FLOAT_EQ(m.start, 0.0f);
    EXPECT_FLOAT_EQ(m.stop, 2.0f);
  }
}

TEST_F(Transitions, OverlapsStayATenthInsideTheShot) {
  // Shots [0, 10] and [10, 20]; a 2 s transition asks each source for 1 s more.
  ItemScript clip;
  clip.ranges = {{0.0f, 30.0f}};
  clip.shotBounds = {10.0f, 20.0f};
  SetData({clip});
  const TransitionSelector::LevelBeats curve[] = {{0.0f, 4.0f}, {1.0f, 4.0f}};
  selector.SetDurationCurve(curve, 2);
  cuts = Cuts({4, 4});
  media = {Video(0, 5, 4), Video(0, 10.5f, 4)};
  const auto out = Assign();
  ASSERT_TRUE(out[0]);
  EXPECT_FLOAT_EQ(cuts[0].stop, 5.0f);
  EXPECT_FLOAT_EQ(cuts[1].start, 3.0f);
  // The first source would end at 10: it stops at 9.9 and starts earlier instead.
  EXPECT_FLOAT_EQ(media[0].start, 4.9f);
  EXPECT_FLOAT_EQ(media[0].stop, 9.9f);
  // The second would start at 9.5, in the shot before: it starts at 10.1 and ends later.
  EXPECT_FLOAT_EQ(media[1].start, 10.1f);
  EXPECT_FLOAT_EQ(media[1].stop, 15.1f);
}

TEST_F(Transitions, TheShotRoomLimitsTheLength) {
  // The second source fills its shot [10, 14] but for 0.4 s: at most 0.8 s of transition.
  ItemScript clip;
  clip.ranges = {{0.0f, 30.0f}};
  clip.shotBounds = {10.0f, 14.0f};
  SetData({clip});
  const TransitionSelector::LevelBeats curve[] = {{0.0f, 4.0f}, {1.0f, 4.0f}};
  selector.SetDurationCurve(curve, 2);
  cuts = Cuts({4, 4});
  media = {Video(0, 1, 4), Video(0, 10.2f, 3.6f)};  // ratio 0.9
  EXPECT_FLOAT_EQ(selector.GetShotRoom(media[1]), 4.0f);
  const auto out = Assign();
  ASSERT_TRUE(out[0]);
  // spare = (4 - 3.6) / 0.9; the transition is twice that.
  EXPECT_NEAR(cuts[0].stop - cuts[1].start, 2 * 0.4f / 0.9f, 1e-5f);
  EXPECT_GE(media[1].start, 10.1f - 1e-5f);
  EXPECT_LE(media[1].stop, 13.9f + 1e-5f);
}

TEST_F(Transitions, OutsideTheListedShotsThereIsNoOverlap) {
  ItemScript noRanges;  // a clip without usable ranges: no boundary at all
  ItemScript shortRange;
  shortRange.ranges = {{0.0f, 10.0f}};
  SetData({noRanges, shortRange});
  cuts = Cuts({2, 2, 2, 2});
  // Item 0 has no boundaries; in item 1 the last segment lies past the last boundary.
  media = {Video(0, 1, 2), Video(0, 5, 2), Video(1, 2, 2), Video(1, 12, 2)};
  EXPECT_FLOAT_EQ(selector.GetShotRoom(media[0]), 2.0f);
  EXPECT_FLOAT_EQ(selector.GetShotRoom(media[3]), 2.0f);
  const auto mediaBefore = media;
  const auto out = Assign();
  EXPECT_EQ(out, (std::vector<EffectPtr>{nullptr, nullptr, nullptr}));
  for (size_t k = 0; k < media.size(); ++k) {
    EXPECT_EQ(media[k].start, mediaBefore[k].start);
    EXPECT_EQ(media[k].stop, mediaBefore[k].stop);
  }
}

// ---- Errors and degenerate lists --------------------------------------------------------------

TEST_F(Transitions, ATempoNotAboveZeroIsAnAnalysisError) {
  for (float tempo : {0.0f, -120.0f}) {
    SetData({LongClip()}, tempo);
    cuts = Cuts({2, 2});
    media = {Video(0, 10, 2), Video(0, 20, 2)};
    std::vector<EffectPtr> out;
    EXPECT_THROW(selector.AssignTransitions(cuts, media, out), std::runtime_error) << tempo;
  }
}

TEST_F(Transitions, OneCutHasNoBoundary) {
  SetData({LongClip()});
  cuts = Cuts({5});
  media = {Video(0, 10, 5)};
  EXPECT_TRUE(Assign().empty());
  std::vector<EffectPtr> out;
  std::vector<TimeSegment> none;
  selector.AssignTransitions(none, none, out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
