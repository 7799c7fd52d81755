// Writing a key-framed property track through a property-setter builder. Each returns false for
// an empty track (nothing written) and true otherwise; a single key equal to the default writes
// nothing, leaving the transform's own default. Else the property begins with the first key's
// value at time 0 (whatever that key's time) and every further key follows with its own time,
// value and interpolation.
#pragma once

#include "timeline/ParamProperties.h"
#include "timeline/PropertyTrack.h"

namespace destl {

bool WriteStringTrack(ParamProperties* properties, const char* name, const StringTrack& track,
                      const OLECHAR* defaultValue);
bool WriteIntTrack(ParamProperties* properties, const char* name, const IntTrack& track, int defaultValue);
bool WriteFloatTrack(ParamProperties* properties, const char* name, const FloatTrack& track, float defaultValue);

}  // namespace destl
