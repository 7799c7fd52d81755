// The node classes: 1-based getters, copies, orderings and the simple operations.
#include <gtest/gtest.h>

#include <memory>

#include "ModelTestUtil.h"
#include "timeline/Composition.h"
#include "timeline/TimeLine.h"
#include "timeline/TransParam.h"
#include "timeline/VideoEffect.h"
#include "timeline/VideoGroup.h"

using namespace destl;
using namespace destl::test;

namespace {

// Checks the timeline node classes one behaviour at a time. Getters count from 1, copy into an out
// object and leave it unchanged when the index is out of range. Clips, effects and their
// parameters are deep-copied, the clip sort is stable and runs once, and placement puts clips onto
// new tracks by first fit. Further tests cover emptiness, clearing, and the VideoGroup size cap
// and defaults. Effect builds a VideoEffect from start to stop whose parameter is a TransParam of
// the given kind, FADE unless another is passed.
VideoEffect Effect(float start, float stop, TransitionKind kind = TransitionKinds::FADE) {
  VideoEffect e;
  e.SetStart(start);
  e.SetStop(stop);
  TransParam p(kind);
  e.SetParam(&p);
  return e;
}

}  // namespace

// Index 0 and one past the end both fail; the sentinel's name, the effect's start and the track's
// kind show that the out object was not overwritten.
TEST(TimelineNodes, GettersAreOneBasedAndLeaveTheOutObjectAloneOutOfRange) {
  Track track;
  ASSERT_TRUE(track.AddClip(Clip("a", 0, 1)));
  ASSERT_TRUE(track.AddEffect(Effect(0, 1)));

  SrcClip clip = Clip("sentinel", 7, 8);
  EXPECT_FALSE(track.GetClip(clip, 0));
  EXPECT_FALSE(track.GetClip(clip, 2));
  EXPECT_EQ(NameOf(clip), "sentinel");
  EXPECT_TRUE(track.GetClip(clip, 1));
  EXPECT_EQ(NameOf(clip), "a");

  VideoEffect effect = Effect(5, 6);
  EXPECT_FALSE(track.GetEffect(effect, 2));
  EXPECT_EQ(effect.GetStart(), 5.0f);
  EXPECT_TRUE(track.GetEffect(effect, 1));
  EXPECT_EQ(effect.GetStart(), 0.0f);

  // GetTrack copies the stored track, clips included, into outTrack, replacing its Sound kind with
  // the default Video.
  Composition comp;
  comp.AddTrack(track);
  Track outTrack;
  outTrack.SetKind(TrackKind::Sound);
  EXPECT_FALSE(comp.GetTrack(outTrack, 2));
  EXPECT_EQ(outTrack.GetKind(), TrackKind::Sound);
  EXPECT_TRUE(comp.GetTrack(outTrack, 1));
  EXPECT_EQ(outTrack.GetKind(), TrackKind::Video);
  EXPECT_EQ(outTrack.GetClipCount(), 1u);

  TimeLine tl;
  tl.AddVideoComposition(comp);
  Composition outComp;
  EXPECT_FALSE(tl.GetVideoComposition(outComp, 2));
  // A TimeLine holding only a video composition has no audio composition 1, and neither failed
  // call touches outComp.
  EXPECT_FALSE(tl.GetAudioComposition(outComp, 1));
  EXPECT_EQ(outComp.GetTrackCount(), 0u);
  EXPECT_TRUE(tl.GetVideoComposition(outComp, 1));
  EXPECT_EQ(outComp.GetTrackCount(), 1u);
}

// A default-constructed clip and an empty name are both refused without growing the list; a
// non-empty name is accepted.
TEST(TimelineNodes, AddClipRefusesAClipWithoutAName) {
  Track track;
  EXPECT_FALSE(track.AddClip(SrcClip()));
  EXPECT_FALSE(track.AddClip(SrcClip("")));
  EXPECT_EQ(track.GetClipCount(), 0u);
  EXPECT_TRUE(track.AddClip(SrcClip("Color")));
  EXPECT_EQ(track.GetClipCount(), 1u);
}

