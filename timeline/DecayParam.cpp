/*
 * Builds and clones decay parameters, and keeps their level and strength keys within the 0 to 1
 * range.
 */
#include "timeline/DecayParam.h"

namespace destl {

DecayParam::DecayParam(bool useStrength, float duration, bool interpolate, float preFraction)
    : useStrength_(useStrength), duration_(duration), interpolate_(interpolate), preFraction_(preFraction) {}

DecayParam::~DecayParam() = default;

EffectParam* DecayParam::Clone() const { return new DecayParam(*this); }

void DecayParam::SetLevelKey(float value, float seconds, bool interpolate) {
  // NaN fails both comparisons and is dropped; a key at 0 seconds restarts the track.
  if (value >= 0.0f && value <= 1.0f) AddPropertyKey(level_, value, seconds, interpolate);
}

void DecayParam::SetStrengthKey(float value, float seconds, bool interpolate) {
  if (value >= 0.0f && value <= 1.0f) AddPropertyKey(strength_, value, seconds, interpolate);
}

}  // namespace destl
