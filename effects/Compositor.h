// A compositor turns the cut list of a construction into effects placed in time: it reads the
// cut and media segments of the work lists and appends one record per placed effect to their
// effect list. That list is only appended to, never cleared, so a compositor run twice adds its
// effects twice.
#pragma once

#include <memory>
#include <vector>

#include "construction/WorkLists.h"
#include "interfaces/vxstyle.h"
#include "timeline/EffectParam.h"

namespace effects {

using EffectList = std::vector<std::shared_ptr<destl::EffectParam>>;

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

  // Reads `lists.cuts` (music time) and `lists.media` (the media segment of each cut) and appends
  // the effects it places to `lists.effects`; the other lists are left as they are.
  virtual void Compose(IVXAppInfo* appInfo, constr::WorkLists& lists) = 0;

 protected:
  EffectList effects_;
};

}  // namespace effects
