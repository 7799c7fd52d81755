/*
 * Keeps the current weights and their running sums. A draw takes r below the last sum, returns the
 * first position whose running sum exceeds r, halves that weight and rebuilds the sums from that
 * position on.
 */
#include "photo/WeightedIndexSelector.h"

#include "platform/crt/Crt.h"

namespace style {

void WeightedIndexSelector::Init(int n, int w) {
  if (n < 0) n = 0;
  initial_.assign(static_cast<std::size_t>(n), w);
  current_ = initial_;
  cumulative_.assign(static_cast<std::size_t>(n), 0);
  total_ = n * w;
  Reset();
}

void WeightedIndexSelector::Reset() {
  current_ = initial_;
  // With total 0 there is nothing to rebuild, since Pick then draws uniformly.
  if (total_ >= 1) RebuildCumulative(0);
}

void WeightedIndexSelector::RebuildCumulative(int start) {
  if (current_.empty()) return;
  int a = start > 0 ? cumulative_[static_cast<std::size_t>(start - 1)] : 0;
  for (std::size_t i = static_cast<std::size_t>(start); i < current_.size(); ++i) {
    a += current_[i];
    cumulative_[i] = a;
  }
}

int WeightedIndexSelector::Pick() {
  const auto n = static_cast<unsigned>(current_.size());
  if (total_ == 0) return static_cast<int>(static_cast<unsigned>(crt::rand()) % n);
  int s = cumulative_.back();
  if (s == 0) {
    Reset();
    s = total_;
  }
  const int r = static_cast<int>(static_cast<unsigned>(crt::rand()) % static_cast<unsigned>(s));
  std::size_t i = 0;
  while (i + 1 < cumulative_.size() && !(r < cumulative_[i])) ++i;
  current_[i] /= 2;
  RebuildCumulative(static_cast<int>(i));
  return static_cast<int>(i);
}

}  // namespace style
