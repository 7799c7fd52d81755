// A key-framed property: its keys in the order they were added (never sorted).
#pragma once

#include <vector>

#include "platform/com/Com.h"
#include "timeline/PropertyKey.h"

namespace destl {

template <class T>
using PropertyTrack = std::vector<PropertyKey<T>>;

using IntTrack = PropertyTrack<int>;
using FloatTrack = PropertyTrack<float>;
using StringTrack = PropertyTrack<Bstr>;

// Appends a key at `seconds`. A key at time 0 first empties the track and is stored as a jump,
// whatever `interpolate` says; it restarts the property.
void AddPropertyKey(IntTrack& track, int value, float seconds, bool interpolate);
void AddPropertyKey(FloatTrack& track, float value, float seconds, bool interpolate);

}  // namespace destl
