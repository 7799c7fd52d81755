// The fit of a clip to a span, the overlap kept inside a clip group and the trimming of two
// neighbouring segments.
#include <gtest/gtest.h>

#include <cmath>

#include "styles/kovrid/ClipFit.h"

namespace style {
namespace {

TEST(StretchFitScore, AnEightSecondClipBetweenItsBounds) {
  const ClipFit clip = ClipFit::Make(8.0f, 0.8f, 1.1f);
  // L = ln 0.8 = -0.223144, H = ln 1.1 = 0.0953102.
  // 8 s: a = 0, (H - 0) / (H + 0.0001) = 0.0953102 / 0.0954102 = 0.998952.
  EXPECT_NEAR(StretchFitScore(clip, 8.0f), 0.998952f, 1e-5);
  // At either bound the score is about 0.
  EXPECT_NEAR(StretchFitScore(clip, 6.4f), 0.0f, 1e-3);
  EXPECT_NEAR(StretchFitScore(clip, 8.8f), 0.0f, 1e-3);
  // 12 s: a = ln 1.5 = 0.405465, -5 (0.405465 - 0.0953102) / 0.0954102 = -16.2539.
  EXPECT_NEAR(StretchFitScore(clip, 12.0f), -16.2539f, 1e-3);
  // 4 s: a = ln 0.5 = -0.693147, 10 (-0.223144 + 0.693147) / (-0.223244) = -21.0531.
  EXPECT_NEAR(StretchFitScore(clip, 4.0f), -21.0531f, 1e-3);
  // 7.2 s, inside below 1: a = ln 0.9 = -0.105361, (-0.223144 + 0.105361) / (-0.223244) = 0.527597.
  EXPECT_NEAR(StretchFitScore(clip, 7.2f), 0.527597f, 1e-5);
  // 8.4 s, inside above 1: a = ln 1.05 = 0.0487902, (0.0953102 - 0.0487902) / 0.0954102 = 0.487580.
  EXPECT_NEAR(StretchFitScore(clip, 8.4f), 0.487580f, 1e-5);
}

TEST(StretchFitScore, AMissingClipOrAnEmptySpanNeverFitsAndGivesNoNaN) {
  const float minusInfinity = -INFINITY;
  for (float duration : {-1.0f, 0.0f, NAN, INFINITY}) {
    SCOPED_TRACE(duration);
    const ClipFit missing = ClipFit::Make(duration, 0.8f, 1.1f);
    EXPECT_FALSE(missing.IsPresent());
    for (float span : {0.5f, 8.0f, 100.0f}) EXPECT_EQ(StretchFitScore(missing, span), minusInfinity);
  }
  const ClipFit clip = ClipFit::Make(8.0f, 0.8f, 1.1f);
  EXPECT_TRUE(clip.IsPresent());
  for (float span : {0.0f, -2.0f, NAN}) EXPECT_EQ(StretchFitScore(clip, span), minusInfinity) << span;
}

TEST(QuarterOverlap, AQuarterWhenItIsAtLeastATwoTenthsSecond) {
  const struct {
    double overlap, kept;
  } cases[] = {{0.6, 0.0}, {0.79, 0.0}, {0.8, 0.2}, {1.0, 0.25}, {2.0, 0.5}, {0.0, 0.0}, {-1.0, 0.0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(QuarterOverlap(c.overlap), c.kept) << c.overlap;
}

TEST(TrimSegmentOverlap, KeepsTheQuarterOrCutsAtTheMidpoint) {
  {
    // Overlap 11 - 10 = 1, keep 0.25: e = (1 - 0.25) / 2 = 0.375 moves both ends inwards; the
    // media ends move by e times their ratios (2 and 0.5).
    float nextStart = 10.0f, stop = 11.0f, mediaStop = 30.0f, nextMediaStart = 40.0f;
    TrimSegmentOverlap(&nextStart, &stop, &mediaStop, &nextMediaStart, 2.0, 0.5, 0.25);
    EXPECT_FLOAT_EQ(nextStart, 10.375f);
    EXPECT_FLOAT_EQ(stop, 10.625f);
    EXPECT_FLOAT_EQ(stop - nextStart, 0.25f);
    EXPECT_FLOAT_EQ(mediaStop, 29.25f);
    EXPECT_FLOAT_EQ(nextMediaStart, 40.1875f);
  }
  {
    // Overlap 0.6, keep 0 (a quarter is too short): both ends meet at 10.3; e = 0.3.
    float nextStart = 10.0f, stop = 10.6f, mediaStop = 5.0f, nextMediaStart = 7.0f;
    TrimSegmentOverlap(&nextStart, &stop, &mediaStop, &nextMediaStart, 1.0, 1.0, 0.0);
    EXPECT_FLOAT_EQ(nextStart, 10.3f);
    EXPECT_FLOAT_EQ(stop, 10.3f);
    EXPECT_FLOAT_EQ(mediaStop, 4.7f);
    EXPECT_FLOAT_EQ(nextMediaStart, 7.3f);
  }
  {
    // A keep just under 0.05 still cuts at the midpoint, and the media move by (o - keep) / 2.
    float nextStart = 2.0f, stop = 3.0f, mediaStop = 0.0f, nextMediaStart = 0.0f;
    TrimSegmentOverlap(&nextStart, &stop, &mediaStop, &nextMediaStart, 1.0, 1.0, 0.04);
    EXPECT_FLOAT_EQ(nextStart, 2.5f);
    EXPECT_FLOAT_EQ(stop, 2.5f);
    EXPECT_FLOAT_EQ(mediaStop, -0.48f);
    EXPECT_FLOAT_EQ(nextMediaStart, 0.48f);
  }
}

}  // namespace
}  // namespace style
