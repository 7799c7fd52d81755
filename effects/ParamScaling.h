// A scaling rule for one effect property: maps a value from an input range to an output range,
// the output range optionally multiplied by a size of the output frame first.
#pragma once

struct ParamScaling {
  // 0 none, 1 linear map, 2 linear map onto the range times the output width, 3 times the output
  // height, 4 times the square root of width x height. Modes other than 0 and 1 give integers.
  int mode = 0;
  double inMin = 0.0;
  double inMax = 0.0;
  double outMin = 0.0;
  double outMax = 0.0;

  void Set(int mode, double inMin, double inMax, double outMin, double outMax);
  // Multiplies the output range by the frame size the mode names (2 width, 3 height, 4 rootArea);
  // other modes leave the rule unchanged.
  void ScaleToFrame(int width, int height, double rootArea);
  // x for mode 0; otherwise outMin + (x - inMin) / (inMax - inMin) x (outMax - outMin).
  double Map(double x) const;
  // True when the mapped value is sent as an integer (modes other than 0 and 1).
  bool IsIntegral() const { return mode != 0 && mode != 1; }
};
