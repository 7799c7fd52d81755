// The work lists of one construction. They are made empty when a construction starts, each step
// fills or changes its own lists in turn (cut points, media, transitions, effects), and the last
// step reads them all to write the timeline; they live no longer than the construction.
#pragma once

#include <memory>
#include <vector>

#include "construction/TimeSegment.h"
#include "timeline/EffectParam.h"

namespace constr {

// One effect placed in time by a compositor or a style's compose step.
struct PlacedEffect {
  std::shared_ptr<destl::EffectParam> effect;
  float start = 0.0f;  // seconds, music time
  float end = 0.0f;
  // The cut segment the effect belongs to (laid on that cut's clip); -1 for none (laid over the
  // whole video composition).
  int segment = -1;
};

using PlacedEffects = std::vector<PlacedEffect>;

struct WorkLists {
  // Music time, in order, covering the music.
  std::vector<TimeSegment> cuts;
  // One per cut, of the same index: first the length of source material the cut consumes, then,
  // once media are selected, the material itself.
  std::vector<TimeSegment> media;
  // Entry j for the boundary between cut j and cut j + 1; null for a plain cut.
  std::vector<std::shared_ptr<destl::EffectParam>> transitions;
  // Only appended to, in the order the compose steps place them.
  PlacedEffects effects;
};

// Keeps every placed effect inside the movie, which runs from the start of the first cut to the
// stop of the last: an effect that would start at or after the movie's end, or end at or before
// its start (or whose times are no numbers), is dropped; one that would run past either end is cut
// back to it. Without a cut there is no movie to bound, and the list is left alone.
void KeepEffectsInsideMovie(WorkLists& lists);

}  // namespace constr
