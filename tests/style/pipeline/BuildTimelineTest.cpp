// The timeline model a construction leaves: its compositions, tracks and clips, from cut and media
// segments, transitions, effects and music sections made in the test.
#include "PipelineFixture.h"
#include "effects/MPEffectParam.h"
#include "effects/SoundFX.h"
#include "platform/registry/Registry.h"
#include "support/RegKey.h"
#include "timeline/Composition.h"
#include "timeline/TransParam.h"
#include "timeline/VideoEffect.h"

namespace style::test {
namespace {

// Visual items: 0 a clip with sync sound, 1 a picture, 2 a clip without sound.
constexpr const char* kProject = R"({
  "preferences": {"duration": 30, "seed": 1},
  "media": [
    {"type": "video", "file": "/m/a.avi", "id": 11, "duration": 20, "sync": true},
    {"type": "image", "file": "/m/p.png", "id": 12},
    {"type": "video", "file": "/m/b.avi", "id": 13, "duration": 20},
    {"type": "music", "file": "/m/s.wav", "duration": 60}
  ]})";

float MediaStart(const destl::SrcClip& c) {
  float t = 0;
  c.GetMediaStart(&t);
  return t;
}
float MediaStop(const destl::SrcClip& c) {
  float t = 0;
  c.GetMediaStop(&t);
  return t;
}
float Start(const destl::SrcClip& c) {
  float t = 0;
  c.GetStart(&t);
  return t;
}
float Stop(const destl::SrcClip& c) {
  float t = 0;
  c.GetStop(&t);
  return t;
}

std::wstring NameOf(const destl::SrcClip& c) {
  BSTR name = c.GetName();
  std::wstring text(name ? name : L"");
  SysFreeString(name);
  return text;
}

std::shared_ptr<destl::EffectParam> Fade() { return std::make_shared<destl::TransParam>(destl::TransitionKinds::FADE); }

class BuildTimelineTest : public PipelineFixture {
 protected:
  void SetUp() override {
    PipelineFixture::SetUp();
    ASSERT_EQ(itf->Initialize(), S_OK);
    Open(kProject);
    // Three cuts of 4 s; the media of clip 0 from 1 s, the picture, clip 2 from 2 s.
    cuts = {{0, 4, -1}, {4, 4, -1}, {8, 4, -1}};
    media = {{1, 4, 0}, {0, 0, 1}, {2, 4, 2}};
    media[0].itemID = 11;
    media[1].picture = true;
    media[1].itemID = 12;
    media[2].itemID = 13;
    transitions = {nullptr, nullptr};
  }

  void Build() {
    timeline = std::make_unique<destl::TimeLine>();
    ULONG flags = 0;
    GenericStyle::WorkLists lists{cuts, media, transitions, effects};
    style->BuildTimeline(host->AppInfo(), &music, &video, lists, sections, timeline.get(), &flags);
  }

  destl::Composition VideoComposition() const {
    destl::Composition c;
    EXPECT_EQ(timeline->GetVideoCompositionCount(), 1u);
    EXPECT_TRUE(timeline->GetVideoComposition(c, 1));
    return c;
  }
  destl::Composition AudioComposition(unsigned index) const {
    destl::Composition c;
    EXPECT_TRUE(timeline->GetAudioComposition(c, index));
    return c;
  }
  static destl::Track TrackOf(const destl::Composition& c, unsigned index) {
    destl::Track t;
    EXPECT_TRUE(c.GetTrack(t, index));
    return t;
  }
  static destl::SrcClip ClipOf(const destl::Track& t, unsigned index) {
    destl::SrcClip clip;
    EXPECT_TRUE(t.GetClip(clip, index));
    return clip;
  }

