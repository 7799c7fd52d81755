// Lays the host's music tracks one after the other until the production's music duration is
// filled, and makes the last one end (fading out) with the production.
#pragma once

#include <vector>

#include "construction/MusicData.h"
#include "construction/MusicSection.h"
#include "platform/com/Types.h"

namespace constr {

class MusicSectionComposer {
 public:
  MusicSectionComposer();
  virtual ~MusicSectionComposer();

  // Appends one section per track laid, in track order. With preference bit 0x1000 each track's
  // gain brings its peak to 0.9 of full scale.
  void Compose(std::vector<MusicSection>& out, const ULONG& flags, MusicData& music);
};

}  // namespace constr
