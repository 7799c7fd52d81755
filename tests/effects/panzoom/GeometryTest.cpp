// The pan and zoom geometry on its own: clamping, fitting a region to 4:3, the region plan's
// cases, stretching into the transitions, the key frames and the zoom codes. Every expected value
// is worked out by hand in the comment beside it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "effects/PanZoomGeometry.h"

using namespace effects;
using namespace effects::panzoom;

namespace {

constexpr float kTol = 2e-5f;

void ExpectRect(const KeyRect& r, double l, double t, double rr, double b, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(r.left, l, kTol);
  EXPECT_NEAR(r.top, t, kTol);
  EXPECT_NEAR(r.right, rr, kTol);
  EXPECT_NEAR(r.bottom, b, kTol);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

}  // namespace

TEST(PanZoomGeometry, DegenerateAndWholeRectangles) {
  EXPECT_FALSE(IsDegenerate({0.1f, 0.1f, 0.5f, 0.4f}));
  EXPECT_TRUE(IsDegenerate({0.3f, 0.1f, 0.3f, 0.4f}));  // no width
  EXPECT_TRUE(IsDegenerate({0.1f, 0.4f, 0.5f, 0.4f}));  // no height
  EXPECT_TRUE(IsDegenerate({kNaN, 0.1f, 0.5f, 0.4f}));
  EXPECT_TRUE(IsDegenerate({0.1f, 0.1f, kInf, 0.4f}));

  EXPECT_TRUE(IsWholePicture({0.0005f, -0.0005f, 0.9995f, 1.0009f}));
  EXPECT_FALSE(IsWholePicture({0.0f, 0.0f, 1.0f, 0.998f}));
  EXPECT_FALSE(IsWholePicture({0.002f, 0.0f, 1.0f, 1.0f}));
}

TEST(PanZoomGeometry, ClampKeepsTheAspect) {
  // Out on the left: moved in with its width, aspect 1.5 intact.
  ExpectRect(ClampKeepingAspect({-0.1f, 0.2f, 0.5f, 0.6f}), 0, 0.2, 0.6, 0.6, "left");
  // Too wide (1.4 x 0.4, aspect 3.5): width capped at 1, then the height becomes 1 / 3.5 =
  // 0.285714; more room below (1 - 0.5) than above (0.1) keeps the top.
  ExpectRect(ClampKeepingAspect({-0.2f, 0.1f, 1.2f, 0.5f}), 0, 0.1, 1, 0.385714, "wide");
  // Too tall (0.2 x 1.4, aspect 1/7): height capped at 1, the width becomes 1/7 = 0.142857; less
  // room on the right (0.1) than on the left (0.7) keeps the right edge.
  ExpectRect(ClampKeepingAspect({0.7f, -0.1f, 0.9f, 1.3f}), 0.757143, 0, 0.9, 1, "tall");
  // Out at the bottom: moved up.
  ExpectRect(ClampKeepingAspect({0.1f, 0.7f, 0.4f, 1.1f}), 0.1, 0.6, 0.4, 1.0, "bottom");
  // Inside: untouched.
  ExpectRect(ClampKeepingAspect({0.1f, 0.2f, 0.7f, 0.9f}), 0.1, 0.2, 0.7, 0.9, "inside");
}

TEST(PanZoomGeometry, EqualRectanglesMakeTheStartShrink) {
  KeyRect s{0.2f, 0.2f, 0.6f, 0.5f};
  ShrinkIfEqual(s, {0.2005f, 0.1995f, 0.6f, 0.5f});
  // left 0.2 + 0.15 x 0.4 = 0.26; right 0.6 - 0.15 x 0.34 = 0.549;
  // top 0.2 + 0.15 x 0.3 = 0.245; bottom 0.5 - 0.15 x 0.255 = 0.46175.
  ExpectRect(s, 0.26, 0.245, 0.549, 0.46175, "shrunk");

  KeyRect apart{0.2f, 0.2f, 0.6f, 0.5f};
  ShrinkIfEqual(apart, {0.2f, 0.2f, 0.6f, 0.502f});  // 0.002 apart: not equal
  ExpectRect(apart, 0.2, 0.2, 0.6, 0.5, "apart");
}

TEST(PanZoomGeometry, RegionsAreFittedToFourByThree) {
  struct Case {
    const char* what;
    KeyRect in;
    int width, height;
    double l, t, r, b;
  };
  const Case cases[] = {
      // 40 x 30 pixels of a 400 x 300 picture: grown to a third (133 x 100): gx = (133 - 40) x 0.5
      // / 400 = 0.11625, gy = 70 x 0.5 / 300 = 0.116667; then 133 x 100 is widened by
      // (133.333 - 133) x 0.5 / 400 on each side to 4:3; edges truncated to thousandths.
      {"small", {0.45f, 0.45f, 0.55f, 0.55f}, 400, 300, 0.333, 0.333, 0.666, 0.666},
      // 448 x 72 of 640 x 360 (too wide): heighten by (448 x 0.75 - 72) x 0.5 / 360 = 0.366667;
      // the top would pass 0, so it stops at 0 and the bottom takes twice: 0.25 + 0.733333 =
      // 0.983333; then 448 x 354 is trimmed at the bottom by (354 - 336) / 360 = 0.05.
      {"wide at the top", {0.1f, 0.05f, 0.8f, 0.25f}, 640, 360, 0.1, 0.0, 0.8, 0.933},
      // 101.48 x 180 of 400 x 300 (too narrow): widen by (240 - 101.48) x 0.5 / 400 = 0.17315;
      // the right edge stops at 1: 0.52685 .. 1 is 189.26 pixels, so the bottom moves up by
      // (180 - 0.75 x 189.26) / 300 = 0.12685 to 0.67315.
      {"narrow at the right", {0.7f, 0.2f, 0.9537f, 0.8f}, 400, 300, 0.526, 0.2, 1.0, 0.673},
  };
  for (const Case& c : cases) {
    ExpectRect(FitRegionTo43(c.in, c.width, c.height), c.l, c.t, c.r, c.b, c.what);
  }
}

TEST(PanZoomGeometry, RegionPlanCases) {
  struct Case {
    const char* what;
    KeyRect r;
    bool portrait;
    int width, height;
    float length;
    int draw;
    RegionCase kind;
    KeyRect s, e;
  };
  // Landscape pictures are 400 x 300 (aspect 4/3), portrait ones 300 x 400 (aspect 0.75); every
  // region below is already 4:3 in pixels.
  const Case cases[] = {
      // Centred, area 0.36 (inverse 2.78): margins 0.2 both ways are already balanced; areaRatio
      // = 1 / 0.36, so dx = dy = 0.4 x 0.36 = 0.144. Draw 0 pans left to right, draw 6 (mod 4 =
      // 2) top to bottom.
      {"centred, horizontal", {0.2f, 0.2f, 0.8f, 0.8f}, false, 400, 300, 4.0f, 0,
       RegionCase::LandscapeCentred, {0.056f, 0.2f, 0.656f, 0.8f}, {0.344f, 0.2f, 0.944f, 0.8f}},
      {"centred, vertical", {0.2f, 0.2f, 0.8f, 0.8f}, false, 400, 300, 4.0f, 6,
       RegionCase::LandscapeCentred, {0.2f, 0.056f, 0.8f, 0.656f}, {0.2f, 0.344f, 0.8f, 0.944f}},
      {"centred, right to left", {0.2f, 0.2f, 0.8f, 0.8f}, false, 400, 300, 4.0f, 5,
       RegionCase::LandscapeCentred, {0.344f, 0.2f, 0.8f + 0.144f, 0.8f}, {0.056f, 0.2f, 0.656f, 0.8f}},
      // Off centre (area 0.3025, centre x 0.225 left of the middle): the centred frame C = ((1 - 0.8 / (4/3)) /
      // 2, 0.2, ...) = (0.2, 0.2, 0.8, 0.8) and R.
      {"off centre, C first", {0.0f, 0.0f, 0.55f, 0.55f}, false, 400, 300, 4.0f, 1,
       RegionCase::LandscapeOffCentre, {0.2f, 0.2f, 0.8f, 0.8f}, {0.0f, 0.0f, 0.55f, 0.55f}},
      {"off centre, R first", {0.0f, 0.0f, 0.55f, 0.55f}, false, 400, 300, 4.0f, 2,
       RegionCase::LandscapeOffCentre, {0.0f, 0.0f, 0.55f, 0.55f}, {0.2f, 0.2f, 0.8f, 0.8f}},
      // Large (area 0.64): F is a full-height 4:3 frame on cx = 0.6: (0.6 - 0.5, 0, 1.1, 1),
      // clamped to the whole picture.
      {"large", {0.2f, 0.1f, 1.0f, 0.9f}, false, 400, 300, 4.0f, 3, RegionCase::LandscapeLarge,
       {0.0f, 0.0f, 1.0f, 1.0f}, {0.2f, 0.1f, 1.0f, 0.9f}},
      // Small (area 0.04): margins 0.4, areaRatio 25, (25 - 4) / 5 > 0.75 so f = 0.6; 3 s gives g =
      // 0.2 x 2 = 0.4 and k = 0.24: Z = (0.096, 0.096, 1 - 0.24 x 0.4, ...).
      {"small, 3 s", {0.4f, 0.4f, 0.6f, 0.6f}, false, 400, 300, 3.0f, 0, RegionCase::LandscapeSmall,
       {0.0f, 0.0f, 1.0f, 1.0f}, {0.096f, 0.096f, 0.904f, 0.904f}},
      // 10 s: g = 0.2 x min(6.67, 5) = 1, k = 0.6: Z = (0.24, 0.24, 0.76, 0.76), zooming out.
      {"small, 10 s", {0.4f, 0.4f, 0.6f, 0.6f}, false, 400, 300, 10.0f, 1, RegionCase::LandscapeSmall,
       {0.24f, 0.24f, 0.76f, 0.76f}, {0.0f, 0.0f, 1.0f, 1.0f}},
      // Small in the corner: no margins, areaRatio 1, so f = 0.85; 1.5 s gives g = 0.2, k = 0.17:
      // Z = (0, 0, 1 - 0.17 x 0.6, ...) = (0, 0, 0.898, 0.898).
      {"small in the corner", {0.0f, 0.0f, 0.4f, 0.4f}, false, 400, 300, 1.5f, 0,
       RegionCase::LandscapeSmall, {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.898f, 0.898f}},
      // Centred against the left border: no horizontal margin, so my balances to 0, dx = dy = 0
      // and S = E = R; S then shrinks: left 0 + 0.15 x 0.65 = 0.0975, right 0.65 - 0.15 x 0.5525
      // = 0.567125, top 0.2975, bottom 0.767125.
      {"centred, standing still", {0.0f, 0.2f, 0.65f, 0.85f}, false, 400, 300, 4.0f, 0,
       RegionCase::LandscapeCentred, {0.0975f, 0.2975f, 0.567125f, 0.767125f}, {0.0f, 0.2f, 0.65f, 0.85f}},
      // Portrait band, region in the upper half (centre 0.325): the band (0, 0.03, 1, 0.03 + 0.75
      // x 0.75) = (0, 0.03, 1, 0.5925); 3 s gives h = 0.5, so the shrunk band moves in by 0.1 of
      // its width and 0.1 x 0.5625 of its height: (0.1, 0.08625, 0.9, 0.53625).
      {"portrait band, upper half", {0.1f, 0.1f, 0.9f, 0.55f}, true, 300, 400, 3.0f, 0,
       RegionCase::PortraitBand, {0.0f, 0.03f, 1.0f, 0.5925f}, {0.1f, 0.08625f, 0.9f, 0.53625f}},
      // Lower half (centre 0.725): the band (0, 0.97 - 0.5625, 1, 0.97), shrunk first.
      {"portrait band, lower half", {0.1f, 0.5f, 0.9f, 0.95f}, true, 300, 400, 3.0f, 1,
       RegionCase::PortraitBand, {0.1f, 0.46375f, 0.9f, 0.91375f}, {0.0f, 0.4075f, 1.0f, 0.97f}},
      // Portrait pan: margins mx 0.25 and my balanced to ((0.5 + 0.5) x 0.75 x 0.75 - 0.28125) x
      // 0.5 = 0.140625; 4 s gives q = 1: from R grown downwards to R grown upwards.
      {"portrait pan, 4 s", {0.25f, 0.3f, 0.75f, 0.58125f}, true, 300, 400, 4.0f, 1, RegionCase::PortraitPan,
       {0.0f, 0.3f, 1.0f, 0.8625f}, {0.0f, 0.01875f, 1.0f, 0.58125f}},
      // 1 s gives q = 0.5, the other direction.
      {"portrait pan, 1 s", {0.25f, 0.3f, 0.75f, 0.58125f}, true, 300, 400, 1.0f, 0, RegionCase::PortraitPan,
       {0.125f, 0.159375f, 0.875f, 0.58125f}, {0.125f, 0.3f, 0.875f, 0.721875f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ClassifyRegion(c.r, c.portrait, c.width, c.height), c.kind);
    std::vector<KeyRect> plan = PlanRegion(c.r, c.portrait, c.width, c.height, c.length, c.draw);
    ASSERT_EQ(plan.size(), 2u);
    ExpectRect(plan[0], c.s.left, c.s.top, c.s.right, c.s.bottom, "S");
    ExpectRect(plan[1], c.e.left, c.e.top, c.e.right, c.e.bottom, "E");
  }
}

TEST(PanZoomGeometry, TransitionFractions) {
  using constr::TimeSegment;
  auto seg = [](float start, float stop) {
    TimeSegment s;
    s.start = start;
    s.stop = stop;
    return s;
  };
  // Three cuts overlapping by one second.
  const std::vector<TimeSegment> cuts = {seg(0, 4), seg(3, 8), seg(7, 10)};
  struct Case {
    std::size_t i;
    float a, b;
  };
  const Case cases[] = {
      {0, 0.25f, 0.25f},          // as if one second led in: 1 / 4; out: (4 - 3) / 4
      {1, 0.2f, 0.2f},            // (4 - 3) / 5 and (8 - 7) / 5
      {2, 1.0f / 3, 1.0f / 3},    // (8 - 7) / 3; out max(10 - 1, 7) = 9: 1 / 3
  };
  for (const Case& c : cases) {
    auto [a, b] = TransitionFractions(cuts, c.i);
    EXPECT_NEAR(a, c.a, 1e-6) << c.i;
    EXPECT_NEAR(b, c.b, 1e-6) << c.i;
  }
  // The first cut's lead-in is lowered to where the second cut begins (0.5 of 2 s), the last
  // cut's lead-out raised to where the one before it stops (5.8 of [5, 6]).
  const std::vector<TimeSegment> tight = {seg(0, 2), seg(0.5f, 5.8f), seg(5, 6)};
  EXPECT_NEAR(TransitionFractions(tight, 0).first, 0.25f, 1e-6);
  EXPECT_NEAR(TransitionFractions(tight, 2).second, 0.2f, 1e-6);
  // A cut [2, 3] inside the transition of the cut before it, which stops at 4, with the next one
  // starting at 2.5: in (4 - 2) / 1 = 2, out (3 - 2.5) / 1 = 0.5 (the stop table's row for it).
  const std::vector<TimeSegment> inside = {seg(0, 4), seg(2, 3), seg(2.5f, 6)};
  EXPECT_NEAR(TransitionFractions(inside, 1).first, 2.0f, 1e-6);
  EXPECT_NEAR(TransitionFractions(inside, 1).second, 0.5f, 1e-6);
  // A single 1.5 s cut: in min(1, 1.5) = 1, out from max(0.5, 0) = 0.5: both 2/3.
  auto single = TransitionFractions({seg(2, 3.5f)}, 0);
  EXPECT_NEAR(single.first, 2.0f / 3, 1e-6);
  EXPECT_NEAR(single.second, 2.0f / 3, 1e-6);
  // A cut without length has no transitions (no division by zero).
  auto empty = TransitionFractions({seg(2, 2)}, 0);
  EXPECT_EQ(empty.first, 0.0f);
  EXPECT_EQ(empty.second, 0.0f);
}

TEST(PanZoomGeometry, HostKeyFramesOfTwoRectangles) {
  // a = b = 0.2: D = 0.8, parameters -0.125 and 1.125.
  std::vector<KeyRect> rects = {{0.0f, 0.0f, 1.0f, 1.0f}, {0.35f, 0.15f, 0.85f, 0.65f}};
  FitToTransitions(rects, 0.2f, 0.2f);
  // The start would leave the picture (left at -0.125 x 0.35): pulled back to parameter 0.
  ExpectRect(rects[0], 0, 0, 1, 1, "start");
  // The end at 1.125: left 1.125 x 0.35 = 0.39375, top 1.125 x 0.15 = 0.16875, right 1 + 1.125 x
  // (0.85 - 1) = 0.83125, bottom 1 + 1.125 x (0.65 - 1) = 0.60625; all inside.
  ExpectRect(rects[1], 0.39375, 0.16875, 0.83125, 0.60625, "end");

  std::vector<AnchorScaleKey> keys = AnchorScaleKeys(rects, 1.0f);
  ASSERT_EQ(keys.size(), 21u);
  EXPECT_FALSE(keys[0].interpolate);
  EXPECT_EQ(keys[0].time, 0.0f);
  EXPECT_NEAR(keys[0].anchorX, 0.5f, kTol);
  EXPECT_NEAR(keys[0].scaleX, 1.0f, kTol);
  for (std::size_t k = 1; k < keys.size(); ++k) {
    EXPECT_TRUE(keys[k].interpolate);
    EXPECT_NEAR(keys[k].time, 0.05 * k, 1e-6) << k;
  }
  // Half way (key 10): (0.196875, 0.084375, 0.915625, 0.803125): anchor (0.55625, 0.44375),
  // scale 1 / 0.71875 = 1.391304 and 1 / 0.71875.
  EXPECT_NEAR(keys[10].anchorX, 0.55625f, kTol);
  EXPECT_NEAR(keys[10].anchorY, 0.44375f, kTol);
  EXPECT_NEAR(keys[10].scaleX, 1.391304f, kTol);
  EXPECT_NEAR(keys[10].scaleY, 1.391304f, kTol);
  // The end: anchor (0.6125, 0.3875), scale 1 / 0.4375 = 2.285714 both ways.
  EXPECT_NEAR(keys[20].time, 1.0f, 1e-6);
  EXPECT_NEAR(keys[20].anchorX, 0.6125f, kTol);
  EXPECT_NEAR(keys[20].anchorY, 0.3875f, kTol);
  EXPECT_NEAR(keys[20].scaleX, 2.285714f, kTol);
  EXPECT_NEAR(keys[20].scaleY, 2.285714f, kTol);
}

TEST(PanZoomGeometry, StretchingStopsAtTheBorder) {
  // The start moves back to -0.125 freely: (0.2 - 0.05, ...) = (0.15, 0.15, 0.55, 0.55); the end
  // at 1.125 would put the right edge at 1.05, so the parameter is cut back to 1: R1 itself.
  std::vector<KeyRect> rects = {{0.2f, 0.2f, 0.6f, 0.6f}, {0.6f, 0.6f, 1.0f, 1.0f}, {0.1f, 0.1f, 0.3f, 0.3f}};
  FitToTransitions(rects, 0.2f, 0.2f);
  ExpectRect(rects[0], 0.15, 0.15, 0.55, 0.55, "start");
  ExpectRect(rects[1], 0.6, 0.6, 1.0, 1.0, "end clamped");
  ExpectRect(rects[2], 0.1, 0.1, 0.3, 0.3, "third untouched");

  // Three rectangles: 41 keys; the steps to the third run from (1 + 0.05) / 2 = 0.525 to 1.
  std::vector<AnchorScaleKey> keys = AnchorScaleKeys(rects, 1.0f);
  ASSERT_EQ(keys.size(), 41u);
  EXPECT_NEAR(keys[20].time, 0.5f, 1e-6);
  EXPECT_NEAR(keys[21].time, 0.525f, 1e-6);
  EXPECT_NEAR(keys[40].time, 1.0f, 1e-6);
  EXPECT_NEAR(keys[20].anchorX, 0.8f, kTol);  // the second rectangle's centre
  EXPECT_NEAR(keys[40].scaleX, 5.0f, 1e-4);   // 1 / 0.2

  // An edge that starts outside the picture is not held: at -0.5 the left edge goes on to
  // 1.5 x -0.1 - 0.5 x 0.1 = -0.2 and the rest follows the same parameter.
  KeyRect outside = ExtrapolateInside({-0.1f, 0.2f, 0.5f, 0.7f}, {0.1f, 0.2f, 0.7f, 0.7f}, -0.5);
  ExpectRect(outside, -0.2, 0.2, 0.4, 0.7, "left edge outside");

  // A key rectangle turned over (left 0.7, right 0.3: width -0.4) has no size to keep half of: only
  // the border can stop its stretch. a = b = 0.2, parameters -0.125 and 1.125: left 1.125 x 0.7 -
  // 0.125 x 0.2 = 0.7625, right 1.125 x 0.3 - 0.125 x 0.8 = 0.2375; at the end -0.125 x 0.7 +
  // 1.125 x 0.2 = 0.1375 and -0.125 x 0.3 + 1.125 x 0.8 = 0.8625. Top and bottom do not move.
  std::vector<KeyRect> turned = {{0.7f, 0.2f, 0.3f, 0.8f}, {0.2f, 0.2f, 0.8f, 0.8f}};
  FitToTransitions(turned, 0.2f, 0.2f);
  ExpectRect(turned[0], 0.7625, 0.2, 0.2375, 0.8, "turned-over start");
  ExpectRect(turned[1], 0.1375, 0.2, 0.8625, 0.8, "turned-over end");

  // Transitions that fill the segment leave nothing to stretch into: the rectangles stay.
  std::vector<KeyRect> full = {{0.2f, 0.2f, 0.6f, 0.6f}, {0.3f, 0.3f, 0.7f, 0.7f}};
  FitToTransitions(full, 1.0f, 1.0f);
  ExpectRect(full[0], 0.2, 0.2, 0.6, 0.6, "full start");
  ExpectRect(full[1], 0.3, 0.3, 0.7, 0.7, "full end");
}

TEST(PanZoomGeometry, StretchingNeverCollapsesTheRectangle) {
  // A zoom carried on past the smaller rectangle stops where the rectangle is half that one's size
  // (width and height each), on the same line, so every key's scale stays finite, positive and at
  // most twice the tighter rectangle's zoom. Where the stretch stays above half, the rectangles
  // are the ones at the parameters -(a/2)/D and 1 + (b/2)/D, D = 1 - a/2 - b/2.
  struct Case {
    const char* what;
    float a, b;
    KeyRect r0, r1;
    KeyRect first, last;  // the stretched rectangles
    double maxScaleX, maxScaleY;
  };
  const Case cases[] = {
      // 2 s with 1 s transitions: D = 0.5, parameters -0.5 and 1.5. At -0.5 the width would be
      // 1.5 x 0.3 - 0.5 x 1 = -0.05 (turned over); half of 0.3 is reached at p = (0.15 - 0.3) / 0.7
      // = -3/14: edges 0.35 + 3/14 x 0.35 = 0.425 and 0.65 - 0.075 = 0.575. The end at 1.5 would
      // put the left edge at -0.175: held at the whole picture. Bound 2 / 0.3.
      {"2 s, zooming out of 0.3", 0.5f, 0.5f, {0.35f, 0.35f, 0.65f, 0.65f}, {0.0f, 0.0f, 1.0f, 1.0f},
       {0.425f, 0.425f, 0.575f, 0.575f}, {0.0f, 0.0f, 1.0f, 1.0f}, 2.0 / 0.3, 2.0 / 0.3},
      // The reverse: the start is held at the whole picture, the end would be 1.5 x 0.3 - 0.5 =
      // -0.05 wide; half of 0.3 at p = (0.15 - 1) / (0.3 - 1) = 17/14: 17/14 x 0.35 = 0.425.
      {"2 s, zooming into 0.3", 0.5f, 0.5f, {0.0f, 0.0f, 1.0f, 1.0f}, {0.35f, 0.35f, 0.65f, 0.65f},
       {0.0f, 0.0f, 1.0f, 1.0f}, {0.425f, 0.425f, 0.575f, 0.575f}, 2.0 / 0.3, 2.0 / 0.3},
      // A single 1.4 s cut: a = b = 1 / 1.4, D = 2/7, parameters -1.25 and 2.25. The start leaves
      // the picture at once (held at 0); at 2.25 the width would be -1.25 + 2.25 x 0.5 = -0.125.
      // Half of 0.5 at p = (0.25 - 1) / (0.5 - 1) = 1.5, where the height is 0.25 as well:
      // (1.5 x 0.2, 1.5 x 0.1, 1 - 1.5 x 0.3, 1 - 1.5 x 0.4) = (0.3, 0.15, 0.55, 0.4).
      {"1.4 s single cut", 1.0f / 1.4f, 1.0f / 1.4f, {0.0f, 0.0f, 1.0f, 1.0f}, {0.2f, 0.1f, 0.7f, 0.6f},
       {0.0f, 0.0f, 1.0f, 1.0f}, {0.3f, 0.15f, 0.55f, 0.4f}, 4.0, 4.0},
      // The transition in ends after the segment (a = 4/3), b = 0.2: D = 7/30, parameters -20/7
      // and 10/7. At the start the border alone would stop at p = -2, where left = 1 and right = 0
      // (turned over); half of 0.2 at p = (0.1 - 0.2) / 0.6 = -1/6: 0.4 + 0.05 = 0.45 and 0.6 - 0.05
      // = 0.55. The end reaches the border at p = 4/3, the whole picture. Bound 2 / 0.2.
      {"transition in past the segment", 4.0f / 3.0f, 0.2f, {0.4f, 0.4f, 0.6f, 0.6f}, {0.1f, 0.1f, 0.9f, 0.9f},
       {0.45f, 0.45f, 0.55f, 0.55f}, {0.0f, 0.0f, 1.0f, 1.0f}, 10.0, 10.0},
      // Only the height would collapse (0.2 high, 0.8 wide), a = b = 0.5: at 1.5 the height is -0.5
      // + 0.3 = -0.2; half of 0.2 at p = (0.1 - 1) / (0.2 - 1) = 1.125, and the width follows the
      // same parameter: (0.1125, 0.45, 1 - 0.1125, 0.55), 0.775 wide.
      {"a flat band", 0.5f, 0.5f, {0.0f, 0.0f, 1.0f, 1.0f}, {0.1f, 0.4f, 0.9f, 0.6f},
       {0.0f, 0.0f, 1.0f, 1.0f}, {0.1125f, 0.45f, 0.8875f, 0.55f}, 2.0 / 0.8, 2.0 / 0.2},
      // Unchanged where the stretch stays above half. a = b = 0.2: D = 0.8, the end at 1.125:
      // (1.125 x 0.35, 1.125 x 0.15, 1 - 1.125 x 0.15, 1 - 1.125 x 0.35), 0.4375 wide (over 0.25).
      {"5 s, zoom 2", 0.2f, 0.2f, {0.0f, 0.0f, 1.0f, 1.0f}, {0.35f, 0.15f, 0.85f, 0.65f},
       {0.0f, 0.0f, 1.0f, 1.0f}, {0.39375f, 0.16875f, 0.83125f, 0.60625f}, 4.0, 4.0},
      // Zoom 4 on 5 s: 1 - 1.125 x 0.75 = 0.15625 wide, above 0.125: 1.125 x 0.375 = 0.421875.
      {"5 s, zoom 4", 0.2f, 0.2f, {0.0f, 0.0f, 1.0f, 1.0f}, {0.375f, 0.375f, 0.625f, 0.625f},
       {0.0f, 0.0f, 1.0f, 1.0f}, {0.421875f, 0.421875f, 0.578125f, 0.578125f}, 8.0, 8.0},
      // Zoom 4 with a = 0.5, b = 0.25: D = 1 - 0.25 - 0.125 = 0.625, parameters -0.4 and 1.2. At
      // 1.2 the width would be 1.2 x 0.25 - 0.2 = 0.1 (zoom 10); half of 0.25 is reached at
      // p = (0.125 - 1) / (0.25 - 1) = 7/6: 7/6 x 0.375 = 0.4375 and 1 - 7/6 x 0.375 = 0.5625,
      // zoom 8. The start at -0.4 would put the left edge at -0.15: held at the whole picture.
      {"zoom 4, transitions 0.5 and 0.25", 0.5f, 0.25f, {0.0f, 0.0f, 1.0f, 1.0f}, {0.375f, 0.375f, 0.625f, 0.625f},
       {0.0f, 0.0f, 1.0f, 1.0f}, {0.4375f, 0.4375f, 0.5625f, 0.5625f}, 8.0, 8.0},
      // Zoom into the corner (0, 0, 0.1, 0.1), a = b = 0.5: D = 0.5, parameters -0.5 and 1.5. The
      // left and top edges do not move. At 1.5 the right edge would be 1 - 1.5 x 0.9 = -0.35: the
      // border stops it at p = 1 / 0.9, where it meets the left edge (no width at all); the size
      // stop then takes p back to (0.05 - 1) / (0.1 - 1) = 0.95 / 0.9, right = 1 - 0.95 = 0.05.
      // The start's right edge would be 1.45: held at the whole picture. Bound 2 / 0.1.
      {"zoom into a corner", 0.5f, 0.5f, {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.1f, 0.1f},
       {0.0f, 0.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.05f, 0.05f}, 20.0, 20.0},
      // A 1 s cut [2, 3] lying inside its neighbour's transition (the cut before stops at 4, the
      // one after starts at 2.5): a = (4 - 2) / 1 = 2, b = (3 - 2.5) / 1 = 0.5, D = 1 - 1 - 0.25
      // below 0: no time to stretch into, the host's rectangles stay as they are.
      {"a cut inside its neighbour's transition", 2.0f, 0.5f, {0.0f, 0.0f, 1.0f, 1.0f},
       {0.25f, 0.25f, 0.75f, 0.75f}, {0.0f, 0.0f, 1.0f, 1.0f}, {0.25f, 0.25f, 0.75f, 0.75f}, 2.0, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KeyRect> rects = {c.r0, c.r1};
    FitToTransitions(rects, c.a, c.b);
    ExpectRect(rects[0], c.first.left, c.first.top, c.first.right, c.first.bottom, "first");
    ExpectRect(rects[1], c.last.left, c.last.top, c.last.right, c.last.bottom, "last");
    const std::vector<AnchorScaleKey> keys = AnchorScaleKeys(rects, 1.0f);
    ASSERT_EQ(keys.size(), 21u);
    for (std::size_t k = 0; k < keys.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_TRUE(std::isfinite(keys[k].scaleX) && std::isfinite(keys[k].scaleY));
      EXPECT_GT(keys[k].scaleX, 0.0f);
      EXPECT_GT(keys[k].scaleY, 0.0f);
      EXPECT_LE(keys[k].scaleX, c.maxScaleX + 1e-4);
      EXPECT_LE(keys[k].scaleY, c.maxScaleY + 1e-4);
    }
  }
}

TEST(PanZoomGeometry, PortraitSimpleZoomCorrectsTheHorizontalScale) {
  const std::vector<KeyRect> rects = {{0.0f, 0.2f, 0.6f, 0.6f}, {0.1f, 0.3f, 0.5f, 0.5f}};
  EXPECT_FLOAT_EQ(ScaleFix(rects, true, true), 1.5f);  // 0.6 / 0.4
  EXPECT_FLOAT_EQ(ScaleFix(rects, true, false), 1.0f);
  EXPECT_FLOAT_EQ(ScaleFix(rects, false, true), 1.0f);
  std::vector<AnchorScaleKey> keys = AnchorScaleKeys(rects, 1.5f);
  EXPECT_NEAR(keys[0].scaleX, 2.5f, kTol);   // 1.5 / 0.6
  EXPECT_NEAR(keys[0].scaleY, 2.5f, kTol);   // 1 / 0.4
  EXPECT_NEAR(keys[20].scaleX, 3.75f, kTol);  // 1.5 / 0.4
  // One rectangle: one jump key.
  EXPECT_EQ(AnchorScaleKeys({rects[0]}, 1.0f).size(), 1u);
}

TEST(PanZoomGeometry, ZoomCodes) {
  EXPECT_FLOAT_EQ(ZoomLevel0, 1.1f);
  EXPECT_FLOAT_EQ(ZoomLevel1, 1.375f);
  // The five landscape pairs: (code, scale, PosX), 0.495 x 1.375 = 0.680625, 0.495 x 1.1 = 0.5445.
  struct Case {
    int code;
    float scale, posX;
  };
  const Case cases[] = {{9, 1.375f, 0.319375f}, {5, 1.375f, 0.680625f}, {8, 1.1f, 0.4555f},
                        {1, 1.375f, 0.5f},      {0, 1.1f, 0.5f},        {4, 1.1f, 0.5445f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(ZoomScale(c.code), c.scale, 1e-6) << c.code;
    ASSERT_TRUE(LandscapePosX(c.code, ZoomScale(c.code)).has_value()) << c.code;
    EXPECT_NEAR(*LandscapePosX(c.code, ZoomScale(c.code)), c.posX, 1e-6) << c.code;
  }
  EXPECT_EQ(ZoomScale(2), 1.0f);
  EXPECT_EQ(ZoomScale(3), 1.0f);
  EXPECT_FALSE(LandscapePosX(12, 1.0f).has_value());  // bits 2-3 = 3: no key

  // Portrait travel: aspect 0.8 on 4 s: bounds (0.75, 0.25, 0.66): Y2 = min(0.66 + 0.09 x 2,
  // 0.75) = 0.75, Y1 = max(0.66 - 0.18, 0.25) = 0.48.
  PortraitTravel t = PortraitBounds(0.8f, 4.0f);
  EXPECT_NEAR(t.y2, 0.75f, 1e-6);
  EXPECT_NEAR(t.y1, 0.48f, 1e-6);
  EXPECT_NEAR(*PortraitPosY(32, t), 0.75f, 1e-6);
  EXPECT_NEAR(*PortraitPosY(16, t), 0.48f, 1e-6);
  EXPECT_NEAR(*PortraitPosY(0, t), 0.5f, 1e-6);
  EXPECT_FALSE(PortraitPosY(48, t).has_value());
  // Aspect 0.75 is not above 0.75: bounds (0.97, 0.03, 0.8); 1 s reaches 0.17 x 0.5 = 0.085.
  t = PortraitBounds(0.75f, 1.0f);
  EXPECT_NEAR(t.y2, 0.885f, 1e-6);
  EXPECT_NEAR(t.y1, 0.715f, 1e-6);
  // A long segment stops at the bounds.
  t = PortraitBounds(0.5f, 20.0f);
  EXPECT_NEAR(t.y2, 0.97f, 1e-6);
  EXPECT_NEAR(t.y1, 0.03f, 1e-6);
}
