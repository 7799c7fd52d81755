/*
 * Appends keys to int and float property tracks through one shared template.
 */
#include "timeline/PropertyTrack.h"

#include "support/SecondsToRefTime.h"

namespace destl {

namespace {
template <class T>
void AddKey(PropertyTrack<T>& track, T value, float seconds, bool interpolate) {
  PropertyKey<T> key;
  key.value = value;
  // Only exactly 0.0 seconds restarts the track. Any other time is converted with SecondsToRefTime
  // and appended after the existing keys, unsorted.
  if (seconds == 0.0f) {
    // A key at the start replaces the whole property.
    track.clear();
    key.interpolate = false;
    key.time = 0;
  } else {
    key.interpolate = interpolate;
    key.time = SecondsToRefTime(seconds);
  }
  track.push_back(key);
}
}  // namespace

void AddPropertyKey(IntTrack& track, int value, float seconds, bool interpolate) {
  AddKey(track, value, seconds, interpolate);
}

void AddPropertyKey(FloatTrack& track, float value, float seconds, bool interpolate) {
  AddKey(track, value, seconds, interpolate);
}

}  // namespace destl
