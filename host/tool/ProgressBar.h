// Draws a style's progress events on the error stream, one line redrawn in place.
#pragma once

#include <mutex>

#include "platform/com/Types.h"

class ProgressBar {
 public:
  // What the bar is showing: "constructing", "rendering".
  void SetLabel(const char* label);
  void Show(LONG progress, LONG total);
  // Ends the line, once something was drawn.
  void Finish();

 private:
  std::mutex mutex_;
  const char* label_ = "";
  bool drawn_ = false;
};
