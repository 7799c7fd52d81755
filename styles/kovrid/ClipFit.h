// How well an animated clip fits a stretch of the movie, and how two neighbouring segments that a
// clip plays across are joined.
#pragma once

namespace style {

// One clip of the sequence as the fit score sees it: its natural duration and the natural
// logarithms of the smallest and largest stretch factor (span / natural duration) it allows.
struct ClipFit {
  float duration = -1.0f;  // seconds; not above 0 for a missing clip
  float logLow = 0.0f;
  float logHigh = 0.0f;

  // The logarithms are taken in single precision.
  static ClipFit Make(float duration, float low, float high);
  // A clip file that could not be read has no positive, finite duration.
  bool IsPresent() const;
};

// About 1 for a span equal to the clip's natural length, 0 at either stretch bound, below 0
// outside them (ten per log unit under the lower bound, five over the upper one, each relative
// to the bound). A missing clip, or a span that is not above 0, does not fit at all: minus
// infinity, never a NaN.
float StretchFitScore(const ClipFit& clip, float span);

// The overlap kept at a boundary inside a clip: a quarter of it when that is at least 0.2 s,
// else none.
double QuarterOverlap(double overlap);

// Shrinks the overlap of two neighbouring segments to `keep` (to nothing, at the midpoint, when
// keep is below 0.05), moving both ends by the same amount, and moves the media ends with them,
// scaled by each segment's media-per-cut ratio.
void TrimSegmentOverlap(float* nextStart, float* stop, float* mediaStop, float* nextMediaStart, double ratio,
                        double nextRatio, double keep);

}  // namespace style
