// The parameter of an effect that pulses on music events and decays: a pulse duration, the part
// of it placed before the event, and level and strength key tracks (values 0 to 1).
#pragma once

#include "timeline/EffectParam.h"
#include "timeline/PropertyTrack.h"

namespace destl {

class DecayParam : public EffectParam {
 public:
  DecayParam() = default;
  DecayParam(bool useStrength, float duration, bool interpolate, float preFraction);
  DecayParam(const DecayParam& other) = default;
  DecayParam& operator=(const DecayParam& other) = default;
  ~DecayParam() override;

  EffectParam* Clone() const override;

  bool UsesStrength() const { return useStrength_; }
  float GetDuration() const { return duration_; }
  bool GetInterpolate() const { return interpolate_; }
  float GetPreFraction() const { return preFraction_; }

  // Add a key when 0 <= value <= 1; other values are dropped.
  void SetLevelKey(float value, float seconds, bool interpolate);
  void SetStrengthKey(float value, float seconds, bool interpolate);

  const FloatTrack& GetLevelTrack() const { return level_; }
  const FloatTrack& GetStrengthTrack() const { return strength_; }

 private:
  bool useStrength_ = false;
  float duration_ = 0.2f;
  bool interpolate_ = false;
  float preFraction_ = 0.0f;
  FloatTrack level_;
  FloatTrack strength_;
};

}  // namespace destl