TEST(TimelineNodes, SrcClipDefaultsAndNames) {
  SrcClip c;
  float t = -1;
  c.GetMediaStart(&t);
  EXPECT_EQ(t, 0.0f);
  EXPECT_EQ(c.GetOrder(), -1);
  EXPECT_EQ(c.GetUserID(), -1);
  EXPECT_EQ(c.GetRate(), 1.0f);
  EXPECT_EQ(c.GetGain(), 1.0f);
  EXPECT_EQ(c.GetKind(), ClipKind::Default);

  // SetName stores a copy of the text; the narrow constructor reads UTF-8.
  c.SetName(L"movie.avi");
  EXPECT_EQ(NameOf(c), "movie.avi");
  // The é written as U+00E9 and the same letter written as its UTF-8 bytes C3 A9 must give the
  // same wide name.
  SrcClip wide(L"x\u00e9y.wav");
  SrcClip narrow("x\xc3\xa9y.wav");
  EXPECT_EQ(Bstr::Adopt(wide.GetName()).View(), Bstr::Adopt(narrow.GetName()).View());
  // A name that is not valid UTF-8 is kept byte for byte, not dropped.
  SrcClip broken("a\xff.wav");
  // The stray 0xFF byte becomes the single wide character U+00FF.
  EXPECT_EQ(Bstr::Adopt(broken.GetName()).View(), std::wstring_view(L"a\u00ff.wav"));
}

// Sorting is by order, then by start, and clips equal in both keep their insertion order:
// first-of-equals and second-of-equals both have order 0 and start 2.
TEST(TimelineNodes, SortClipsIsStableByOrderThenStartAndRunsOnce) {
  Track track;
  track.AddClip(Clip("late", 5, 6, 1));
  track.AddClip(Clip("first-of-equals", 2, 3, 0));
  track.AddClip(Clip("early", 1, 2, 0));
  track.AddClip(Clip("second-of-equals", 2, 4, 0));
  track.SortClips();
  EXPECT_EQ(Names(track), (std::vector<std::string>{"early", "first-of-equals", "second-of-equals", "late"}));

  // The flag stays set: clips added later are not sorted again.
  track.AddClip(Clip("unsorted", 0, 1, -1));
  // Because the second call does nothing, the clip with order -1 stays last instead of sorting
  // ahead of the order-0 clips.
  track.SortClips();
  EXPECT_EQ(Names(track).back(), "unsorted");
}

// Both copies must hold their own parameter, still readable after the source is destroyed, and
// each clone keeps the dynamic type TransParam.
TEST(TimelineNodes, CopiedEffectHasItsOwnParameter) {
  auto source = std::make_unique<VideoEffect>(Effect(1, 2, TransitionKinds::IRIS));
  VideoEffect copy(*source);
  VideoEffect assigned;
  assigned = *source;
  ASSERT_NE(copy.GetParam(), nullptr);
  EXPECT_NE(copy.GetParam(), source->GetParam());
  EXPECT_NE(assigned.GetParam(), source->GetParam());
  source.reset();
  EXPECT_EQ(copy.GetParam()->GetName(), "IRIS");
  EXPECT_EQ(assigned.GetParam()->GetName(), "IRIS");
  EXPECT_NE(dynamic_cast<const TransParam*>(copy.GetParam()), nullptr);

  // No parameter stays no parameter; self-assignment changes nothing.
  VideoEffect empty;
  VideoEffect emptyCopy(empty);
  EXPECT_EQ(emptyCopy.GetParam(), nullptr);
  const EffectParam* before = copy.GetParam();
  copy = *&copy;
  EXPECT_EQ(copy.GetParam(), before);

  // SetParam stores a clone: the caller's object is not taken.
  TransParam mine(TransitionKinds::WIPE);
  VideoEffect e;
  e.SetParam(&mine);
  EXPECT_NE(e.GetParam(), &mine);
}

