// Holder of the host's start and fade points of one music track.
#pragma once

#include <utility>

#include "construction/AnalysisHolder.h"
#include "interfaces/vxhost.h"

namespace constr {

class AudioInfo : public AnalysisHolder<IAudioInfo> {
 public:
  // (media time, timeline time), seconds.
  using TimePair = std::pair<float, float>;

  AudioInfo() = default;
  // Takes the object over, as Reset does.
  explicit AudioInfo(IAudioInfo* object) { Reset(object); }

  // Existing only: (0, 0) when the holder is empty.
  TimePair GetStart() const;
  TimePair GetFadeInStart() const;
  TimePair GetFadeInEnd() const;
  TimePair GetFadeOutStart() const;
  TimePair GetFadeOutEnd() const;
  TimePair GetEnd() const;
};

}  // namespace constr
