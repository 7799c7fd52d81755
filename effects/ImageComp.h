// The compositor that brings still pictures to life: one picture effect per picture segment,
// panning and zooming over the picture from the host's key frames, from a region of interest the
// host marks, or from a pair of random zoom codes.
#pragma once

#include <vector>

#include "interfaces/vxhost.h"
#include "interfaces/vxstyle.h"

namespace effects {

class ImageComp {
 public:
  // One entry per visual source (clips and pictures numbered together): the host's rotation in
  // degrees, whether the picture stands upright (portrait) and, when both lists are given, its
  // size in pixels, read from the file's header only. A rotation by an odd number of quarter
  // turns (k = trunc((rotation + 45) / 90)) swaps the size and the orientation. A picture that
  // cannot be read measures 0 x 0 and counts as landscape; clips and sources that are no
  // picture keep 0.0, false and -1.
  static void AnalyseImages(IVXAppInfo* appInfo, std::vector<double>& rotations, std::vector<char>& portrait,
                            std::vector<int>* widths = nullptr, std::vector<int>* heights = nullptr);
};

}  // namespace effects
