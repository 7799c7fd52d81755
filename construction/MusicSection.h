// One music track laid by the style: where it starts, fades and ends, both in the track's own
// file (media time) and in the production (timeline time).
#pragma once

#include <utility>

namespace constr {

struct MusicSection {
  // (media time, timeline time), seconds.
  using TimePair = std::pair<float, float>;

  TimePair start{0.0f, 0.0f};
  TimePair fadeInStart{0.0f, 0.0f};
  TimePair fadeInEnd{0.0f, 0.0f};
  TimePair fadeOutStart{0.0f, 0.0f};
  TimePair fadeOutEnd{0.0f, 0.0f};
  float gain = 1.0f;  // linear factor
  TimePair end{0.0f, 0.0f};
  int trackIndex = 0;  // index of the track in the host's music analysis
  int trackID = 0;     // the track's host identifier; becomes the music clip's user ID
};

}  // namespace constr
