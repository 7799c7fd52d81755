// The placed effects of a construction's work lists read field by field, so that a test can
// compare the effects, their ranges or their cut indices each with a list of its own.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "construction/WorkLists.h"

namespace placedtest {

struct PlacedFields {
  std::vector<std::shared_ptr<destl::EffectParam>> effects;
  std::vector<std::pair<float, float>> ranges;
  std::vector<int> indices;

  PlacedFields() = default;
  explicit PlacedFields(const constr::PlacedEffects& placed) {
    for (const constr::PlacedEffect& p : placed) {
      effects.push_back(p.effect);
      ranges.emplace_back(p.start, p.end);
      indices.push_back(p.segment);
    }
  }
};

}  // namespace placedtest
