// Draws a style's progress events on the error stream, one line redrawn in place, fitted to the
// terminal's width so that it never wraps.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

#include "platform/com/Types.h"

class ProgressBar {
 public:
  // What the bar is showing: "constructing", "rendering".
  void SetLabel(const char* label);
  void Show(LONG progress, LONG total);
  // Ends the line, once something was drawn.
  void Finish();

  // The line for `label` at `percent` in a terminal `columns` wide, at most columns - 1 long (a
  // line that reaches the last column wraps on many terminals): "constructing [####    ]  42%"
  // with a bar of up to 40 columns; where that does not fit, the bar is shortened, then the label's
  // padding goes, then the bar, then the label is cut.
  static std::string Line(const std::string& label, int percent, int columns);
  // The width of the terminal on descriptor `fd`: its window size, else $COLUMNS, else 80.
  static int TerminalColumns(int fd);

 private:
  std::mutex mutex_;
  const char* label_ = "";
  bool drawn_ = false;
  std::size_t drawnLength_ = 0;
};
