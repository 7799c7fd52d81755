// Sound effects: sounds kept as shares of an effect's span become sound clips over the span the
// effect was placed on; and the two conversions of the readers.
#include <gtest/gtest.h>

#include <cmath>

#include "effects/SoundFX.h"

namespace {

struct Clip {
  std::wstring name;
  float mediaStart, mediaStop, start, stop, fadeInStart, fadeInEnd, fadeOutStart, fadeOutEnd, gain;
  destl::ClipKind kind;
};

Clip Read(const destl::SrcClip& c) {
  Clip r{};
  Bstr name = Bstr::Adopt(c.GetName());
  r.name = name.Str();
  c.GetMediaStart(&r.mediaStart);
  c.GetMediaStop(&r.mediaStop);
  c.GetStart(&r.start);
  c.GetStop(&r.stop);
  r.fadeInStart = c.GetFadeInStart();
  r.fadeInEnd = c.GetFadeInEnd();
  r.fadeOutStart = c.GetFadeOutStart();
  r.fadeOutEnd = c.GetFadeOutEnd();
  r.gain = c.GetGain();
  r.kind = c.GetKind();
  return r;
}

SoundSpec Spec(float start, float stop, float mediaStart, float mediaStop, float pitch = 0.0f, float fadeIn = 0.0f,
               float fadeOut = 0.0f) {
  SoundSpec s;
  s.file = L"boom.wav";
  s.start = start;
  s.stop = stop;
  s.mediaStart = mediaStart;
  s.mediaStop = mediaStop;
  s.pitch = pitch;
  s.fadeIn = fadeIn;
  s.fadeOut = fadeOut;
  s.gain = 0.5f;
  return s;
}

TEST(SoundFXClips, OneClipPerSoundOverTheSpan) {
  const struct {
    const char* what;
    SoundSpec spec;
    float limit;
    float start, stop, mediaStart, mediaStop;
  } cases[] = {
      // Span 10..18 (8 s): 10 + 8 x 0.25 = 12, 10 + 8 x 0.75 = 16; unknown media stop: the media
      // runs 0 .. 0 + 2^0 x 4 = 4.
      {"shares of the span", Spec(0.25f, 0.75f, 0.0f, -1.0f), 100.0f, 12.0f, 16.0f, 0.0f, 4.0f},
      // Media 1..3 lasts 2 s, so 12..16 is cut to 12..14; media 1 .. 1 + 2 = 3.
      {"no longer than its media", Spec(0.25f, 0.75f, 1.0f, 3.0f), 100.0f, 12.0f, 14.0f, 1.0f, 3.0f},
      // Stop before start: the media length decides, 12 .. 12 + 1.5.
      {"stop before start", Spec(0.25f, 0.0f, 0.0f, 1.5f), 100.0f, 12.0f, 13.5f, 0.0f, 1.5f},
      // The limit cuts 12..16 to 12..13; media 0 .. 0 + 1.
      {"cut at the limit", Spec(0.25f, 0.75f, 0.0f, -1.0f), 13.0f, 12.0f, 13.0f, 0.0f, 1.0f},
      // Pitch 1 on a 2-second clip (12..14) reads 2^1 x 2 = 4 s of media; pitch -1 reads 1 s.
      {"pitch up", Spec(0.25f, 0.5f, 1.0f, -1.0f, 1.0f), 100.0f, 12.0f, 14.0f, 1.0f, 5.0f},
      {"pitch down", Spec(0.25f, 0.5f, 1.0f, -1.0f, -1.0f), 100.0f, 12.0f, 14.0f, 1.0f, 2.0f},
  };
  for (const auto& c : cases) {
    SoundFX fx(L"/sounds/", 1.0f);
    fx.AddSounds(1, &c.spec);
    std::vector<destl::SrcClip> clips;
    fx.AddClips(clips, 10.0f, 18.0f, c.limit);
    ASSERT_EQ(clips.size(), 1u) << c.what;
    Clip r = Read(clips[0]);
    EXPECT_FLOAT_EQ(r.start, c.start) << c.what;
    EXPECT_FLOAT_EQ(r.stop, c.stop) << c.what;
    EXPECT_FLOAT_EQ(r.mediaStart, c.mediaStart) << c.what;
    EXPECT_FLOAT_EQ(r.mediaStop, c.mediaStop) << c.what;
    EXPECT_EQ(r.name, L"/sounds/boom.wav") << c.what;
    EXPECT_EQ(r.kind, destl::ClipKind::Sound) << c.what;
    EXPECT_FLOAT_EQ(r.gain, 0.5f) << c.what;
  }
}

TEST(SoundFXClips, FadesAreSharesOfTheSpanShrunkToFitTheClip) {
  SoundFX fx(L"/s/", 1.0f);
  // Fades of 0.5 and 0.5 of an 8-second span are 4 s each; the clip (12..14) lasts 2 s, so both
  // are multiplied by 2 / (4 + 4): 1 and 1.
  const SoundSpec tight = Spec(0.25f, 0.5f, 0.0f, -1.0f, 0.0f, 0.5f, 0.5f);
  // Fades of 0.0625 and 0.125 (0.5 s and 1 s) fit a 4-second clip (12..16) as they are.
  const SoundSpec loose = Spec(0.25f, 0.75f, 0.0f, -1.0f, 0.0f, 0.0625f, 0.125f);
  // Fades of 0.1875 and 0.1875 (1.5 s each) on the 2-second clip: neither alone is too long, the
  // two together are, so both are multiplied by 2 / 3: 1 and 1.
  const SoundSpec together = Spec(0.25f, 0.5f, 0.0f, -1.0f, 0.0f, 0.1875f, 0.1875f);
  const SoundSpec all[] = {tight, loose, together};
  fx.AddSounds(3, all);
  std::vector<destl::SrcClip> clips;
  fx.AddClips(clips, 10.0f, 18.0f, 100.0f);
  ASSERT_EQ(clips.size(), 3u);
  Clip a = Read(clips[0]);
  EXPECT_FLOAT_EQ(a.fadeInStart, 0.0f);
  EXPECT_FLOAT_EQ(a.fadeInEnd, 1.0f);
  EXPECT_FLOAT_EQ(a.fadeOutStart, 1.0f);  // 2 - 1
  EXPECT_FLOAT_EQ(a.fadeOutEnd, 2.0f);
  Clip b = Read(clips[1]);
  EXPECT_FLOAT_EQ(b.fadeInEnd, 0.5f);
  EXPECT_FLOAT_EQ(b.fadeOutStart, 3.0f);  // 4 - 1
  EXPECT_FLOAT_EQ(b.fadeOutEnd, 4.0f);
  Clip c = Read(clips[2]);
  EXPECT_FLOAT_EQ(c.fadeInEnd, 1.0f);
  EXPECT_FLOAT_EQ(c.fadeOutStart, 1.0f);  // 2 - 1
}

TEST(SoundFXClips, ASoundWithoutLengthBeforeTheLimitIsDropped) {
  const SoundSpec sounds[] = {
      Spec(0.5f, 0.75f, 0.0f, -1.0f),  // starts at 14
      Spec(0.25f, 0.75f, 0.0f, -1.0f), // starts at 12
      Spec(0.0f, 0.5f, 2.0f, 2.0f),    // a media piece of no length: 10..10
      // Stop equal to start is no stop before start: 12..12, not the 1.5 s of its media.
      Spec(0.25f, 0.25f, 0.0f, 1.5f),
  };
  SoundFX fx(L"/s/", 1.0f);
  fx.AddSounds(4, sounds);
  for (float limit : {14.0f, 13.9f}) {
    // A limit at or before 14 would give the first sound a clip of no or negative length.
    std::vector<destl::SrcClip> clips;
    fx.AddClips(clips, 10.0f, 18.0f, limit);
    ASSERT_EQ(clips.size(), 1u) << limit;
    EXPECT_FLOAT_EQ(Read(clips[0]).start, 12.0f) << limit;
    EXPECT_FLOAT_EQ(Read(clips[0]).stop, limit) << limit;
  }
}

TEST(SoundFXClips, ASoundWhoseTimesNoTimelineHoldsIsDropped) {
  // Over the span 10..18 (8 s): a timeline holds at most about 9.2e11 s either side of 0.
  const SoundSpec sounds[] = {
      Spec(-2e11f, 0.5f, 0.0f, -1.0f),        // starts at 10 - 1.6e12: dropped
      Spec(0.0f, 1.0f, 1e30f, -1.0f),         // its media starts at 1e30: dropped
      Spec(0.0f, 1.0f, 0.0f, -1.0f, 200.0f),  // 8 s at 2^200 times the speed: dropped
      Spec(0.0f, 1.0f, 0.0f, -1.0f, 30.0f),   // 8 s at 2^30 times: media 0..8.6e9, kept
      Spec(0.25f, 0.5f, 0.0f, -1.0f),         // 12..14, kept
  };
  SoundFX fx(L"/s/", 1.0f);
  fx.AddSounds(5, sounds);
  std::vector<destl::SrcClip> clips;
  fx.AddClips(clips, 10.0f, 18.0f, 100.0f);
  ASSERT_EQ(clips.size(), 2u);
  const Clip fast = Read(clips[0]);
  EXPECT_FLOAT_EQ(fast.start, 10.0f);
  EXPECT_FLOAT_EQ(fast.stop, 18.0f);
  EXPECT_FLOAT_EQ(fast.mediaStop, 8.0f * 1073741824.0f);
  EXPECT_FLOAT_EQ(Read(clips[1]).start, 12.0f);
  EXPECT_FLOAT_EQ(Read(clips[1]).stop, 14.0f);
}

TEST(SoundFXSounds, TimesAreDividedByTheTimeScale) {
  // A time scale of 4: start 1, stop 3, fades 0.5 become 0.25, 0.75 and 0.125; media times,
  // pitch and gain are kept.
  SoundFX fx(L"/s/", 4.0f);
  EXPECT_FLOAT_EQ(fx.GetScale(), 0.25f);
  SoundSpec s = Spec(1.0f, 3.0f, 1.0f, 2.0f, 1.0f, 0.5f, 0.5f);
  fx.AddSounds(1, &s);
  fx.AddSounds(0, &s);
  fx.AddSounds(-1, &s);
  ASSERT_EQ(fx.GetSounds().size(), 1u);
  const SoundFX::Entry& e = fx.GetSounds()[0];
  EXPECT_EQ(e.file, L"boom.wav");
  EXPECT_FLOAT_EQ(e.start, 0.25f);
  EXPECT_FLOAT_EQ(e.stop, 0.75f);
  EXPECT_FLOAT_EQ(e.fadeIn, 0.125f);
  EXPECT_FLOAT_EQ(e.fadeOut, 0.125f);
  EXPECT_FLOAT_EQ(e.mediaStart, 1.0f);
  EXPECT_FLOAT_EQ(e.mediaStop, 2.0f);
  EXPECT_FLOAT_EQ(e.pitch, 1.0f);
  EXPECT_FLOAT_EQ(e.gain, 0.5f);

  std::vector<destl::SrcClip> clips;
  fx.AddClips(clips, 10.0f, 18.0f, 100.0f);
  ASSERT_EQ(clips.size(), 1u);
  EXPECT_FLOAT_EQ(Read(clips[0]).start, 12.0f);
  // Media 1..2 lasts 1 s: 12..13.
  EXPECT_FLOAT_EQ(Read(clips[0]).stop, 13.0f);
}

TEST(SoundFXSounds, ATimeScaleWithoutFiniteInverseIgnoresTheSounds) {
  for (float scale : {0.0f, -0.0f, std::nanf("")}) {
    SoundFX fx(L"/s/", scale);
    SoundSpec s = Spec(0.0f, 1.0f, 0.0f, -1.0f);
    fx.AddSounds(1, &s);
    EXPECT_TRUE(fx.GetSounds().empty()) << scale;
    std::vector<destl::SrcClip> clips;
    fx.AddClips(clips, 0.0f, 10.0f, 100.0f);
    EXPECT_TRUE(clips.empty()) << scale;
  }
}

TEST(SoundFXSounds, ClipsAreAppendedInSoundOrderAfterWhatTheListHeld) {
  SoundFX fx(L"/s/", 1.0f);
  SoundSpec specs[] = {Spec(0.5f, 1.0f, 0.0f, -1.0f), Spec(0.0f, 0.5f, 0.0f, -1.0f)};
  specs[1].file = L"second.wav";
  fx.AddSounds(2, specs);
  std::vector<destl::SrcClip> clips(1, destl::SrcClip("/m/keep.wav"));
  fx.AddClips(clips, 0.0f, 2.0f, 100.0f);
  ASSERT_EQ(clips.size(), 3u);
  EXPECT_EQ(Read(clips[0]).name, L"/m/keep.wav");
  EXPECT_FLOAT_EQ(Read(clips[1]).start, 1.0f);
  EXPECT_EQ(Read(clips[2]).name, L"/s/second.wav");
  EXPECT_FLOAT_EQ(Read(clips[2]).start, 0.0f);
}

TEST(SoundFXConversions, SmpteToSecondsCountsThirtyFramesPerSecond) {
  // 4 s and 15 frames = 4.5 s; 2.15 = 2.5 s; 3.0 stays 3.0; 1.06 = 1 + 6/30 = 1.2 s.
  EXPECT_NEAR(SmpteToSeconds(4.15), 4.5, 1e-9);
  EXPECT_NEAR(SmpteToSeconds(2.15), 2.5, 1e-9);
  EXPECT_DOUBLE_EQ(SmpteToSeconds(3.0), 3.0);
  EXPECT_NEAR(SmpteToSeconds(1.06), 1.2, 1e-9);
}

TEST(SoundFXConversions, DecibelsToGainIsTenToTheTenthOfTheDecibels) {
  EXPECT_FLOAT_EQ(DecibelsToGain(0.0f), 1.0f);
  EXPECT_NEAR(DecibelsToGain(10.0f), 10.0f, 1e-4);    // 10^1
  EXPECT_NEAR(DecibelsToGain(20.0f), 100.0f, 1e-3);   // 10^2 (10^(dB/20) would give 10)
  EXPECT_NEAR(DecibelsToGain(-6.0f), 0.251189f, 1e-5);  // 10^-0.6
  EXPECT_NEAR(DecibelsToGain(-10.0f), 0.1f, 1e-6);
}

}  // namespace
