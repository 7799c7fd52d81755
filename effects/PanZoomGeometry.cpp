#include "effects/PanZoomGeometry.h"

#include <algorithm>
#include <cmath>

namespace effects::panzoom {

namespace {

constexpr double kFourThirds = 4.0 / 3.0;

KeyRect Rect(double left, double top, double right, double bottom) {
  return KeyRect{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                 static_cast<float>(bottom)};
}

double Width(const KeyRect& r) { return static_cast<double>(r.right) - r.left; }
double Height(const KeyRect& r) { return static_cast<double>(r.bottom) - r.top; }

// Widens one axis by `amount` on each side. An edge that would fall below 0 stops there and the
// other edge takes twice the amount instead; the second edge never passes 1.
void WidenAxis(float& first, float& second, double amount) {
  double lo = first, hi = second;
  if (lo - amount < 0.0) {
    lo = 0.0;
    hi += 2.0 * amount;
  } else {
    lo -= amount;
    hi += amount;
  }
  first = static_cast<float>(lo);
  second = static_cast<float>(std::min(hi, 1.0));
}

float TruncateToThousandths(float x) { return static_cast<float>(std::trunc(x * 1000.0) * 0.001); }

KeyRect Shifted(const KeyRect& r, double dx, double dy) {
  return Rect(r.left + dx, r.top + dy, r.right + dx, r.bottom + dy);
}

// The rectangle whose edges lie at fraction f of the way from a to b.
KeyRect Between(const KeyRect& a, const KeyRect& b, double f) {
  auto at = [f](float u, float w) { return u + (static_cast<double>(w) - u) * f; };
  return Rect(at(a.left, b.left), at(a.top, b.top), at(a.right, b.right), at(a.bottom, b.bottom));
}

// The parameter p along the line from size s0 (at 0) to s1 (at 1), pulled back towards the two so
// that the size there is at least half the smaller of them. Sizes that are not both positive are
// left alone.
double KeepHalfTheSmallerSize(double s0, double s1, double p) {
  if (!(s0 > 0.0 && s1 > 0.0)) return p;
  const double least = 0.5 * std::min(s0, s1);
  if ((1.0 - p) * s0 + p * s1 < least) p = (least - s0) / (s1 - s0);
  return p;
}

AnchorScaleKey KeyOf(const KeyRect& r, float fix, float time, bool interpolate) {
  AnchorScaleKey k;
  k.time = time;
  k.interpolate = interpolate;
  k.anchorX = static_cast<float>((static_cast<double>(r.left) + r.right) / 2.0);
  k.anchorY = static_cast<float>((static_cast<double>(r.top) + r.bottom) / 2.0);
  k.scaleX = static_cast<float>(fix / Width(r));
  k.scaleY = static_cast<float>(1.0 / Height(r));
  return k;
}

}  // namespace

// ---- Key rectangles ----------------------------------------------------------------------------

bool IsDegenerate(const KeyRect& r) {
  if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.right) || !std::isfinite(r.bottom)) {
    return true;
  }
  return r.right == r.left || r.bottom == r.top;
}

bool IsWholePicture(const KeyRect& r) {
  return std::fabs(r.left) < 0.001 && std::fabs(r.top) < 0.001 && std::fabs(r.right - 1.0) < 0.001 &&
         std::fabs(r.bottom - 1.0) < 0.001;
}

KeyRect ClampKeepingAspect(KeyRect r) {
  const double aspect = Width(r) / Height(r);
  const double width = std::min(Width(r), 1.0);
  const double height = std::min(Height(r), 1.0);
  if (r.left < 0.0f) {
    r.left = 0.0f;
    r.right = static_cast<float>(width);
  }
  if (r.right > 1.0f) {
    r.right = 1.0f;
    r.left = static_cast<float>(1.0 - width);
  }
  if (r.top < 0.0f) {
    r.top = 0.0f;
    r.bottom = static_cast<float>(height);
  }
  if (r.bottom > 1.0f) {
    r.bottom = 1.0f;
    r.top = static_cast<float>(1.0 - height);
  }
  const double w = Width(r), h = Height(r);
  if (w / h > aspect) {
    const double narrowed = h * aspect;
    if (1.0 - r.right > r.left) {
      r.right = static_cast<float>(r.left + narrowed);
    } else {
      r.left = static_cast<float>(r.right - narrowed);
    }
  } else if (w / h < aspect) {
    const double flattened = w / aspect;
    if (1.0 - r.bottom > r.top) {
      r.bottom = static_cast<float>(r.top + flattened);
    } else {
      r.top = static_cast<float>(r.bottom - flattened);
    }
  }
  return r;
}

