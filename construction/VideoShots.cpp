/*
 * Fills a piece's source range, with its duration and picture flag, or its virtual range, from a
 * start and a length.
 */
#include "construction/VideoShots.h"

namespace constr {

void VideoShots::SetSourceRange(float start, float length, bool picture) {
  sourceStart_ = start;
  sourceEnd_ = start + length;
  duration_ = length;
  picture_ = picture;
}

void VideoShots::SetVirtualRange(float start, float length) {
  virtualStart_ = start;
  virtualEnd_ = start + length;
}

}  // namespace constr
