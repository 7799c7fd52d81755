// Chooses music events to lay effects on: the points of one of the host's music series, jittered
// so equal strengths differ, thinned to the local maxima within a window, then the strongest of
// them at a given rate, in time order.
#pragma once

#include <vector>

#include "interfaces/vxstyle.h"

namespace effects {

// One chosen event: its time in seconds on the music timeline and its strength.
struct MusicEvent {
  float time = 0.0f;
  float strength = 0.0f;
};

// The host series asked for by `kind`.
enum MusicEventKind : int {
  MusicEventKind_Beats = 4,
  MusicEventKind_Events = 8,  // also any other value
  MusicEventKind_Levels = 16,
};

// Replaces `out` with the chosen events, earliest first. No event without media data, music
// analysis or a series with points. Draws one C-runtime rand() per series point.
void PickMusicEvents(IVXAppInfo* appInfo, int kind, float eventsPerMinute, float window, std::vector<MusicEvent>& out);

}  // namespace effects
