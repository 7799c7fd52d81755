// One timed value of a key-framed property.
#pragma once

#include "platform/com/Com.h"

namespace destl {

template <class T>
struct PropertyKey {
  bool interpolate = false;  // reached by linear interpolation from the previous key, else a jump
  REFERENCE_TIME time = 0;   // 100 ns, relative to the start of the node that receives it
  T value{};                 // int, float or text (Bstr)
};

}  // namespace destl
