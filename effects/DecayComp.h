// Lays a pulse of one of its effects on each chosen music event: a copy of the effect per event,
// starting a share of the pulse before the event and never before the first cut. An effect that
// is a DecayParam gets its pulse length and pre-fraction from itself, and level and strength keys.
#pragma once

#include "effects/Compositor.h"

namespace effects {

class DecayComp : public Compositor {
 public:
  DecayComp() = default;
  ~DecayComp() override;

  // With an empty effect list, or no cut segment, nothing is placed and the host is not asked.
  void Compose(IVXAppInfo* appInfo, constr::WorkLists& lists) override;

  // Bit 0: pick effects at random (clear: in turn); bits 0x1c: the kind of music event asked for.
  int GetFlags() const { return flags_; }
  double GetEventsPerMinute() const { return eventsPerMinute_; }
  float GetWindow() const { return window_; }
  float GetDefaultDuration() const { return defaultDuration_; }
  float GetDefaultPreFraction() const { return defaultPreFraction_; }

 private:
  int flags_ = 262;                 // in turn, beats (262 & 0x1c = 4)
  double eventsPerMinute_ = 45.0;
  float window_ = 0.2f;             // isolation window of the event picker, seconds
  float defaultDuration_ = 1.0f;    // pulse length of an effect that carries none, seconds
  float defaultPreFraction_ = 0.0f; // share of the pulse before the event, for such an effect
};

}  // namespace effects
