/*
 * Defines the compositor's destructor and how its own effect list grows.
 */
#include "effects/Compositor.h"

namespace effects {

Compositor::~Compositor() = default;

void Compositor::AddEffect(std::shared_ptr<destl::EffectParam> effect) { effects_.push_back(std::move(effect)); }

}  // namespace effects
