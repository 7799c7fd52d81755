// The window in which the cut-point walk looks for the next cut: the beats between
// t + start offset and t + end offset, each scored by its strength less a weight that is 1 at
// both window edges and the pivot weight at t + pivot offset, so beats near the pivot are
// preferred.
#pragma once

#include <vector>

#include "construction/TimedData.h"

namespace constr {

class BeatWindow {
 public:
  BeatWindow() = default;

  // origin := origin; beat times and strengths from the series.
  void Load(const TimedData& beats, float origin);
  void SetWindow(float start, float end, float pivot);
  void SetPivotWeight(float weight);

  // The best beat time in the window around t, or -1.0 when the window holds no beat. The
  // earliest of equally scored beats wins.
  float PickBest(float t) const;

 private:
  float startOffset_ = 0.5f;
  float endOffset_ = 2.0f;
  float pivotOffset_ = 1.0f;
  float pivotWeight_ = 0.5f;
  float origin_ = 0.0f;
  std::vector<float> strengths_;
  std::vector<float> times_;
};

}  // namespace constr
