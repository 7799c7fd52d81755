// A compositor turns the cut list of a construction into effects placed in time. Each placed
// effect is appended, in step, to three parallel lists: the effect, its time range in seconds on
// the music timeline, and the index of the cut segment it belongs to (-1 for none). The lists are
// only appended to, never cleared, so a compositor run twice adds its effects twice.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "construction/TimeSegment.h"
#include "interfaces/vxstyle.h"
#include "timeline/EffectParam.h"

namespace effects {

using EffectList = std::vector<std::shared_ptr<destl::EffectParam>>;
using TimeRange = std::pair<float, float>;
using TimeRangeList = std::vector<TimeRange>;
using SegmentIndexList = std::vector<int>;

class Compositor {
 public:
  Compositor() = default;
  Compositor(const Compositor&) = default;
  Compositor& operator=(const Compositor&) = default;
  virtual ~Compositor();

  // Appends to the compositor's own effect list.
  void AddEffect(std::shared_ptr<destl::EffectParam> effect);
  // Empties the compositor's own effect list, so that a style can give it a new set.
  void ClearEffects() { effects_.clear(); }
  const EffectList& GetEffects() const { return effects_; }

  // `cuts` are the cut segments (music time), `media` the media segments of the same index.
  // Appends one entry to each of `effects`, `ranges` and `indices` per placed effect.
  virtual void Compose(IVXAppInfo* appInfo, const std::vector<constr::TimeSegment>& cuts,
                       const std::vector<constr::TimeSegment>& media, EffectList& effects, TimeRangeList& ranges,
                       SegmentIndexList& indices) = 0;

 protected:
  // Appends one placed effect to the three lists.
  static void Place(std::shared_ptr<destl::EffectParam> effect, float start, float end, int index, EffectList& effects,
                    TimeRangeList& ranges, SegmentIndexList& indices);

  EffectList effects_;
};

}  // namespace effects
