// Lays every effect of its list over the whole production: from the start of the first cut
// segment to the stop of the last, tied to no segment.
#pragma once

#include "effects/Compositor.h"

namespace effects {

class GlobalComp : public Compositor {
 public:
  GlobalComp() = default;
  ~GlobalComp() override;

  // With no cut segment nothing is placed.
  void Compose(IVXAppInfo* appInfo, constr::WorkLists& lists) override;
};

}  // namespace effects
