// The sound copy of a video clip: fitted to the clip's timeline span and widened a little.
#include <gtest/gtest.h>

#include <limits>

#include "style/GenericStyle.h"

namespace style::test {
namespace {

struct Times {
  float mediaStart, mediaStop, start, stop;
};

Times Of(const destl::SrcClip& clip) {
  Times t{};
  clip.GetMediaStart(&t.mediaStart);
  clip.GetMediaStop(&t.mediaStop);
  clip.GetStart(&t.start);
  clip.GetStop(&t.stop);
  return t;
}

TEST(FitAudioClip, PlaysTheMediaAtItsOwnSpeedOverTheClipAndWidensIt) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    Times in;
    bool accepted;
    Times out;  // when accepted
    float rate;
  } cases[] = {
      // Equal lengths: only widened, 0.1 s at each end.
      {"same length", {5, 7, 10, 12}, true, {4.9f, 7.1f, 9.9f, 12.1f}, 1},
      // 2 s of timeline over 1 s of media: media 5..7 (2 s at its own speed), rate 2, widened.
      {"slowed to half", {5, 6, 10, 12}, true, {4.9f, 7.1f, 9.9f, 12.1f}, 2},
      // 25 s over 0.5 s is a ratio of exactly 50: still accepted.
      {"ratio 50", {1, 1.5f, 2, 27}, true, {0.9f, 26.1f, 1.9f, 27.1f}, 50},
      // 30 s over 0.5 s is a ratio of 60: no sound.
      {"ratio 60", {5, 5.5f, 10, 40}, false, {}, 0},
      // 5 ms apart is more than the 1 ms tolerance: fitted like any slowed clip, media 5..7 at
      // rate 2 / 1.995.
      {"5 ms apart", {5, 6.995f, 10, 12}, true, {4.9f, 7.1f, 9.9f, 12.1f}, 2.0f / 1.995f},
      // Sped up (2 s over 4 s of media): the sound plays 2 s of media at its own speed.
      {"sped up", {5, 9, 10, 12}, true, {4.9f, 7.1f, 9.9f, 12.1f}, 1},
      // A start within 0.1 s (of the media or of the timeline) moves only the stops.
      {"media start near 0", {0.05f, 1.05f, 3, 4}, true, {0.05f, 1.15f, 3, 4.1f}, 1},
      {"timeline start near 0", {2, 3, 0.1f, 1.1f}, true, {2, 3.1f, 0.1f, 1.2f}, 1},
      // No media at all, or times that are not numbers, give no ratio and no sound.
      {"no media", {5, 5, 10, 12}, false, {}, 0},
      {"not a number", {nan, 6, 10, 12}, false, {}, 0},
      {"media backwards", {6, 5, 10, 12}, false, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    destl::SrcClip clip("/m/a.avi", c.in.mediaStart, c.in.mediaStop, c.in.start, c.in.stop);
    ASSERT_EQ(GenericStyle::FitAudioClip(clip), c.accepted);
    if (!c.accepted) continue;
    const Times t = Of(clip);
    EXPECT_NEAR(t.mediaStart, c.out.mediaStart, 1e-5);
    EXPECT_NEAR(t.mediaStop, c.out.mediaStop, 1e-5);
    EXPECT_NEAR(t.start, c.out.start, 1e-5);
    EXPECT_NEAR(t.stop, c.out.stop, 1e-5);
    EXPECT_FLOAT_EQ(clip.GetRate(), c.rate);
  }
}

TEST(LimitAudioClip, StopsWithinTheFileAndTheMovieKeepingItsOwnSpeed) {
  const struct {
    const char* what;
    Times in;
    float mediaLength, end;
    bool kept;
    Times out;  // when kept
  } cases[] = {
      // Within both bounds, the widening included: unchanged.
      {"fits", {4.9f, 7.1f, 9.9f, 12.1f}, 30, 45, true, {4.9f, 7.1f, 9.9f, 12.1f}},
      {"ends exactly at both bounds", {4.9f, 7.1f, 9.9f, 12.1f}, 7.1f, 12.1f, true, {4.9f, 7.1f, 9.9f, 12.1f}},
      // Media 21.7 .. 30.3 of a 30 s file: both stops come back 0.3 s.
      {"past the file", {21.7f, 30.3f, 29.4f, 38.0f}, 30, 45, true, {21.7f, 30, 29.4f, 37.7f}},
      // Timeline 37.2 .. 45.1 of a 45 s movie: both stops come back 0.1 s.
      {"past the movie", {13, 20.9f, 37.2f, 45.1f}, 30, 45, true, {13, 20.8f, 37.2f, 45}},
      // Past both: the larger excess decides (0.3 s past the file, 0.1 s past the movie).
      {"past both", {21.7f, 30.3f, 36.5f, 45.1f}, 30, 45, true, {21.7f, 30, 36.5f, 44.8f}},
      // A source that does not tell its length bounds only the timeline.
      {"length unknown", {21.7f, 30.3f, 29.4f, 38.0f}, 0, 45, true, {21.7f, 30.3f, 29.4f, 38.0f}},
      // Nothing of the file left after the start: no sound.
      {"starts past the file", {30.5f, 31.5f, 10, 11}, 30, 45, false, {}},
      {"starts at the movie's end", {5, 6, 45, 46}, 30, 45, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    destl::SrcClip clip("/m/a.avi", c.in.mediaStart, c.in.mediaStop, c.in.start, c.in.stop);
    ASSERT_EQ(GenericStyle::LimitAudioClip(clip, c.mediaLength, c.end), c.kept);
    if (!c.kept) continue;
    const Times t = Of(clip);
    EXPECT_NEAR(t.mediaStart, c.out.mediaStart, 1e-5);
    EXPECT_NEAR(t.mediaStop, c.out.mediaStop, 1e-5);
    EXPECT_NEAR(t.start, c.out.start, 1e-5);
    EXPECT_NEAR(t.stop, c.out.stop, 1e-5);
    // Never past a bound, whatever the rounding.
    if (c.mediaLength > 0) {
      EXPECT_LE(t.mediaStop, c.mediaLength);
    }
    EXPECT_LE(t.stop, c.end);
  }
}

TEST(PadAudioClip, MovesTheStartsOnlyWhenBothAreAboveATenth) {
  const struct {
    Times in, out;
  } cases[] = {
      {{1, 2, 3, 4}, {0.9f, 2.1f, 2.9f, 4.1f}},
      {{0.1f, 2, 3, 4}, {0.1f, 2.1f, 3, 4.1f}},  // exactly 0.1 s does not exceed it
      {{1, 2, 0, 1}, {1, 2.1f, 0, 1.1f}},
  };
  for (const auto& c : cases) {
    destl::SrcClip clip("/m/a.avi", c.in.mediaStart, c.in.mediaStop, c.in.start, c.in.stop);
    GenericStyle::PadAudioClip(clip);
    const Times t = Of(clip);
    EXPECT_NEAR(t.mediaStart, c.out.mediaStart, 1e-6);
    EXPECT_NEAR(t.mediaStop, c.out.mediaStop, 1e-6);
    EXPECT_NEAR(t.start, c.out.start, 1e-6);
    EXPECT_NEAR(t.stop, c.out.stop, 1e-6);
  }
}

}  // namespace
}  // namespace style::test