TEST(TimelineNodes, CopiedClipDeepCopiesItsEffects) {
  SrcClip clip = Clip("a", 0, 4);
  clip.AddEffect(Effect(0, 1));
  SrcClip copy(clip);
  VideoEffect fromOriginal, fromCopy;
  // GetEffect on a clip is 1-based like the track getters and copies the effect out.
  ASSERT_TRUE(clip.GetEffect(fromOriginal, 1));
  ASSERT_TRUE(copy.GetEffect(fromCopy, 1));
  EXPECT_EQ(fromCopy.GetStart(), 0.0f);
  // Changing the copy's list leaves the original alone.
  copy.AddEffect(Effect(2, 3));
  EXPECT_EQ(clip.GetEffectCount(), 1u);
  EXPECT_EQ(copy.GetEffectCount(), 2u);
}

// The reference returned by AddNewTrack must stay valid after 50 more tracks are added, so growing
// the track storage may not move existing tracks; a clip added through the reference is then seen
// by GetTrack.
TEST(TimelineNodes, AddNewTrackReferenceStaysValidWhileTracksAreAdded) {
  Composition comp;
  Track& first = comp.AddNewTrack(TrackKind::Music);
  for (int i = 0; i < 50; ++i) comp.AddNewTrack(TrackKind::Sound);
  first.AddClip(Clip("music", 0, 10));
  Track out;
  ASSERT_TRUE(comp.GetTrack(out, 1));
  EXPECT_EQ(out.GetKind(), TrackKind::Music);
  EXPECT_EQ(Names(out), std::vector<std::string>{"music"});
  EXPECT_EQ(comp.GetTrackCount(), 51u);
}

