#include "effects/GlobalComp.h"

namespace effects {

GlobalComp::~GlobalComp() = default;

void GlobalComp::Compose(IVXAppInfo*, constr::WorkLists& lists) {
  const auto& cuts = lists.cuts;
  // Without a cut there is no production to lay an effect over.
  if (cuts.empty()) return;
  const float start = cuts.front().start;
  const float stop = cuts.back().stop;
  for (const auto& effect : effects_) lists.effects.push_back({effect, start, stop, -1});
}

}  // namespace effects