  static void DisableSoundEffects() {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegKey::kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, L"SoundEffectsDisable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  GenericStyle::Segments cuts, media;
  GenericStyle::Effects transitions;
  constr::PlacedEffects effects;
  GenericStyle::MusicSections sections;
  std::unique_ptr<destl::TimeLine> timeline;
};

TEST_F(BuildTimelineTest, WithoutTransitionsEveryClipIsOnOneTrack) {
  Build();
  const destl::Composition v = VideoComposition();
  ASSERT_EQ(v.GetTrackCount(), 1u);
  const destl::Track clips = TrackOf(v, 1);
  ASSERT_EQ(clips.GetClipCount(), 3u);
  EXPECT_EQ(clips.GetEffectCount(), 0u);

  // Footage: its media times on the cut's timeline times, the item's ID, the segment's order.
  const destl::SrcClip a = ClipOf(clips, 1);
  EXPECT_EQ(MediaStart(a), 1.0f);
  EXPECT_EQ(MediaStop(a), 5.0f);
  EXPECT_EQ(Start(a), 0.0f);
  EXPECT_EQ(Stop(a), 4.0f);
  EXPECT_EQ(a.GetKind(), destl::ClipKind::Media);
  EXPECT_EQ(a.GetUserID(), 11);
  EXPECT_EQ(a.GetOrder(), 0);
  EXPECT_EQ(NameOf(a), L"/m/a.avi");

  // A picture: a black colour clip over the cut, media from 0.
  const destl::SrcClip p = ClipOf(clips, 2);
  EXPECT_EQ(NameOf(p), L"Color");
  EXPECT_EQ(p.GetKind(), destl::ClipKind::Color);
  EXPECT_EQ(p.GetColor(), 0);
  EXPECT_EQ(MediaStart(p), 0.0f);
  EXPECT_EQ(MediaStop(p), 4.0f);
  EXPECT_EQ(Start(p), 4.0f);
  EXPECT_EQ(p.GetUserID(), 12);
  EXPECT_EQ(p.GetOrder(), 1);
}

TEST_F(BuildTimelineTest, ATransitionPutsTheClipsOnTheirOwnTrackAndTheTransitionsOnTheNext) {
  transitions[1] = Fade();
  Build();
  const destl::Composition v = VideoComposition();
  ASSERT_EQ(v.GetTrackCount(), 2u);
  EXPECT_EQ(TrackOf(v, 1).GetClipCount(), 3u);
  const destl::Track second = TrackOf(v, 2);
  EXPECT_EQ(second.GetClipCount(), 0u);
  ASSERT_EQ(second.GetEffectCount(), 1u);
  destl::VideoEffect tr;
  ASSERT_TRUE(second.GetEffect(tr, 1));
  // From the start of cut 2 to the stop of cut 1 (the cuts meet at 8 s here).
  EXPECT_EQ(tr.GetStart(), 8.0f);
  EXPECT_EQ(tr.GetStop(), 8.0f);
  EXPECT_FALSE(tr.GetSwapInputs());
  // A clone: the timeline does not share the selector's object.
  ASSERT_NE(tr.GetParam(), nullptr);
  EXPECT_NE(tr.GetParam(), transitions[1].get());
}

TEST_F(BuildTimelineTest, TransitionEntriesBeyondTheLastBoundaryAreNotRead) {
  // One entry more than there are boundaries, and fewer media segments than cuts: the shorter
  // lists bound the build.
  transitions = {nullptr, nullptr, Fade()};
  Build();
  EXPECT_EQ(VideoComposition().GetTrackCount(), 1u);
  media.pop_back();
  transitions = {nullptr, Fade()};
  Build();
  const destl::Composition v = VideoComposition();
  ASSERT_EQ(v.GetTrackCount(), 1u);
  EXPECT_EQ(TrackOf(v, 1).GetClipCount(), 2u);
}

TEST_F(BuildTimelineTest, EffectsGoOnTheirSegmentsClipOrOnTheWholeComposition) {
  effects = {{Fade(), 0.5f, 3.5f, 0}, {Fade(), 0, 12, -1}, {Fade(), 4, 8, 1}};
  Build();
  const destl::Composition v = VideoComposition();
  ASSERT_EQ(v.GetEffectCount(), 1u);
  destl::VideoEffect whole;
  ASSERT_TRUE(v.GetEffect(whole, 1));
  EXPECT_EQ(whole.GetStart(), 0.0f);
  EXPECT_EQ(whole.GetStop(), 12.0f);

  const destl::Track clips = TrackOf(v, 1);
  destl::VideoEffect own;
  const destl::SrcClip first = ClipOf(clips, 1);
  ASSERT_EQ(first.GetEffectCount(), 1u);
  ASSERT_TRUE(first.GetEffect(own, 1));
  EXPECT_EQ(own.GetStart(), 0.5f);
  EXPECT_EQ(own.GetStop(), 3.5f);
  EXPECT_EQ(ClipOf(clips, 2).GetEffectCount(), 1u);
  EXPECT_EQ(ClipOf(clips, 3).GetEffectCount(), 0u);
}

TEST_F(BuildTimelineTest, FootageWithSyncSoundGetsAFittedSoundCopy) {
  Build();
  // Clip sound, music, sound effects.
  ASSERT_EQ(timeline->GetAudioCompositionCount(), 3u);
  const destl::Composition sound = AudioComposition(1);
  // The preparation pairs an audio track with a twin for overlapping clips; none overlap here.
  ASSERT_EQ(sound.GetTrackCount(), 2u);
  EXPECT_EQ(TrackOf(sound, 2).GetClipCount(), 0u);
  const destl::Track track = TrackOf(sound, 1);
  EXPECT_EQ(track.GetKind(), destl::TrackKind::ClipSound);
  ASSERT_EQ(track.GetClipCount(), 1u);  // only clip 0 has sound
  const destl::SrcClip s = ClipOf(track, 1);
  EXPECT_EQ(s.GetKind(), destl::ClipKind::Sound);
  // Media 1..5 on 0..4: same length, widened by 0.1 s at the stops (the start is at 0).
  EXPECT_EQ(MediaStart(s), 1.0f);
  EXPECT_FLOAT_EQ(MediaStop(s), 5.1f);
  EXPECT_EQ(Start(s), 0.0f);
  EXPECT_FLOAT_EQ(Stop(s), 4.1f);
}

TEST_F(BuildTimelineTest, NoSoundCopiesLeaveNoEmptyTrack) {
  media[0].itemIndex = 2;  // footage of the clip without sound only
  Build();
  EXPECT_EQ(AudioComposition(1).GetTrackCount(), 0u);
}

TEST_F(BuildTimelineTest, AnItemIndexOutsideTheItemsHasNoSound) {
  media[0].itemIndex = 7;
  Build();
  EXPECT_EQ(AudioComposition(1).GetTrackCount(), 0u);
  media[0].itemIndex = -1;
  Build();
  EXPECT_EQ(AudioComposition(1).GetTrackCount(), 0u);
}

TEST_F(BuildTimelineTest, SoundEffectsDisableLeavesOutOnlyTheSoundEffectComposition) {
  DisableSoundEffects();
  Build();
  ASSERT_EQ(timeline->GetAudioCompositionCount(), 2u);
  // The clip sound is unaffected.
  EXPECT_EQ(TrackOf(AudioComposition(1), 1).GetClipCount(), 1u);
}

TEST_F(BuildTimelineTest, MusicSectionsBecomeMusicClipsFromTheirStartPoint) {
  constr::MusicSection s;
  s.start = {10, 0};
  s.fadeInStart = {10, 0};
  s.fadeInEnd = {12, 2};
  s.fadeOutStart = {40, 30};
  s.fadeOutEnd = {45, 35};
  s.end = {45, 35};
  s.gain = 0.5f;
  s.trackIndex = 0;
  s.trackID = 77;
  sections = {s};
  Build();
  const destl::Composition m = AudioComposition(2);
  ASSERT_EQ(m.GetTrackCount(), 2u);  // with the twin of the preparation
  const destl::Track track = TrackOf(m, 1);
  EXPECT_EQ(track.GetKind(), destl::TrackKind::Music);
  ASSERT_EQ(track.GetClipCount(), 1u);
  const destl::SrcClip clip = ClipOf(track, 1);
  EXPECT_EQ(clip.GetKind(), destl::ClipKind::Music);
  // The track is heard from its start point, 10 s into the file, for the 35 s it lies on the
  // timeline: media 10 .. 45.
  EXPECT_EQ(MediaStart(clip), 10.0f);
  EXPECT_EQ(MediaStop(clip), 45.0f);
  EXPECT_EQ(Start(clip), 0.0f);
  EXPECT_EQ(Stop(clip), 35.0f);
  // Fades in seconds after the clip's start: media times less the start's 10 s.
  EXPECT_EQ(clip.GetFadeInStart(), 0.0f);
  EXPECT_EQ(clip.GetFadeInEnd(), 2.0f);
  EXPECT_EQ(clip.GetFadeOutStart(), 30.0f);
  EXPECT_EQ(clip.GetFadeOutEnd(), 35.0f);
  EXPECT_EQ(clip.GetGain(), 0.5f);
  EXPECT_EQ(clip.GetOrder(), 0);
  EXPECT_EQ(clip.GetUserID(), 77);
  EXPECT_EQ(NameOf(clip), L"/m/s.wav");
}

// An effect with one sound over its whole span (no media limit, natural pitch, full gain).
std::shared_ptr<MPEffectParam> Sounding(EffectKind kind) {
  static const GUID kSomeTransform = MakeGuid("{5A20A2F4-0D9C-4B3B-8E0E-1C9A6E9E0A11}");
  auto effect = std::make_shared<MPEffectParam>(&kSomeTransform, kind);
  auto sound = std::make_shared<SoundFX>(L"/sfx/", 1.0f);
  SoundSpec spec;
  spec.file = L"whoosh.wav";
  spec.start = 0;
  spec.stop = 1;
  spec.mediaStart = 0;
  spec.mediaStop = -1;
  spec.pitch = 0;
  spec.gain = 1;
  sound->AddSounds(1, &spec);
  effect->SetSoundFX(sound);
  return effect;
}

TEST_F(BuildTimelineTest, SoundsOfTransitionsAndEffectsGoOnSoundTracksUpToTheLastCut) {
  cuts[0].stop = 4.5f;  // the first two cuts overlap by 0.5 s
  transitions[0] = Sounding(EffectKind_Transition);
  effects = {{Sounding(EffectKind_Effect), 0.5f, 3.5f, 0}, {Sounding(EffectKind_Effect), 2, 20, -1}};
  Build();
  ASSERT_EQ(timeline->GetAudioCompositionCount(), 3u);
  const destl::Composition sfx = AudioComposition(3);
  // Sorted by start: 0.5..3.5 (the clip's effect), 2..12 (the whole-production effect, cut at
  // the last cut's stop, 12 s), 4..4.5 (the transition's overlap). The second overlaps the first
  // and takes a track of its own; the third fits after the first.
  ASSERT_EQ(sfx.GetTrackCount(), 2u);
  const destl::Track first = TrackOf(sfx, 1), second = TrackOf(sfx, 2);
  EXPECT_EQ(first.GetKind(), destl::TrackKind::Sound);
  ASSERT_EQ(first.GetClipCount(), 2u);
  ASSERT_EQ(second.GetClipCount(), 1u);
  EXPECT_EQ(Start(ClipOf(first, 1)), 0.5f);
  EXPECT_EQ(Stop(ClipOf(first, 1)), 3.5f);
  EXPECT_EQ(Start(ClipOf(first, 2)), 4.0f);
  EXPECT_EQ(Stop(ClipOf(first, 2)), 4.5f);
  EXPECT_EQ(Start(ClipOf(second, 1)), 2.0f);
  EXPECT_EQ(Stop(ClipOf(second, 1)), 12.0f);
  EXPECT_EQ(NameOf(ClipOf(second, 1)), L"/sfx/whoosh.wav");
  EXPECT_EQ(ClipOf(second, 1).GetKind(), destl::ClipKind::Sound);

  // Without sound effects the same effects place no sound at all.
  DisableSoundEffects();
  Build();
  EXPECT_EQ(timeline->GetAudioCompositionCount(), 2u);
}

}  // namespace
}  // namespace style::test
