// Draws positions 0..n-1 at random, each with a weight that halves every time it is drawn, so a
// position drawn often makes way for the others. When every weight has dropped to 0 they are all
// restored. Draws come from the platform C runtime's generator.
#pragma once

#include <vector>

namespace style {

class WeightedIndexSelector {
 public:
  // n positions of weight w each; the current weights start at w.
  void Init(int n, int w);
  // Current weights := initial weights.
  void Reset();
  // One draw. Without any weight (no positions, or weight 0) the draw is rand() % n, which the
  // caller must not ask for with n = 0.
  int Pick();
  // cumulative[i] := current[0] + ... + current[i] for i from start on.
  void RebuildCumulative(int start);

  int Count() const { return static_cast<int>(current_.size()); }
  const std::vector<int>& CurrentWeights() const { return current_; }

 private:
  int total_ = 0;
  std::vector<int> initial_;
  std::vector<int> current_;
  std::vector<int> cumulative_;
};

}  // namespace style
