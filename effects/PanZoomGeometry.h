// The geometry of picture pan and zoom, free of the host and of the effect objects so that each
// step can be checked on its own: key rectangles, the plan of a region of interest, stretching
// moving rectangles into the transitions, the anchor and scale key frames, and the zoom codes of
// the default effect.
//
// Rectangles are fractions of the picture's width and height (0..1, y downwards: "up" means a
// smaller value). Picture sizes are pixels.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "construction/TimeSegment.h"

namespace effects {

// One key rectangle of a picture.
struct KeyRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;

  float Width() const { return right - left; }
  float Height() const { return bottom - top; }
};

// One key frame of the anchor and scale group: the time is a fraction of the effect's span.
struct AnchorScaleKey {
  float time = 0.0f;
  bool interpolate = false;  // false: a jump to the values
  float anchorX = 0.0f;
  float anchorY = 0.0f;
  float scaleX = 0.0f;
  float scaleY = 0.0f;
};

// The two zoom levels of the default effect: 1.1 and 1.25 times that (1.375).
inline constexpr float ZoomLevel0 = static_cast<float>(0.1 + 1.0);
inline constexpr float ZoomLevel1 = ZoomLevel0 * 1.25f;

namespace panzoom {

// ---- Key rectangles ----------------------------------------------------------------------------

// A rectangle that cannot be shown: an edge that is not a finite number, or no width or no height
// (its scale would be infinite).
bool IsDegenerate(const KeyRect& r);

// The whole picture, each edge within 0.001.
bool IsWholePicture(const KeyRect& r);

// Brings the rectangle inside the picture keeping its aspect (width / height): width and height
// are capped at 1, an edge outside is moved in with its opposite edge, and a rectangle that lost
// its aspect on the way is narrowed (or flattened) back to it on the side with less free room.
KeyRect ClampKeepingAspect(KeyRect r);

// When s and e are equal (every edge within 0.001), s is moved inside itself by 15% on each side,
// so that a plan never stands still.
void ShrinkIfEqual(KeyRect& s, const KeyRect& e);

// ---- A region of interest ----------------------------------------------------------------------

// Grows a small region (under a third of the picture both ways) to a third, widens or heightens
// it towards 4:3 in pixels, trims it to exactly 4:3 and truncates the edges to multiples of 0.001.
// width and height are the picture's pixel size, both above 0.
KeyRect FitRegionTo43(KeyRect r, int width, int height);

// Which motion a region plan takes.
enum class RegionCase {
  LandscapeLarge,     // the region covers more than half the picture: a full-height frame and R
  LandscapeSmall,     // less than a quarter: the whole picture and a frame close to R
  LandscapeCentred,   // centred: R panned by its balanced margins
  LandscapeOffCentre, // the centred 60% frame and R
  PortraitBand,       // a full-width 4:3 band and the band shrunk
  PortraitPan,        // R with its margins, panned vertically
};

// The margins of a fitted region, balanced so that the region grown by them is 4:3 in pixels,
// and the two area measures the plan decides on.
struct RegionMeasures {
  double aspect = 0.0;       // width / height of the picture in pixels
  double mx = 0.0;           // horizontal margin, each side
  double my = 0.0;           // vertical margin, top and bottom
  double areaRatio = 0.0;    // area of R grown by its margins over the area of R
  double inverseArea = 0.0;  // 1 / area of R
};
RegionMeasures MeasureRegion(const KeyRect& r, int width, int height);

// The case a fitted region falls into, and how many variants it has (the random draw picks one:
// draw mod variants).
RegionCase ClassifyRegion(const KeyRect& r, bool portrait, int width, int height);
int VariantCount(RegionCase c);

// The start and end rectangles [S, E] of the pan and zoom over a fitted region r, for a segment of
// `length` seconds; `draw` is the random value that picks the variant of the case. Both are
// clamped inside the picture keeping their aspect; S never equals E.
std::vector<KeyRect> PlanRegion(const KeyRect& r, bool portrait, int width, int height, float length, int draw);

// ---- Moving key rectangles ---------------------------------------------------------------------

// The shares a and b of cut segment i taken by the transitions into and out of it. The first and
// the last segment act as if a transition of up to one second led in and out. A segment without
// length has none.
std::pair<float, float> TransitionFractions(const std::vector<constr::TimeSegment>& cuts, std::size_t i);

// The rectangle at parameter p along the line from r0 (0) to r1 (1), p pulled back so that no
// edge that moves leaves the picture (an edge already outside is not held) and so that its width
// and height stay at least half the smaller of r0's and r1's (a strong zoom never collapses or
// turns the picture inside out).
KeyRect ExtrapolateInside(const KeyRect& r0, const KeyRect& r1, double p);

// Replaces the first two rectangles by the ones that, interpolated over the segment, pass the
// original two in the middle of the transitions (at the times a/2 and 1 - b/2). Fewer than two
// rectangles, or transitions that fill the whole segment, leave the list as it is.
void FitToTransitions(std::vector<KeyRect>& rects, float a, float b);

// The horizontal scale correction of a portrait picture shown as a simple zoom: the aspect of the
// first rectangle; 1 otherwise.
float ScaleFix(const std::vector<KeyRect>& rects, bool portrait, bool simpleZoom);

// The anchor and scale key frames over the rectangles: the first as a jump at 0, then 20
// interpolated steps from each rectangle to the next, the steps of all rectangles spread evenly
// over 0..1.
std::vector<AnchorScaleKey> AnchorScaleKeys(const std::vector<KeyRect>& rects, float fix);

// ---- Zoom codes of the default effect ----------------------------------------------------------

// Bits 0-1: 0 ZoomLevel0, 1 ZoomLevel1, 2 and 3 no zoom (1.0).
float ZoomScale(int code);
// Bits 2-3 of a landscape code: centre, 0.495 x scale, 1 - 0.495 x scale, or no position key.
std::optional<float> LandscapePosX(int code, float scale);

// The vertical travel of a portrait picture of the given aspect (width / height) over a segment
// of `length` seconds: the lower and upper positions Y1 and Y2.
struct PortraitTravel {
  float y1 = 0.0f;
  float y2 = 0.0f;
};
PortraitTravel PortraitBounds(float aspect, float length);
// Bits 4-5 of a portrait code: 0.5, Y1, Y2, or no position key.
std::optional<float> PortraitPosY(int code, const PortraitTravel& travel);

}  // namespace panzoom
}  // namespace effects