// First fit over the new tracks: a (0-2) opens track 2, and b (1-3) overlaps a and opens track 3.
// c (2.5-4) starts after a stops and joins track 2, and the track that existed before stays empty.
TEST(TimelineNodes, PlaceClipsUsesFirstFitOnNewTracksOnly) {
  Composition comp;
  comp.AddNewTrack(TrackKind::Sound);  // an existing track is never used
  comp.PlaceClips({Clip("a", 0, 2), Clip("b", 1, 3), Clip("c", 2.5f, 4)}, TrackKind::Sound);
  ASSERT_EQ(comp.GetTrackCount(), 3u);
  Track t;
  comp.GetTrack(t, 1);
  EXPECT_TRUE(t.IsEmpty());
  comp.GetTrack(t, 2);
  EXPECT_EQ(Names(t), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(t.GetKind(), TrackKind::Sound);
  comp.GetTrack(t, 3);
  EXPECT_EQ(Names(t), (std::vector<std::string>{"b"}));

  // A clip that starts exactly where a track's last clip stops needs another track.
  Composition touching;
  // b starts at 2.0, exactly at a's stop, so it opens track 2; c at 3.5 is past a's stop and goes
  // back to track 1.
  touching.PlaceClips({Clip("a", 0, 2), Clip("b", 2, 3), Clip("c", 3.5f, 4)}, TrackKind::Sound);
  ASSERT_EQ(touching.GetTrackCount(), 2u);
  touching.GetTrack(t, 1);
  EXPECT_EQ(Names(t), (std::vector<std::string>{"a", "c"}));
  touching.GetTrack(t, 2);
  EXPECT_EQ(Names(t), (std::vector<std::string>{"b"}));
}

// A composition holding only empty tracks counts as empty. An effect on the composition makes it
// non-empty, and a track holding only an effect survives RemoveEmptyTracks.
TEST(TimelineNodes, EmptinessAndRemovingEmptyTracks) {
  Composition comp;
  EXPECT_TRUE(comp.IsEmpty());
  comp.AddNewTrack(TrackKind::Video);
  comp.AddNewTrack(TrackKind::Video);
  EXPECT_TRUE(comp.IsEmpty());
  comp.AddEffect(Effect(0, 1));
  EXPECT_FALSE(comp.IsEmpty());

  Composition tracks;
  tracks.AddNewTrack(TrackKind::Video);
  tracks.AddNewTrack(TrackKind::Video).AddEffect(Effect(0, 1));
  tracks.AddNewTrack(TrackKind::Video);
  tracks.RemoveEmptyTracks();
  EXPECT_EQ(tracks.GetTrackCount(), 1u);

  TimeLine tl;
  EXPECT_TRUE(tl.IsVideoEmpty());
  // Adding an empty composition leaves the TimeLine's video side empty.
  tl.AddVideoComposition(Composition());
  EXPECT_TRUE(tl.IsVideoEmpty());
  tl.AddVideoComposition(comp);
  EXPECT_FALSE(tl.IsVideoEmpty());
  EXPECT_TRUE(tl.IsAudioEmpty());
}

// ClearClips drops clips only, so the remaining effect keeps the track non-empty; Clear after
// Prepare also drops the cut points that Prepare computed.
TEST(TimelineNodes, ClearAndClearClips) {
  Track t;
  t.AddClip(Clip("a", 0, 1));
  t.AddEffect(Effect(0, 1));
  t.ClearClips();
  EXPECT_EQ(t.GetClipCount(), 0u);
  EXPECT_EQ(t.GetEffectCount(), 1u);
  EXPECT_FALSE(t.IsEmpty());
  t.AddClip(Clip("a", 0, 1));
  t.Prepare();
  t.Clear();
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_TRUE(t.GetCutPoints().empty());
}

TEST(TimelineNodes, TrackCopyKeepsClipsEffectsKindAndCutPointsButNotTheScratchList) {
  Track t;
  t.SetKind(TrackKind::ClipSound);
  t.AddClip(Clip("a", 0, 5, 0));
  t.AddClip(Clip("b", 4, 9, 1));
  t.AddEffect(Effect(0, 1));
  t.Prepare();
  // NextClip removes the clip from the track's list, which is why the copies below hold only b.
  t.NextClip(true);  // collects "a" into the scratch list
  ASSERT_EQ(t.GetPendingClips().size(), 1u);

  Track copy(t);
  EXPECT_EQ(copy.GetKind(), TrackKind::ClipSound);
  EXPECT_EQ(Names(copy), std::vector<std::string>{"b"});
  EXPECT_EQ(copy.GetEffectCount(), 1u);
  EXPECT_EQ(copy.GetCutPoints(), t.GetCutPoints());
  EXPECT_TRUE(copy.GetPendingClips().empty());

  Track assigned;
  assigned.AddClip(Clip("z", 0, 1, 0));
  assigned.NextClip(true);
  ASSERT_EQ(assigned.GetPendingClips().size(), 1u);
  // Assignment replaces z's clip list with t's, yet the pending entry z collected earlier remains;
  // each entry is a pair whose second member is the clip.
  assigned = t;
  EXPECT_EQ(Names(assigned), std::vector<std::string>{"b"});
  // An assigned track keeps its own scratch list.
  ASSERT_EQ(assigned.GetPendingClips().size(), 1u);
  EXPECT_EQ(NameOf(assigned.GetPendingClips()[0].second), "z");
}

TEST(TimelineNodes, VideoGroupCapsWidthAndHeightAt1000) {
  struct Case {
    WORD in;
    WORD stored;
  };
  // Widths and heights above 1000 are stored as 1000; 1000 itself, smaller values and 0 pass
  // unchanged.
  for (Case c : {Case{1920, 1000}, Case{1000, 1000}, Case{1001, 1000}, Case{720, 720}, Case{0, 0}}) {
    VideoGroup g;
    g.SetWidth(c.in);
    g.SetHeight(c.in);
    EXPECT_EQ(g.GetWidth(), c.stored) << c.in;
    EXPECT_EQ(g.GetHeight(), c.stored) << c.in;
  }
  VideoGroup g;
  // The defaults are 320 x 240 at 24 bits and 25 fps, and the media type starts with its major
  // type only and no format block.
  EXPECT_EQ(g.GetBitRate(), 46080000);
  EXPECT_EQ(g.GetFrameRate(), 25.0);
  EXPECT_EQ(g.GetWidth(), 320);
  EXPECT_EQ(g.GetHeight(), 240);
  EXPECT_EQ(g.GetBitDepth(), 24);
  EXPECT_EQ(g.GetMediaType().majortype, MEDIATYPE_Video);
  EXPECT_EQ(g.GetMediaType().cbFormat, 0u);
  // The bit rate is computed once, from the initial frame rate.
  g.SetFrameRate(50.0);
  EXPECT_EQ(g.GetBitRate(), 46080000);
}
