// One stretch of time: a cut segment in music time, or a media segment in source time with the
// item it shows.
#pragma once

namespace constr {

struct TimeSegment {
  float start = 0.0f;
  float stop = 0.0f;
  bool picture = false;  // the segment shows a picture
  int itemIndex = -1;    // video or picture item of the host's video analysis, -1 for none
  int itemID = -1;       // that item's host identifier, -1 for none
  int index = -1;        // set by media selection

  TimeSegment() = default;
  // stop is computed in single precision, as every time of the engine.
  TimeSegment(float begin, float length, int item) : start(begin), stop(begin + length), itemIndex(item) {}

  float GetLength() const { return stop - start; }
};

}  // namespace constr