void ShrinkIfEqual(KeyRect& s, const KeyRect& e) {
  const bool equal = std::fabs(s.left - e.left) < 0.001 && std::fabs(s.top - e.top) < 0.001 &&
                     std::fabs(s.right - e.right) < 0.001 && std::fabs(s.bottom - e.bottom) < 0.001;
  if (!equal) return;
  s.left = static_cast<float>(s.left + 0.15 * Width(s));
  s.right = static_cast<float>(s.right - 0.15 * Width(s));
  s.top = static_cast<float>(s.top + 0.15 * Height(s));
  s.bottom = static_cast<float>(s.bottom - 0.15 * Height(s));
}

// ---- A region of interest ----------------------------------------------------------------------

KeyRect FitRegionTo43(KeyRect r, int width, int height) {
  const double W = width, H = height;

  // A region under a third of the picture both ways grows to a third around its centre.
  if (W * Width(r) < width / 3 && H * Height(r) < height / 3) {
    const double gx = ((width / 3) - W * Width(r)) * 0.5 / W;
    const double gy = ((height / 3) - H * Height(r)) * 0.5 / H;
    r = ClampKeepingAspect(Rect(r.left - gx, r.top - gy, r.right + gx, r.bottom + gy));
  }

  // Towards 4:3 in pixels.
  const double v = (W * Width(r)) / (H * Height(r));
  if (v < kFourThirds) {
    WidenAxis(r.left, r.right, (H * Height(r) * kFourThirds - W * Width(r)) * 0.5 / W);
  } else if (v > kFourThirds) {
    WidenAxis(r.top, r.bottom, (W * Width(r) * 0.75 - H * Height(r)) * 0.5 / H);
  }

  // Exactly 4:3: too narrow loses height at the bottom, too wide loses width on both sides.
  const double w = Width(r) * W, h = Height(r) * H;
  if (w / h < kFourThirds) {
    r.bottom = static_cast<float>(r.bottom - (h - 0.75 * w) / H);
  } else {
    const double trim = (w - kFourThirds * h) * 0.5 / W;
    r.left = static_cast<float>(r.left + trim);
    r.right = static_cast<float>(r.right - trim);
  }

  r.left = TruncateToThousandths(r.left);
  r.top = TruncateToThousandths(r.top);
  r.right = TruncateToThousandths(r.right);
  r.bottom = TruncateToThousandths(r.bottom);
  return r;
}

RegionMeasures MeasureRegion(const KeyRect& r, int width, int height) {
  RegionMeasures m;
  const double W = width, H = height;
  const double rw = Width(r), rh = Height(r);
  m.aspect = W / H;
  m.mx = std::min<double>(r.left, 1.0 - r.right);
  m.my = std::min<double>(r.top, 1.0 - r.bottom);
  // Balance the margins so that R grown by them is 4:3 in pixels; the smaller one (in pixels)
  // decides.
  if (H * m.my >= W * m.mx) {
    m.my = m.mx <= 0.0 ? 0.0 : ((rw + 2.0 * m.mx) * m.aspect * 0.75 - rh) * 0.5;
  } else {
    m.mx = m.my <= 0.0 ? 0.0 : ((rh + 2.0 * m.my) / (m.aspect * 0.75)) * 0.5 - rw * 0.5;
  }
  m.areaRatio = (rw + 2.0 * m.mx) * (rh + 2.0 * m.my) / (rw * rh);
  m.inverseArea = 1.0 / (rw * rh);
  return m;
}

