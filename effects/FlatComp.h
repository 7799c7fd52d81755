// Lays the effects of its list over the cut segments in turn: segment d gets the effect at
// position d mod n; an empty entry leaves its segments without effect.
#pragma once

#include "effects/Compositor.h"

namespace effects {

class FlatComp : public Compositor {
 public:
  FlatComp() = default;
  ~FlatComp() override;

  void Compose(IVXAppInfo* appInfo, constr::WorkLists& lists) override;
};

}  // namespace effects
