/*
 * Lays effects from a copy of the list onto the picked music events, one effect per event, each
 * running from the event time for its impulse length or kDefaultLength. CheckCancel runs before
 * each placement.
 */
#include "effects/OneOffComp.h"

#include "effects/PickMusicEvents.h"
#include "framework/ProgressState.h"
#include "platform/crt/Crt.h"
#include "timeline/ImpulseParam.h"

namespace effects {

OneOffComp::~OneOffComp() = default;

void OneOffComp::Compose(IVXAppInfo* appInfo, constr::WorkLists& lists) {
  const EffectList list = effects_;
  if (list.empty()) return;

  std::vector<MusicEvent> events;
  // Only bits 0x1c of the flags reach the picker; bit 0 instead chooses random or in-turn picking
  // below.
  PickMusicEvents(appInfo, flags_ & 0x1c, static_cast<float>(eventsPerMinute_), kWindow, events);

  const std::size_t n = list.size();
  for (std::size_t i = 0; i < events.size(); ++i) {
    CheckCancel();
    // The flags always ask for a random pick; in turn otherwise.
    const std::size_t p = ((flags_ & 1) ? static_cast<std::size_t>(crt::rand()) : i) % n;
    const auto& effect = list[p];
    const auto* impulse = dynamic_cast<const destl::ImpulseParam*>(effect.get());
    const float length = impulse ? impulse->GetImpulseLength() : kDefaultLength;
    const float t = events[i].time;
    lists.effects.push_back({effect, t, t + length, -1});
  }
}

}  // namespace effects