RegionCase ClassifyRegion(const KeyRect& r, bool portrait, int width, int height) {
  const RegionMeasures m = MeasureRegion(r, width, height);
  if (portrait) {
    const bool band = (r.top < 0.2f && r.bottom > 0.8f) || m.my < 0.05 || (r.left < 0.2f && r.right > 0.8f) ||
                      m.mx < 0.05;
    return band ? RegionCase::PortraitBand : RegionCase::PortraitPan;
  }
  if (m.inverseArea < 2.0) return RegionCase::LandscapeLarge;
  if (m.inverseArea > 4.0) return RegionCase::LandscapeSmall;
  const bool centred = std::fabs((static_cast<double>(r.left) + r.right - 1.0) / 2.0) < 0.2 &&
                       std::fabs((static_cast<double>(r.top) + r.bottom - 1.0) / 2.0) < 0.2;
  return centred ? RegionCase::LandscapeCentred : RegionCase::LandscapeOffCentre;
}

int VariantCount(RegionCase c) { return c == RegionCase::LandscapeCentred ? 4 : 2; }

namespace {

// The start and end rectangles of a region's pan and zoom. A computed rectangle is clamped into
// the picture; the region itself is shown as it is.
struct RegionMove {
  KeyRect start;
  KeyRect end;
  bool clampStart = true;
  bool clampEnd = true;
};

// Variant 1 moves from `a` to `b`, any other variant from `b` to `a`.
RegionMove Between(const KeyRect& a, const KeyRect& b, int variant) {
  return variant == 1 ? RegionMove{a, b} : RegionMove{b, a};
}

// Variant 1 moves from `frame` to the region, any other variant from the region to `frame`.
RegionMove BetweenFrameAndRegion(const KeyRect& frame, const KeyRect& region, int variant) {
  RegionMove move = Between(frame, region, variant);
  if (variant == 1) {
    move.clampEnd = false;
  } else {
    move.clampStart = false;
  }
  return move;
}

// A full-height 4:3 frame on the region's horizontal centre.
RegionMove LargeRegionMove(const KeyRect& r, const RegionMeasures& m, int variant) {
  const double cx = (static_cast<double>(r.left) + r.right) / 2.0;
  const KeyRect f = Rect(cx - (2.0 / 3.0) / m.aspect, 0.0, cx + (2.0 / 3.0) / m.aspect, 1.0);
  return BetweenFrameAndRegion(f, r, variant);
}

// A frame between the whole picture and the region, nearer the region on longer segments.
RegionMove SmallRegionMove(const KeyRect& r, const RegionMeasures& m, int variant, double L) {
  const double g = 0.2 * std::min(std::max(L / 1.5, 1.0), 5.0);
  const double f = (m.areaRatio - 4.0) / 5.0 > 0.75 ? 0.6 : 0.85;
  const double k = f * g;
  const KeyRect z = Rect(k * r.left, k * r.top, 1.0 - k * (1.0 - r.right), 1.0 - k * (1.0 - r.bottom));
  const KeyRect whole{0.0f, 0.0f, 1.0f, 1.0f};
  return Between(z, whole, variant);
}

// The region panned by its balanced margins: right, left, down or up.
RegionMove CentredRegionMove(const KeyRect& r, const RegionMeasures& m, int variant) {
  const double dx = 2.0 * m.mx / m.areaRatio;
  const double dy = 2.0 * m.my / m.areaRatio;
  switch (variant) {
    case 0: return {Shifted(r, -dx, 0.0), Shifted(r, dx, 0.0)};
    case 1: return {Shifted(r, dx, 0.0), Shifted(r, -dx, 0.0)};
    case 2: return {Shifted(r, 0.0, -dy), Shifted(r, 0.0, dy)};
    default: return {Shifted(r, 0.0, dy), Shifted(r, 0.0, -dy)};
  }
}

// A centred 4:3 frame of 60% of the picture's height.
RegionMove OffCentreRegionMove(const KeyRect& r, const RegionMeasures& m, int variant) {
  const double side = (1.0 - 0.8 / m.aspect) / 2.0;
  const KeyRect c = Rect(side, 0.2, 1.0 - side, 0.8);
  return BetweenFrameAndRegion(c, r, variant);
}

// A full-width 4:3 band at the top when the region's centre lies in the upper half of the picture
// (y grows downwards), else at the bottom, and the band shrunk more on longer segments.
RegionMove PortraitBandMove(const KeyRect& r, const RegionMeasures& m, int variant, double L) {
  const double centre = (static_cast<double>(r.top) + r.bottom) / 2.0;
  const double bandHeight = 0.75 * m.aspect;
  const KeyRect band = ClampKeepingAspect(centre < 0.5 ? Rect(0.0, 0.03, 1.0, 0.03 + bandHeight)
                                                       : Rect(0.0, 0.97 - bandHeight, 1.0, 0.97));
  const double h = 0.25 * std::min(std::max(L / 1.5, 1.0), 4.0);
  const double inX = h * 0.2 * Width(band), inY = h * 0.2 * Height(band);
  const KeyRect shrunk = Rect(band.left + inX, band.top + inY, band.right - inX, band.bottom - inY);
  return Between(shrunk, band, variant);
}

// The region widened by its margins and moved down or up by twice the vertical one, less on
// segments under 2 s.
RegionMove PortraitPanMove(const KeyRect& r, const RegionMeasures& m, int variant, double L) {
  const double q = L / std::max(L, 2.0);
  const KeyRect low = Rect(r.left - q * m.mx, r.top, r.right + q * m.mx, r.bottom + 2.0 * q * m.my);
  const KeyRect high = Rect(r.left - q * m.mx, r.top - 2.0 * q * m.my, r.right + q * m.mx, r.bottom);
  return Between(low, high, variant);
}

RegionMove MoveFor(RegionCase kind, const KeyRect& r, const RegionMeasures& m, int variant, double L) {
  switch (kind) {
    case RegionCase::LandscapeLarge: return LargeRegionMove(r, m, variant);
    case RegionCase::LandscapeSmall: return SmallRegionMove(r, m, variant, L);
    case RegionCase::LandscapeCentred: return CentredRegionMove(r, m, variant);
    case RegionCase::LandscapeOffCentre: return OffCentreRegionMove(r, m, variant);
    case RegionCase::PortraitBand: return PortraitBandMove(r, m, variant, L);
    case RegionCase::PortraitPan: break;
  }
  return PortraitPanMove(r, m, variant, L);
}

}  // namespace

