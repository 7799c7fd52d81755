// Preparation: the A/B split of overlapping clips, cut points and transition directions.
#include <gtest/gtest.h>

#include <algorithm>

#include "ModelTestUtil.h"
#include "timeline/Composition.h"
#include "timeline/TimeLine.h"
#include "timeline/TransParam.h"

using namespace destl;
using namespace destl::test;

namespace {

using Names_ = std::vector<std::string>;

// Checks how Composition::SplitOverlaps and Prepare spread overlapping clips over extra tracks,
// how a Track's cut points are computed and cancelled, and how they set each transition's swap
// flag. A SplitCase gives the track kinds, the clips per track and the expected names per track
// afterwards. Build makes one track per kind and fills the ones that have a clip list. TrackNames
// reads every track back with its names sorted, so only which track holds a clip matters, not the
// list order. Prepare on a TimeLine or Composition also prepares the tracks the split added.
struct SplitCase {
  const char* what;
  std::vector<TrackKind> kinds;                  // tracks of the composition
  std::vector<std::vector<SrcClip>> clips;       // clips per track
  std::vector<Names_> expected;                  // clip names per track after the split
};

Composition Build(const SplitCase& c) {
  Composition comp;
  for (size_t i = 0; i < c.kinds.size(); ++i) {
    Track& t = comp.AddNewTrack(c.kinds[i]);
    if (i < c.clips.size())
      for (const SrcClip& clip : c.clips[i]) t.AddClip(clip);
  }
  return comp;
}

std::vector<Names_> TrackNames(const Composition& comp) {
  std::vector<Names_> out;
  Track t;
  for (unsigned i = 1; comp.GetTrack(t, i); ++i) {
    Names_ n = Names(t);
    std::sort(n.begin(), n.end());
    out.push_back(n);
  }
  return out;
}

// Short names for the track kinds used in the split table.
const TrackKind V = TrackKind::Video;
const TrackKind M = TrackKind::Music;
const TrackKind C = TrackKind::ClipSound;
const TrackKind S = TrackKind::Sound;

}  // namespace

// Only overlaps above a tolerance between 0.04 and 0.05 s are split. Clips are visited by order
// value: order -1 is skipped, and of clips sharing an order only the first is visited. Tracks are
// added when two are not enough. Example, A 0-5, B 4-9, C 8-13: B overlaps A and moves to the
// second track, while C stays with A, which it does not overlap.
TEST(TimelinePrepare, SplitOverlapsTable) {
  const std::vector<SplitCase> cases = {
      {"A/B/C overlapping pairwise",
       {V, V},
       {{Clip("A", 0, 5, 0), Clip("B", 4, 9, 1), Clip("C", 8, 13, 2)}},
       {{"A", "C"}, {"B"}}},
      {"touching clips stay", {V, V}, {{Clip("A", 0, 5, 0), Clip("B", 5, 9, 1)}}, {{"A", "B"}, {}}},
      {"overlap of 0.04 s stays", {V, V}, {{Clip("A", 0, 5.04f, 0), Clip("B", 5, 9, 1)}}, {{"A", "B"}, {}}},
      {"overlap of 0.05 s splits", {V, V}, {{Clip("A", 0, 5.05f, 0), Clip("B", 5, 9, 1)}}, {{"A"}, {"B"}}},
      {"order -1 is never visited",
       {V, V},
       {{Clip("A", 0, 5, 0), Clip("X", 1, 3, -1), Clip("B", 4, 9, 1)}},
       {{"A", "X"}, {"B"}}},
      {"of equal orders only the first is visited",
       {V, V},
       {{Clip("A", 0, 5, 0), Clip("A2", 1, 3, 0), Clip("B", 4, 9, 1)}},
       {{"A", "A2"}, {"B"}}},
      {"a lone Music track gets an empty twin", {M}, {{Clip("A", 0, 5, 0), Clip("B", 6, 9, 1)}}, {{"A", "B"}, {}}},
      {"a lone ClipSound track is split onto its twin",
       {C},
       {{Clip("A", 0, 5, 0), Clip("B", 4, 9, 1)}},
       {{"A"}, {"B"}}},
      {"a lone Video track is left alone", {V}, {{Clip("A", 0, 5, 0), Clip("B", 4, 9, 1)}}, {{"A", "B"}}},
      {"a first Sound track leaves the composition alone",
       {S, S},
       {{Clip("A", 0, 5, 0), Clip("B", 4, 9, 1)}, {Clip("Z", 0, 9, 2)}},
       {{"A", "B"}, {"Z"}}},
      {"the last track's clips join the first; the middle one is untouched",
       {V, V, V},
       {{Clip("A", 0, 5, 0)}, {Clip("M", 0, 20, 7)}, {Clip("B", 4, 9, 1)}},
       {{"A"}, {"M"}, {"B"}}},
      {"two short clips under a long one share the second track",
       {V, V},
       {{Clip("L", 0, 10, 0), Clip("a", 2, 4, 1), Clip("b", 5, 7, 2)}},
       {{"L"}, {"a", "b"}}},
      {"a clip left on the first track under a long one moves on in the second pass",
       {V, V},
       {{Clip("L", 0, 10, 0), Clip("a", 2, 4, 1), Clip("b", 3.5f, 6, 2)}},
       {{"L"}, {"a"}, {"b"}}},
      {"overlaps left on both tracks are caught by the second and third passes",
       {V, V},
       {{Clip("A", 0, 5, 0), Clip("B", 4, 9, 1), Clip("C", 4.5f, 6, 2), Clip("D", 5.5f, 12, 3)}},
       {{"A"}, {"B"}, {"C"}, {"D"}}},
  };
  for (const SplitCase& c : cases) {
    Composition comp = Build(c);
    comp.SplitOverlaps();
    EXPECT_EQ(TrackNames(comp), c.expected) << c.what;
  }
}

