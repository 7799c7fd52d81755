// The parameter of an effect that lasts one short impulse on a music event.
#pragma once

#include "timeline/EffectParam.h"

namespace destl {

class ImpulseParam : public EffectParam {
 public:
  ImpulseParam() = default;
  ImpulseParam(const ImpulseParam& other) = default;
  ImpulseParam& operator=(const ImpulseParam& other) = default;
  ~ImpulseParam() override;

  EffectParam* Clone() const override;

  virtual double GetImpulseValue() const { return value_; }
  virtual void SetImpulseValue(double value) { value_ = value; }
  // How long the effect stays on screen, in seconds.
  virtual float GetImpulseLength() const { return length_; }
  virtual void SetImpulseLength(float seconds) { length_ = seconds; }

 private:
  double value_ = 100.0;
  float length_ = 0.2f;
};

}  // namespace destl