std::vector<KeyRect> PlanRegion(const KeyRect& r, bool portrait, int width, int height, float length, int draw) {
  const RegionMeasures m = MeasureRegion(r, width, height);
  const RegionCase kind = ClassifyRegion(r, portrait, width, height);
  RegionMove move = MoveFor(kind, r, m, draw % VariantCount(kind), length);
  if (move.clampStart) move.start = ClampKeepingAspect(move.start);
  if (move.clampEnd) move.end = ClampKeepingAspect(move.end);
  ShrinkIfEqual(move.start, move.end);
  return {move.start, move.end};
}

// ---- Moving key rectangles ---------------------------------------------------------------------

std::pair<float, float> TransitionFractions(const std::vector<constr::TimeSegment>& cuts, std::size_t i) {
  const std::size_t n = cuts.size();
  if (i >= n) return {0.0f, 0.0f};
  const float B = cuts[i].start, D = cuts[i].stop;
  const float length = D - B;
  if (!(length > 0.0f) || !std::isfinite(length)) return {0.0f, 0.0f};

  float K;  // where the transition in ends
  if (i > 0) {
    K = cuts[i - 1].stop;
  } else {
    K = std::min(B + 1.0f, D);
    if (n >= 2) K = std::min(K, cuts[1].start);
  }
  float M;  // where the transition out begins
  if (i + 1 < n) {
    M = cuts[i + 1].start;
  } else {
    M = std::max(D - 1.0f, B);
    if (i >= 1) M = std::max(M, cuts[i - 1].stop);
  }
  return {(K - B) / length, (D - M) / length};
}

