/*
 * Writes a key-framed property track of text, integer or float values through a ParamProperties
 * builder. The three functions differ only in value type and in how the default is compared. The
 * first key opens the property with a Begin call, and each later key is appended with an Add call.
 */
#include "timeline/TrackWriters.h"

#include <cwchar>

namespace destl {

bool WriteStringTrack(ParamProperties* properties, const char* name, const StringTrack& track,
                      const OLECHAR* defaultValue) {
  // A null builder is refused in the same way as an empty track, so false can also mean that there
  // was no builder.
  if (track.empty() || !properties) return false;
  // A null default is compared as an empty view.
  std::wstring_view def = defaultValue ? std::wstring_view(defaultValue) : std::wstring_view();
  if (track.size() == 1 && track.front().value.View() == def) return true;
  properties->BeginString(name, track.front().value.Get());
  for (std::size_t i = 1; i < track.size(); ++i)
    properties->AddString(track[i].time, track[i].value.Get(), track[i].interpolate);
  return true;
}

bool WriteIntTrack(ParamProperties* properties, const char* name, const IntTrack& track, int defaultValue) {
  if (track.empty() || !properties) return false;
  if (track.size() == 1 && track.front().value == defaultValue) return true;
  properties->BeginInt(name, track.front().value);
  for (std::size_t i = 1; i < track.size(); ++i)
    properties->AddInt(track[i].time, track[i].value, track[i].interpolate);
  return true;
}

bool WriteFloatTrack(ParamProperties* properties, const char* name, const FloatTrack& track, float defaultValue) {
  if (track.empty() || !properties) return false;
  if (track.size() == 1 && track.front().value == defaultValue) return true;
  properties->BeginFloat(name, track.front().value);
  for (std::size_t i = 1; i < track.size(); ++i)
    properties->AddFloat(track[i].time, track[i].value, track[i].interpolate);
  return true;
}

}  // namespace destl
