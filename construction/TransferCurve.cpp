/*
 * Gives the straight-line value between two curve points and instantiates the curve for numbers
 * and for names.
 */
#include "construction/TransferCurve.h"

namespace constr {

float InterpolatePoints(const CurvePoint<float>& p0, const CurvePoint<float>& p1, float x) {
  return ((p1.value - p0.value) * x + p1.key * p0.value - p0.key * p1.value) / (p1.key - p0.key);
}

template class TransferCurve<float>;
template class TransferCurve<std::string>;

}  // namespace constr