KeyRect ExtrapolateInside(const KeyRect& r0, const KeyRect& r1, double p) {
  const float KeyRect::*edges[] = {&KeyRect::left, &KeyRect::right, &KeyRect::top, &KeyRect::bottom};
  for (auto edge : edges) {
    const double u = r0.*edge, w = r1.*edge;
    if (std::fabs(w - u) <= 0.001) continue;
    const double v = (1.0 - p) * u + p * w;
    if (v < 0.0 && u > -0.001 && w > -0.001) {
      p = (0.0 - u) / (w - u);
    } else if (v > 1.0 && u < 1.001 && w < 1.001) {
      p = (1.0 - u) / (w - u);
    }
  }
  // Nor may a zoom carried on past the smaller rectangle shrink the picture's frame to nothing and
  // turn it inside out: the stretched rectangle keeps at least half the smaller rectangle's width
  // and height, so stretching at most doubles the tighter of the two zooms.
  p = KeepHalfTheSmallerSize(Width(r0), Width(r1), p);
  p = KeepHalfTheSmallerSize(Height(r0), Height(r1), p);
  auto at = [p](float u, float w) { return (1.0 - p) * u + p * w; };
  return Rect(at(r0.left, r1.left), at(r0.top, r1.top), at(r0.right, r1.right), at(r0.bottom, r1.bottom));
}

void FitToTransitions(std::vector<KeyRect>& rects, float a, float b) {
  if (rects.size() < 2) return;
  const double span = 1.0 - a / 2.0 - b / 2.0;
  // Transitions that meet or overlap leave no time between them to reach both rectangles.
  if (!(span > 0.0)) return;
  const KeyRect r0 = rects[0], r1 = rects[1];
  rects[0] = ExtrapolateInside(r0, r1, -(a / 2.0) / span);
  rects[1] = ExtrapolateInside(r0, r1, 1.0 + (b / 2.0) / span);
}

float ScaleFix(const std::vector<KeyRect>& rects, bool portrait, bool simpleZoom) {
  if (!portrait || !simpleZoom || rects.empty()) return 1.0f;
  return static_cast<float>(Width(rects[0]) / Height(rects[0]));
}

std::vector<AnchorScaleKey> AnchorScaleKeys(const std::vector<KeyRect>& rects, float fix) {
  std::vector<AnchorScaleKey> keys;
  if (rects.empty()) return keys;
  keys.push_back(KeyOf(rects[0], fix, 0.0f, false));
  const std::size_t n = rects.size();
  for (std::size_t k = 1; k < n; ++k) {
    for (int j = 1; j <= 20; ++j) {
      const float step = static_cast<float>(j) / 20.0f;
      const float time = (static_cast<float>(k - 1) + step) / static_cast<float>(n - 1);
      keys.push_back(KeyOf(Between(rects[k - 1], rects[k], step), fix, time, true));
    }
  }
  return keys;
}

// ---- Zoom codes --------------------------------------------------------------------------------

float ZoomScale(int code) {
  switch (code & 3) {
    case 0: return ZoomLevel0;
    case 1: return ZoomLevel1;
    default: return 1.0f;
  }
}

std::optional<float> LandscapePosX(int code, float scale) {
  switch ((code >> 2) & 3) {
    case 0: return 0.5f;
    case 1: return static_cast<float>(0.495 * scale);
    case 2: return static_cast<float>(1.0 - 0.495 * scale);
    default: return std::nullopt;
  }
}

PortraitTravel PortraitBounds(float aspect, float length) {
  double upper = 0.97, lower = 0.03, middle = 0.8;
  if (aspect > 0.75f && aspect <= 1.0f) upper = 0.75, lower = 0.25, middle = 0.66;
  const double reach = (upper - middle) * length / 2.0;
  PortraitTravel t;
  t.y2 = static_cast<float>(std::min(middle + reach, upper));
  t.y1 = static_cast<float>(std::max(middle - reach, lower));
  return t;
}

std::optional<float> PortraitPosY(int code, const PortraitTravel& travel) {
  switch ((code >> 4) & 3) {
    case 0: return 0.5f;
    case 1: return travel.y1;
    case 2: return travel.y2;
    default: return std::nullopt;
  }
}

}  // namespace effects::panzoom
