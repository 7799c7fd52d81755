/*
 * Bounds the placed effects of a construction to the span of its cut list: effects wholly outside
 * are dropped and the rest are clipped.
 */
#include "construction/WorkLists.h"

#include <vector>

namespace constr {

void KeepEffectsInsideMovie(WorkLists& lists) {
  if (lists.cuts.empty()) return;
  const float begin = lists.cuts.front().start;
  const float end = lists.cuts.back().stop;
  std::erase_if(lists.effects, [&](const PlacedEffect& e) { return !(e.start < end) || !(e.end > begin); });
  for (PlacedEffect& e : lists.effects) {
    if (e.start < begin) e.start = begin;
    if (e.end > end) e.end = end;
  }
}

}  // namespace constr
