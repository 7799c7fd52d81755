// Lays one of its effects, picked at random, on each chosen music event, for the impulse length
// of the effect (0.2 s for an effect that is not an ImpulseParam).
#pragma once

#include "effects/Compositor.h"

namespace effects {

class OneOffComp : public Compositor {
 public:
  OneOffComp() = default;
  ~OneOffComp() override;

  // With an empty effect list nothing is placed and the host is not asked.
  void Compose(IVXAppInfo* appInfo, constr::WorkLists& lists) override;

  int GetFlags() const { return flags_; }
  double GetEventsPerMinute() const { return eventsPerMinute_; }
  // The rate of chosen events (a style's own setting).
  void SetEventsPerMinute(double eventsPerMinute) { eventsPerMinute_ = eventsPerMinute; }

  static constexpr float kWindow = 0.2f;         // isolation window of the event picker, seconds
  static constexpr float kDefaultLength = 0.2f;  // length of an effect that is not an impulse

 private:
  int flags_ = 265;  // random pick, music events (265 & 0x1c = 8)
  double eventsPerMinute_ = 30.0;
};

}  // namespace effects
