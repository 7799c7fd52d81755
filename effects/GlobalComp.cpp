#include "effects/GlobalComp.h"

namespace effects {

GlobalComp::~GlobalComp() = default;

void GlobalComp::Compose(IVXAppInfo*, const std::vector<constr::TimeSegment>& cuts,
                         const std::vector<constr::TimeSegment>&, EffectList& effects, TimeRangeList& ranges,
                         SegmentIndexList& indices) {
  // Without a cut there is no production to lay an effect over.
  if (cuts.empty()) return;
  const float start = cuts.front().start;
  const float stop = cuts.back().stop;
  for (const auto& effect : effects_) Place(effect, start, stop, -1, effects, ranges, indices);
}

}  // namespace effects
