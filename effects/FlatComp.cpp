#include "effects/FlatComp.h"

namespace effects {

FlatComp::~FlatComp() = default;

void FlatComp::Compose(IVXAppInfo*, const std::vector<constr::TimeSegment>& cuts,
                       const std::vector<constr::TimeSegment>&, EffectList& effects, TimeRangeList& ranges,
                       SegmentIndexList& indices) {
  if (effects_.empty()) return;
  const std::size_t n = effects_.size();
  for (std::size_t d = 0; d < cuts.size(); ++d) {
    // Shared, not copied; an empty entry leaves the segment without effect.
    const auto& effect = effects_[d % n];
    if (effect) Place(effect, cuts[d].start, cuts[d].stop, static_cast<int>(d), effects, ranges, indices);
  }
}

}  // namespace effects
