#include "effects/Compositor.h"

namespace effects {

Compositor::~Compositor() = default;

void Compositor::AddEffect(std::shared_ptr<destl::EffectParam> effect) { effects_.push_back(std::move(effect)); }

void Compositor::Place(std::shared_ptr<destl::EffectParam> effect, float start, float end, int index,
                       EffectList& effects, TimeRangeList& ranges, SegmentIndexList& indices) {
  effects.push_back(std::move(effect));
  ranges.emplace_back(start, end);
  indices.push_back(index);
}

}  // namespace effects
