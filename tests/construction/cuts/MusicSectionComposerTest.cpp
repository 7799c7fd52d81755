#include "construction/MusicSectionComposer.h"

#include <vector>

#include <gtest/gtest.h>

#include "FakeAnalysis.h"

namespace {

using constr::MusicSection;
using constr::MusicSectionComposer;
using cutstest::MusicScript;
using cutstest::TrackScript;

// A track laid at timeline time `at` whose file starts 10 s in (media = timeline - at + 10),
// fading in over [at, at + fadeIn] and out over [fadeOutStart, fadeOutEnd], ending with the fade.
TrackScript Track(float at, float fadeIn, float fadeOutStart, float fadeOutEnd, int id) {
  auto pair = [at](float t) { return TrackScript::Pair{t - at + 10.0f, t}; };
  TrackScript t;
  t.start = pair(at);
  t.fadeInStart = pair(at);
  t.fadeInEnd = pair(at + fadeIn);
  t.fadeOutStart = pair(fadeOutStart);
  t.fadeOutEnd = pair(fadeOutEnd);
  t.end = pair(fadeOutEnd);
  t.id = id;
  return t;
}

std::vector<MusicSection> Compose(float duration, std::vector<TrackScript> tracks, ULONG flags = 0) {
  MusicScript m;
  m.duration = duration;
  m.tracks = std::move(tracks);
  constr::MusicData music = cutstest::MakeMusic(m);
  std::vector<MusicSection> out;
  MusicSectionComposer().Compose(out, flags, music);
  return out;
}

void ExpectPair(const MusicSection::TimePair& p, float media, float timeline, const char* what) {
  EXPECT_FLOAT_EQ(p.first, media) << what;
  EXPECT_FLOAT_EQ(p.second, timeline) << what;
}

TEST(MusicSectionComposer, NoTracksNoSection) {
  EXPECT_TRUE(Compose(30, {}).empty());
  // No music object at all reads as no tracks.
  constr::MusicData none;
  std::vector<MusicSection> out;
  MusicSectionComposer().Compose(out, 0x1000, none);
  EXPECT_TRUE(out.empty());
}

TEST(MusicSectionComposer, TracksFollowEachOtherAsTheHostPlacedThem) {
  // The production ends 4 s after the second track's fade-out: both keep the host's points.
  const auto out = Compose(44, {Track(0, 3, 18, 20, 7), Track(18, 2, 38, 40, 8)});
  ASSERT_EQ(out.size(), 2u);
  // The first track does not fade in.
  ExpectPair(out[0].fadeInStart, 10, 0, "first fade-in start");
  ExpectPair(out[0].fadeInEnd, 10, 0, "first fade-in end");
  ExpectPair(out[0].fadeOutStart, 28, 18, "first fade-out start");
  ExpectPair(out[0].end, 30, 20, "first end");
  ExpectPair(out[1].start, 10, 18, "second start");
  ExpectPair(out[1].fadeInEnd, 12, 20, "second fade-in end");
  ExpectPair(out[1].fadeOutEnd, 32, 40, "second fade-out end");
  EXPECT_EQ(out[0].trackIndex, 0);
  EXPECT_EQ(out[0].trackID, 7);
  EXPECT_EQ(out[1].trackIndex, 1);
  EXPECT_EQ(out[1].trackID, 8);
  EXPECT_FLOAT_EQ(out[1].gain, 1.0f);
}

struct LastCase {
  float duration;
  size_t sections;
};

class MusicSectionLastTrack : public ::testing::TestWithParam<LastCase> {};

TEST_P(MusicSectionLastTrack, LessThanTwoSecondsAfterAFadeOutEndsTheMusic) {
  const LastCase& c = GetParam();
  const auto out = Compose(c.duration, {Track(0, 0, 18, 20, 1), Track(18, 2, 38, 40, 2), Track(38, 2, 58, 60, 3)});
  EXPECT_EQ(out.size(), c.sections);
}

// 21.5: the first track is the last; 22: the second follows and is cut at the end.
INSTANTIATE_TEST_SUITE_P(Cases, MusicSectionLastTrack,
                         ::testing::Values(LastCase{21.5f, 1}, LastCase{22.0f, 2}, LastCase{41.9f, 2}, LastCase{42.0f, 3}));

TEST(MusicSectionComposer, ATrackCutAtTheEndFadesOutOverItsFadeInLength) {
  const auto out = Compose(22, {Track(0, 0, 18, 20, 1), Track(18, 2, 38, 40, 2)});
  ASSERT_EQ(out.size(), 2u);
  const MusicSection& s = out[1];
  ExpectPair(s.end, 14, 22, "end");
  ExpectPair(s.fadeOutEnd, 14, 22, "fade-out end");
  ExpectPair(s.fadeOutStart, 12, 20, "fade-out start");
  ExpectPair(s.fadeInEnd, 12, 20, "fade-in end unchanged");
}

struct CapCase {
  float duration;
  float fadeOut;
};

class MusicSectionFirstTrackCut : public ::testing::TestWithParam<CapCase> {};

TEST_P(MusicSectionFirstTrackCut, FadesOutOverAtMostEightSeconds) {
  // A first track (no fade-in) that would play on past the production's end.
  const CapCase& c = GetParam();
  const auto out = Compose(c.duration, {Track(0, 3, 50, 60, 1), Track(58, 2, 80, 90, 2)});
  ASSERT_EQ(out.size(), 1u);
  const MusicSection& s = out[0];
  ExpectPair(s.end, c.duration + 10, c.duration, "end");
  ExpectPair(s.fadeOutEnd, c.duration + 10, c.duration, "fade-out end");
  ExpectPair(s.fadeOutStart, c.duration + 10 - c.fadeOut, c.duration - c.fadeOut, "fade-out start");
}

INSTANTIATE_TEST_SUITE_P(Cases, MusicSectionFirstTrackCut,
                         ::testing::Values(CapCase{30, 8}, CapCase{8, 8}, CapCase{5, 5}, CapCase{60, 8}));

TEST(MusicSectionComposer, FadesMeetWhenTooLittleIsLeft) {
  // The production ends 3 s after the second track's fade-in start; its fade-in lasts 2 s.
  const auto out = Compose(23, {Track(0, 0, 18, 20, 1), Track(20, 2, 38, 40, 2)});
  ASSERT_EQ(out.size(), 2u);
  const MusicSection& s = out[1];
  ExpectPair(s.fadeInStart, 10, 20, "fade-in start");
  ExpectPair(s.fadeInEnd, 11.5f, 21.5f, "fade-in end");
  ExpectPair(s.fadeOutStart, 11.5f, 21.5f, "fade-out start");
  ExpectPair(s.fadeOutEnd, 13, 23, "fade-out end");
  ExpectPair(s.end, 13, 23, "end");
}

TEST(MusicSectionComposer, TracksAtOrAfterTheEndAreDropped) {
  // 2.5 s after the first fade-out: the second track would follow, but it starts at the end.
  EXPECT_EQ(Compose(22.5f, {Track(0, 0, 18, 20, 1), Track(22.5f, 2, 38, 40, 2), Track(24, 2, 50, 60, 3)}).size(), 1u);
  // A track whose fade-in starts at or after the end is dropped as well.
  TrackScript late = Track(20, 2, 38, 40, 2);
  late.fadeInStart = {13, 23};
  EXPECT_EQ(Compose(22.5f, {Track(0, 0, 18, 20, 1), late}).size(), 1u);
  // Also the first track.
  EXPECT_TRUE(Compose(5, {Track(5, 0, 18, 20, 1)}).empty());
}

struct GainCase {
  const char* name;
  ULONG flags;
  short peakMin, peakMax;
  float gain;
};

class MusicSectionGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(MusicSectionGain, NormalisesThePeakWhenAsked) {
  const GainCase& c = GetParam();
  TrackScript t = Track(0, 0, 18, 20, 1);
  t.peakMin = c.peakMin;
  t.peakMax = c.peakMax;
  const auto out = Compose(20.5f, {t}, c.flags);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_FLOAT_EQ(out[0].gain, c.gain);
}

INSTANTIATE_TEST_SUITE_P(Cases, MusicSectionGain,
                         ::testing::Values(GainCase{"NegativePeakLarger", 0x1000, -16000, 12000, 29490.299f / 16000},
                                           GainCase{"PositivePeakLarger", 0x1001, -100, 20000, 29490.299f / 20000},
                                           GainCase{"FullScale", 0x1000, -32768, 32767, 29490.299f / 32768},
                                           GainCase{"Silent", 0x1000, 0, 0, 1.0f},
                                           GainCase{"NotAsked", 0x0001, -16000, 12000, 1.0f}),
                         [](const ::testing::TestParamInfo<GainCase>& i) { return std::string(i.param.name); });

}  // namespace
