/*
 * Scores how well a span fits a clip on a log scale of the stretch factor, and trims the overlap
 * where two neighbouring segments meet.
 */
#include "styles/kovrid/ClipFit.h"

#include <cmath>
#include <limits>

namespace style {

ClipFit ClipFit::Make(float duration, float low, float high) {
  ClipFit fit;
  fit.duration = duration;
  fit.logLow = std::log(low);
  fit.logHigh = std::log(high);
  return fit;
}

bool ClipFit::IsPresent() const { return duration > 0.0f && std::isfinite(duration); }

float StretchFitScore(const ClipFit& clip, float span) {
  if (!clip.IsPresent() || !(span > 0.0f)) return -std::numeric_limits<float>::infinity();
  // Duration 4, span 5, high bound 1.5: a = log 1.25 ≈ 0.223 and hi ≈ 0.405, so the last line
  // gives about (0.405 − 0.223) / 0.406 ≈ 0.45.
  const float a = std::log(span / clip.duration);
  const float eps = 0.0001f;
  const float lo = clip.logLow, hi = clip.logHigh;
  if (a < lo + eps) return 10.0f * (lo - a) / (lo - eps);
  if (a + eps > hi) return -5.0f * (a - hi) / (hi + eps);
  if (a < 0.0f) return (lo - a) / (lo - eps);
  return (hi - a) / (hi + eps);
}

double QuarterOverlap(double overlap) {
  const double quarter = overlap / 4.0;
  // Overlap 1.0 keeps 0.25; overlap 0.6 gives 0.15, which is under 0.2, so it keeps 0.
  return quarter >= 0.2 ? quarter : 0.0;
}

void TrimSegmentOverlap(float* nextStart, float* stop, float* mediaStop, float* nextMediaStart, double ratio,
                        double nextRatio, double keep) {
  const float overlap = *stop - *nextStart;
  // Overlap 1.0 with keep 0.25 gives e = 0.375: the start moves 0.375 later and the stop 0.375
  // earlier, leaving 0.25.
  const double e = (overlap - keep) / 2.0;
  if (keep >= 0.05) {
    *nextStart = static_cast<float>(*nextStart + e);
    *stop = static_cast<float>(*stop - e);
  } else {
    const float mid = (*nextStart + *stop) / 2.0f;
    *nextStart = mid;
    *stop = mid;
  }
  *mediaStop = static_cast<float>(*mediaStop - e * ratio);
  *nextMediaStart = static_cast<float>(*nextMediaStart + e * nextRatio);
}

}  // namespace style
