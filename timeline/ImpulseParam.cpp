/*
 * Destructor and Clone of the impulse parameter, copying its value and length.
 */
#include "timeline/ImpulseParam.h"

namespace destl {

ImpulseParam::~ImpulseParam() = default;

EffectParam* ImpulseParam::Clone() const { return new ImpulseParam(*this); }

}  // namespace destl
