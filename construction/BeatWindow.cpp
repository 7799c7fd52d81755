/*
 * Picks the next cut from beat times and strengths copied out of a series. The window offsets and
 * pivot weight are set before each PickBest, and each call scans every beat afresh.
 */
#include "construction/BeatWindow.h"

namespace constr {

void BeatWindow::Load(const TimedData& beats, float origin) {
  origin_ = origin;
  times_ = beats.GetTimes();
  strengths_ = beats.GetValues();
}

void BeatWindow::SetWindow(float start, float end, float pivot) {
  startOffset_ = start;
  endOffset_ = end;
  pivotOffset_ = pivot;
}

void BeatWindow::SetPivotWeight(float weight) { pivotWeight_ = weight; }

float BeatWindow::PickBest(float t) const {
  const float d = t - origin_;
  const float lo = d + startOffset_;
  const float hi = d + endOffset_;
  const float pivot = d + pivotOffset_;
  const float w = pivotWeight_;
  float best = -1.0f;
  float bestScore = -1.0f;
  // A series whose value list is shorter than its time list has no strength for the rest.
  const size_t n = times_.size() < strengths_.size() ? times_.size() : strengths_.size();
  for (size_t k = 0; k < n; ++k) {
    const float b = times_[k];
    // The window is placed at t less the origin, so beat times count from the origin.
    if (!(lo <= b && b <= hi)) continue;
    float v;
    if (b >= pivot) {
      // Example with the window SelectCutPoints sets for x = 2 and weight 0.5: lo = t+1, pivot =
      // t+2, hi = t+4. A beat at t+3 gets v = 0.5 + 1 × 0.5 / 2 = 0.75.
      v = w + (b - pivot) * (1.0f - w) / (hi - pivot);
    } else {
      v = 1.0f - (1.0f - w) * (b - lo) / (pivot - lo);
    }
    const float score = strengths_[k] - v;
    // bestScore starts at -1, so a beat of strength 0 at a window edge (v = 1, score -1) is never
    // chosen.
    if (score > bestScore) {
      best = b;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace constr