TEST(TimelinePrepare, AfterTheSplitNoTrackHoldsAnOverlapAboveTolerance) {
  // A construction-like roll: every clip overlaps its successor by a transition of varying length
  // (0 to 1.5 s), some only touch, and every fifth clip is long enough to reach two further.
  Composition comp;
  Track& t = comp.AddNewTrack(TrackKind::Video);
  comp.AddNewTrack(TrackKind::Video);
  float start = 0;
  for (int i = 0; i < 40; ++i) {
    // Every fifth clip lasts 7 s, and the others last 3 to 3.75 s in steps of 0.25 s.
    float length = (i % 5 == 0) ? 7.0f : 3.0f + 0.25f * static_cast<float>(i % 4);
    t.AddClip(Clip(("c" + std::to_string(i)).c_str(), start, start + length, i));
    // Overlaps cycle through 0, 0.5, 1 and 1.5 s, and after a 7 s clip the next one starts only
    // 2.5 s later. Example: c0 spans 0-7 and c1 2.5-5.75, and c2 starts at 5.25, so c0 reaches
    // both.
    float overlap = 0.5f * static_cast<float>(i % 4);
    start += (i % 5 == 0) ? 2.5f : length - overlap;
  }
  comp.SplitOverlaps();
  Track out;
  size_t total = 0;
  for (unsigned i = 1; comp.GetTrack(out, i); ++i) {
    std::vector<std::pair<float, float>> spans;
    SrcClip c;
    for (unsigned k = 1; out.GetClip(c, k); ++k) spans.emplace_back(StartOf(c), StopOf(c));
    total += spans.size();
    // Spans are sorted by start and only neighbours are compared against 0.04, the largest overlap
    // the split leaves in place.
    std::sort(spans.begin(), spans.end());
    for (size_t k = 1; k < spans.size(); ++k)
      EXPECT_LE(spans[k - 1].second - spans[k].first, 0.04f) << "track " << i << " clip at " << spans[k].first;
  }
  EXPECT_EQ(total, 40u);  // nothing lost, nothing doubled
}

// The Music track's A (0-5) and B (4-9) overlap, so Prepare gives the composition a second track
// holding B, whose cut points are B's start and stop.
TEST(TimelinePrepare, PrepareAddsTracksFromTheSplitAndPreparesThemToo) {
  TimeLine tl;
  Composition comp;
  Track& t = comp.AddNewTrack(TrackKind::Music);
  t.AddClip(Clip("A", 0, 5, 0));
  t.AddClip(Clip("B", 4, 9, 1));
  tl.AddAudioComposition(comp);
  EXPECT_EQ(tl.Prepare(), 0);
  Composition prepared;
  ASSERT_TRUE(tl.GetAudioComposition(prepared, 1));
  ASSERT_EQ(prepared.GetTrackCount(), 2u);
  Track second;
  prepared.GetTrack(second, 2);
  EXPECT_EQ(Names(second), Names_{"B"});
  EXPECT_EQ(second.GetCutPoints(), (std::vector<float>{4, 9}));
}

