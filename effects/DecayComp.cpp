#include "effects/DecayComp.h"

#include <algorithm>

#include "effects/PickMusicEvents.h"
#include "framework/ProgressState.h"
#include "platform/crt/Crt.h"
#include "timeline/DecayParam.h"

namespace effects {

DecayComp::~DecayComp() = default;

void DecayComp::Compose(IVXAppInfo* appInfo, constr::WorkLists& lists) {
  const auto& cuts = lists.cuts;
  // Pulses never start before the first cut; without a cut there is nothing to lay them on.
  if (effects_.empty() || cuts.empty()) return;

  std::vector<MusicEvent> events;
  PickMusicEvents(appInfo, flags_ & 0x1c, static_cast<float>(eventsPerMinute_), window_, events);

  const std::size_t n = effects_.size();
  const float firstCut = cuts.front().start;
  for (std::size_t i = 0; i < events.size(); ++i) {
    CheckCancel();
    const float t = events[i].time;
    const float s = events[i].strength;
    const std::size_t p = ((flags_ & 1) ? static_cast<std::size_t>(crt::rand()) : i) % n;
    // Each event gets its own copy, so its keys are its own.
    if (!effects_[p]) continue;
    std::shared_ptr<destl::EffectParam> clone(effects_[p]->Clone());
    auto* decay = dynamic_cast<destl::DecayParam*>(clone.get());

    const float length = decay ? decay->GetDuration() : defaultDuration_;
    const float fraction = std::clamp(decay ? decay->GetPreFraction() : defaultPreFraction_, 0.0f, 1.0f);
    const float lead = fraction * length;
    float start = t - lead;
    if (start < firstCut) start = firstCut;  // a raised start keeps the full length
    const float end = start + length;

    if (decay) {
      const bool k = decay->GetInterpolate();
      const float level = decay->UsesStrength() ? s : 1.0f;
      decay->SetStrengthKey(s, 0.0f, false);
      if (lead != 0.0f) decay->SetLevelKey(0.0f, 0.0f, false);
      decay->SetLevelKey(level, lead, k);
      decay->SetLevelKey(0.0f, length, k);
    }
    lists.effects.push_back({std::move(clone), start, end, -1});
  }
}

}  // namespace effects
