// The "Vol" envelopes that the rendering lays over audio tracks: automatic fades of each clip
// (clip-sound tracks) and each clip's own fade points (music and sound tracks).
#include <gtest/gtest.h>

#include <ostream>

#include "ModelTestUtil.h"
#include "platform/des/DesNodes.h"
#include "platform/des/Faults.h"
#include "timeline/RenderParams.h"
#include "timeline/Track.h"

using namespace destl;
using namespace destl::test;

namespace {

// Renders a Track's volume into a DES timeline and checks the keys of the single "Vol" property on
// its audio-mixer effect against tables of expected keys. RenderVolume builds a timeline and an
// empty track node and calls Track::RenderVolume on them. VolumeKeys then reads back the one
// effect's start, stop and keys as Key values: a jump key holds its value, and an interpolating
// key ramps to it from the previous one. The tables cover automatic fades on ClipSound tracks and
// the clips' own fade points on Music and Sound tracks, and the last test checks when no effect is
// made.
struct Key {
  REFERENCE_TIME time;
  double value;
  bool interpolate;
  bool operator==(const Key&) const = default;
};

// Lets gtest print a Key when a table comparison fails, with the time in raw 100-ns units.
std::ostream& operator<<(std::ostream& os, const Key& k) {
  return os << "{" << k.time << ", " << k.value << (k.interpolate ? ", interp}" : ", jump}");
}

// Converts seconds to REFERENCE_TIME, in 100-ns units, rounding half away from zero so float
// inputs land on the expected tick: Sec(0.15) is 1500000 and Sec(-0.15) is -1500000.
constexpr REFERENCE_TIME Sec(double s) { return static_cast<REFERENCE_TIME>(s * 10000000.0 + (s >= 0 ? 0.5 : -0.5)); }

Key J(double t, double v) { return {Sec(t), v, false}; }
Key I(double t, double v) { return {Sec(t), v, true}; }

// Holds the timeline together with the track node so the node stays alive while a test inspects
// it.
struct Rendered {
  ComPtr<IAMTimeline> timeline;
  ComPtr<IAMTimelineObj> trackNode;
  // Stays E_FAIL only if the render call is never reached.
  HRESULT hr = E_FAIL;
  // Maps the COM track object to the DES node whose effects and properties the tests read.
  DesNode* Node() const { return DesNodeOf(trackNode.Get()); }
};

// Uses EXPECT rather than ASSERT, so a failed setup step still returns a Rendered; the render call
// gets default RenderParams.
Rendered RenderVolume(Track& track) {
  Rendered r;
  EXPECT_EQ(DesCreateTimeline(r.timeline.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(r.timeline->CreateEmptyNode(r.trackNode.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_TRACK), S_OK);
  ComPtr<IAMTimelineTrack> t;
  EXPECT_EQ(r.trackNode.As(&t), S_OK);
  RenderParams params;
  r.hr = track.RenderVolume(r.timeline.Get(), t.Get(), &params);
  return r;
}

// The keys of the single "Vol" property of the track's volume effect.
std::vector<Key> VolumeKeys(Track& track, REFERENCE_TIME* start = nullptr, REFERENCE_TIME* stop = nullptr) {
  Rendered r = RenderVolume(track);
  DesNode* node = r.Node();
  // On a missing node or an effect count other than one, the failure is recorded and an empty list
  // is returned, so the table comparison fails as well instead of indexing past the list.
  if (!node || node->Effects().size() != 1) {
    ADD_FAILURE() << "expected one volume effect";
    return {};
  }
  DesNode* effect = node->Effects()[0];
  EXPECT_EQ(effect->SubObject(), CLSID_AudMixer);
  // Start and stop are written only for callers that pass pointers.
  if (start) *start = effect->Start();
  if (stop) *stop = effect->Stop();
  const auto* props = effect->Properties();
  if (!props || props->size() != 1) {
    ADD_FAILURE() << "expected one property";
    return {};
  }
  EXPECT_EQ(props->at(0).name, L"Vol");
  std::vector<Key> keys;
  for (const DesValue& v : props->at(0).values) {
    // Every key value must be a double; the flag becomes true only for DEXTERF_INTERPOLATE, and
    // any other interpolation value counts as a jump.
    EXPECT_EQ(v.value.Get().vt, VT_R8);
    keys.push_back({v.time, v.value.Get().dblVal, v.interp == DEXTERF_INTERPOLATE});
  }
  return keys;
}

// Makes a Music clip whose fade points are given in the order fade-in start, fade-in end, fade-out
// start, fade-out end, followed by its gain.
SrcClip Faded(float start, float stop, float inStart, float inEnd, float outStart, float outEnd, float gain = 1.0f) {
  SrcClip c = Clip("music.wav", start, stop);
  c.SetKind(ClipKind::Music);
  c.SetFadeInStart(inStart);
  c.SetFadeInEnd(inEnd);
  c.SetFadeOutStart(outStart);
  c.SetFadeOutEnd(outEnd);
  c.SetGain(gain);
  return c;
}

}  // namespace

// Each automatic fade is a tenth of the clip, at least 0.15 s and at most 5 s, and the two fades
// meet in the middle when they would cross; every list ends with a zero key one second past the
// last clip. Example, the 1 s clip: a tenth is 0.1, raised to 0.15, so the level ramps up until
// 0.15 and falls from 0.85. At rate 2 the level is halved and the fade-out is a fifth of the clip.
TEST(TimelineEnvelope, AutomaticFadesTable) {
  struct Case {
    const char* what;
    std::vector<SrcClip> clips;
    double volume;
    std::vector<Key> keys;
  };
  SrcClip slow = Clip("a.wav", 0, 10);
  slow.SetRate(2.0f);
  const std::vector<Case> cases = {
      {"10 s clip: a tenth each way", {Clip("a.wav", 0, 10)}, 1.0,
       {J(0, 0), I(1, 1), J(9, 1), I(10, 0), J(11, 0)}},
      {"1 s clip: the 0.15 s minimum", {Clip("a.wav", 0, 1)}, 1.0,
       {J(0, 0), I(0.15, 1), J(0.85, 1), I(1, 0), J(2, 0)}},
      {"0.2 s clip: the fades meet in the middle", {Clip("a.wav", 0, 0.2f)}, 1.0,
       {J(0, 0), I(0.1, 1), I(0.2, 0), J(1.2, 0)}},
      {"100 s clip: at most 5 s", {Clip("a.wav", 0, 100)}, 1.0,
       {J(0, 0), I(5, 1), J(95, 1), I(100, 0), J(101, 0)}},
      {"rate 2: half the level, a fade-out of a fifth", {slow}, 1.0,
       {J(0, 0), I(1, 0.5), J(8, 0.5), I(10, 0), J(11, 0)}},
      {"a gap stays silent; times are relative to the first clip", {Clip("a.wav", 3, 5), Clip("b.wav", 8, 10)}, 0.5,
       {J(0, 0), I(0.2, 0.5), J(1.8, 0.5), I(2, 0), J(5, 0), I(5.2, 0.5), J(6.8, 0.5), I(7, 0), J(8, 0)}},
      {"an overlapping clip starts where the previous one ended", {Clip("a.wav", 0, 4), Clip("b.wav", 3, 6)}, 1.0,
       {J(0, 0), I(0.4, 1), J(3.6, 1), I(4, 0), I(4.2, 1), J(5.8, 1), I(6, 0), J(7, 0)}},
  };
  // Each case builds a fresh ClipSound track at the case's volume.
  for (const Case& c : cases) {
    Track t;
    t.SetKind(TrackKind::ClipSound);
    t.SetVolume(c.volume);
    for (const SrcClip& clip : c.clips) t.AddClip(clip);
    REFERENCE_TIME start = -1, stop = -1;
    EXPECT_EQ(VolumeKeys(t, &start, &stop), c.keys) << c.what;
    // The effect spans the track from the first clip's start to the last clip's stop, while key
    // times are relative to that start: in the gap case, the clip at 8 s gets its first key at 5.
    float a = StartOf(c.clips.front()), b = StopOf(c.clips.back());
    EXPECT_EQ(start, Sec(a)) << c.what;
    EXPECT_EQ(stop, Sec(b)) << c.what;
  }
}

// The keys follow the clip's fade points: a jump to 0 at the fade-in start, a ramp to the level at
// its end, a hold until the fade-out start and a ramp to 0 at its end, closed by a zero key a
// second past the span. A clip without a fade-in begins at the level. A gain of 0 or all-zero fade
// points leave only the two zero keys, and fade points beyond the clip are clamped to its stop.
TEST(TimelineEnvelope, FadePointsTable) {
  struct Case {
    const char* what;
    TrackKind kind;
    std::vector<SrcClip> clips;
    std::vector<Key> keys;
  };
  // Gain 0.5 at rate 2, so the expected level is 0.25.
  SrcClip slowHalf = Faded(0, 10, 0, 2, 8, 10, 0.5f);
  slowHalf.SetRate(2.0f);
  const std::vector<Case> cases = {
      {"fade points 0, 2, 8, 10; final key a second past the span", TrackKind::Music,
       {Faded(0, 10, 0, 2, 8, 10)}, {J(0, 0), I(2, 1), J(8, 1), I(10, 0), J(11, 0)}},
      {"the same on a Sound track", TrackKind::Sound, {Faded(0, 10, 0, 2, 8, 10)},
       {J(0, 0), I(2, 1), J(8, 1), I(10, 0), J(11, 0)}},
      {"gain 0: no keys, a constant 0 begun at 0", TrackKind::Music, {Faded(0, 10, 0, 2, 8, 10, 0.0f)},
       {J(0, 0), J(11, 0)}},
      {"all fade points 0: silent", TrackKind::Music, {Faded(0, 10, 0, 0, 0, 0)}, {J(0, 0), J(11, 0)}},
      {"gain and rate scale the level", TrackKind::Music, {slowHalf},
       {J(0, 0), I(2, 0.25), J(8, 0.25), I(10, 0), J(11, 0)}},
      {"no fade-in: begun at the level", TrackKind::Music, {Faded(0, 10, 0, 0, 8, 10)},
       {J(0, 1), J(8, 1), I(10, 0), J(11, 0)}},
      {"fade points past the clip are clamped to it", TrackKind::Music, {Faded(0, 10, 0, 2, 11, 12)},
       {J(0, 0), I(2, 1), J(10, 0), J(11, 0)}},
      {"a gap between two sections", TrackKind::Music,
       {Faded(0, 10, 0, 1, 9, 10), Faded(15, 25, 0, 1, 9, 10)},
       {J(0, 0), I(1, 1), J(9, 1), I(10, 0), J(15, 0), I(16, 1), J(24, 1), I(25, 0), J(26, 0)}},
  };
  for (const Case& c : cases) {
    Track t;
    t.SetKind(c.kind);
    for (const SrcClip& clip : c.clips) t.AddClip(clip);
    EXPECT_EQ(VolumeKeys(t), c.keys) << c.what;
  }
}

// An audio track without clips gets no volume effect at all.
TEST(TimelineEnvelope, OnlyAudioTracksWithClipsGetAVolumeEffect) {
  Track empty;
  empty.SetKind(TrackKind::Music);
  Rendered r = RenderVolume(empty);
  EXPECT_TRUE(r.Node()->Effects().empty());

  // A failing effect node leaves the track without one and without an envelope.
  Track t;
  t.SetKind(TrackKind::ClipSound);
  t.AddClip(Clip("a.wav", 0, 10));
  // The fault is armed only around this one render and cleared straight after, so later tests'
  // node creations are not affected; the render must pass the injected HRESULT back.
  DesInjectFault("IAMTimeline::CreateEmptyNode", 2, E_OUTOFMEMORY);
  Rendered failed = RenderVolume(t);
  DesClearFaults();
  EXPECT_EQ(failed.hr, E_OUTOFMEMORY);
  // The failed effect is not attached to the track node.
  EXPECT_TRUE(failed.Node()->Effects().empty());
}