namespace {
// Builds a FADE transition from start to stop with a given swap flag, which Prepare may overwrite.
VideoEffect Transition(float start, float stop, bool swap) {
  VideoEffect e;
  e.SetStart(start);
  e.SetStop(stop);
  e.SetSwapInputs(swap);
  TransParam fade(TransitionKinds::FADE);
  e.SetParam(&fade);
  return e;
}
}  // namespace

// Clips a 0-4 and b 4-8 give cut points 0, 4, 4 and 8, and the two at the butt joint cancel,
// leaving 0 and 8. A transition starting on a cut point gets swap false, and one ending on a cut
// point gets true. The one at 3-4 touches neither and keeps its built flag, which is why both flag
// values are run.
TEST(TimelinePrepare, CutPointsCancelAtButtJointsAndDecideTheSwapFlags) {
  for (bool builderFlag : {false, true}) {
    Track t;
    t.AddClip(Clip("a", 0, 4));
    t.AddClip(Clip("b", 4, 8));
    // Added out of order: Prepare sorts them by start.
    t.AddEffect(Transition(7, 8, builderFlag));
    t.AddEffect(Transition(3, 4, builderFlag));
    t.AddEffect(Transition(0, 1, builderFlag));
    t.Prepare();
    EXPECT_EQ(t.GetCutPoints(), (std::vector<float>{0, 8}));

    struct Expect {
      float start;
      bool swap;
    };
    const Expect expected[] = {{0, false}, {3, builderFlag}, {7, true}};
    for (unsigned i = 1; i <= 3; ++i) {
      VideoEffect e;
      ASSERT_TRUE(t.GetEffect(e, i));
      EXPECT_EQ(e.GetStart(), expected[i - 1].start);
      EXPECT_EQ(e.GetSwapInputs(), expected[i - 1].swap) << "transition at " << e.GetStart();
    }
  }
}

// The cut points are 1.0, 1.0005, 1.0009 and 3.0; the first two lie close enough to cancel, and
// 1.0009 survives though it is even nearer to 1.0005, because points cancel in pairs.
TEST(TimelinePrepare, NeighbouringCutPointsCancelInPairs) {
  Track t;
  t.AddClip(Clip("a", 1.0f, 1.0005f));
  t.AddClip(Clip("b", 1.0009f, 3.0f));
  t.Prepare();
  EXPECT_EQ(t.GetCutPoints(), (std::vector<float>{1.0009f, 3.0f}));
  bool swap = true;
  // MatchCutPoint takes a start and a stop; with no match it returns false and leaves *swap as it
  // was.
  EXPECT_FALSE(t.MatchCutPoint(0.5f, 0.998f, &swap));
  EXPECT_TRUE(swap);  // untouched without a match
  // A stop on a cut point sets swap true, and a start on one sets it false.
  EXPECT_TRUE(t.MatchCutPoint(0.5f, 1.0009f, &swap));
  EXPECT_TRUE(swap);
  EXPECT_TRUE(t.MatchCutPoint(3.0f, 4.0f, &swap));
  EXPECT_FALSE(swap);
}

TEST(TimelinePrepare, TheSecondTrackOfAnABRollLeadsOutWithSwappedInputs) {
  // As the construction lays it: the clip track, then a track with the transitions alone.
  Composition comp;
  Track& clips = comp.AddNewTrack(TrackKind::Video);
  clips.AddClip(Clip("A", 0, 5, 0));
  clips.AddClip(Clip("B", 4, 9, 1));
  clips.AddClip(Clip("C", 8, 13, 2));
  Track& transitions = comp.AddNewTrack(TrackKind::Video);
  transitions.AddEffect(Transition(4, 5, false));
  transitions.AddEffect(Transition(8, 9, false));
  // Prepare moves B onto the transitions track, so that track's two transitions are judged against
  // B's cut points 4 and 9.
  comp.Prepare();

  Track b;
  ASSERT_TRUE(comp.GetTrack(b, 2));
  EXPECT_EQ(Names(b), Names_{"B"});
  VideoEffect into, outOf;
  b.GetEffect(into, 1);
  b.GetEffect(outOf, 2);
  EXPECT_FALSE(into.GetSwapInputs());  // starts where B starts
  EXPECT_TRUE(outOf.GetSwapInputs());  // ends where B ends
}
