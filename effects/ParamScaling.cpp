/*
 * Holds one property's range mapping: Set fills it, ScaleToFrame multiplies the output range by
 * the frame size the mode names, and Map applies the linear map.
 */
#include "effects/ParamScaling.h"

void ParamScaling::Set(int m, double inLow, double inHigh, double outLow, double outHigh) {
  mode = m;
  inMin = inLow;
  inMax = inHigh;
  outMin = outLow;
  outMax = outHigh;
}

void ParamScaling::ScaleToFrame(int width, int height, double rootArea) {
  double factor;
  switch (mode) {
    case 2:
      factor = width;
      break;
    case 3:
      factor = height;
      break;
    case 4:
      factor = rootArea;
      break;
    default:
      return;
  }
  // Calling this twice multiplies the output range twice.
  outMin *= factor;
  outMax *= factor;
}

double ParamScaling::Map(double x) const {
  if (mode == 0) return x;
  return outMin + (x - inMin) / (inMax - inMin) * (outMax - outMin);
}
