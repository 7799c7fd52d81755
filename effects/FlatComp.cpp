#include "effects/FlatComp.h"

#include "framework/ProgressState.h"

namespace effects {

FlatComp::~FlatComp() = default;

void FlatComp::Compose(IVXAppInfo*, constr::WorkLists& lists) {
  if (effects_.empty()) return;
  const std::size_t n = effects_.size();
  const auto& cuts = lists.cuts;
  for (std::size_t d = 0; d < cuts.size(); ++d) {
    CheckCancel();
    // Shared, not copied; an empty entry leaves the segment without effect.
    const auto& effect = effects_[d % n];
    if (effect) lists.effects.push_back({effect, cuts[d].start, cuts[d].stop, static_cast<int>(d)});
  }
}

}  // namespace effects
