#include "host/tool/ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kLabelColumns = 12;  // labels are padded to this, so the bar starts at one place
constexpr int kBarColumns = 40;    // the bar's width where there is room
constexpr int kShortestBar = 10;   // a narrower bar shows too little to be worth its brackets
constexpr int kDefaultColumns = 80;

}  // namespace

std::string ProgressBar::Line(const std::string& label, int percent, int columns) {
  const int room = columns - 1;
  if (room <= 0) return "";
  char number[8];
  std::snprintf(number, sizeof number, "%3d%%", std::clamp(percent, 0, 100));
  const std::string percentText = number;
  const int percentColumns = static_cast<int>(percentText.size());
  const int labelColumns = static_cast<int>(label.size());
  // "<label> [<bar>] <percent>": the label field, then 4 columns of brackets and spaces.
  for (const int field : {std::max(labelColumns, kLabelColumns), labelColumns}) {
    const int bar = std::min(kBarColumns, room - field - 4 - percentColumns);
    if (bar < kShortestBar) continue;
    const int filled = std::clamp(percent, 0, 100) * bar / 100;
    std::string line = label;
    line.append(static_cast<std::size_t>(field - labelColumns), ' ');
    line += " [";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(bar - filled), ' ');
    line += "] " + percentText;
    return line;
  }
  // No room for a bar: the label, cut where it must be, and the percentage; a percentage that
  // does not fit whole is not drawn.
  if (room < percentColumns) return "";
  if (room < percentColumns + 2) return percentText;
  return label.substr(0, static_cast<std::size_t>(room - percentColumns - 1)) + " " + percentText;
}

int ProgressBar::TerminalColumns(int fd) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  if (const char* columns = std::getenv("COLUMNS"); columns && *columns) {
    char* end = nullptr;
    const long n = std::strtol(columns, &end, 10);
    if (*end == '\0' && n > 0 && n <= 100000) return static_cast<int>(n);
  }
  return kDefaultColumns;
}

void ProgressBar::SetLabel(const char* label) {
  std::lock_guard<std::mutex> lock(mutex_);
  label_ = label;
}

void ProgressBar::Show(LONG progress, LONG total) {
  // A style ends a construction that stopped with the event (0, 0): there is no progress to show
  // then, and the bar keeps what it last drew.
  if (total <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const int percent = static_cast<int>(std::lround(100.0 * std::clamp<double>(progress, 0, total) / total));
  // Asked at every update, so that a terminal made narrower meanwhile is followed.
  const std::string line = Line(label_, percent, TerminalColumns(STDERR_FILENO));
  // A line shorter than the one it replaces clears the rest of that one.
  std::fprintf(stderr, "\r%s%s", line.c_str(), drawn_ && line.size() < drawnLength_ ? "\033[K" : "");
  std::fflush(stderr);
  drawn_ = true;
  drawnLength_ = line.size();
}

void ProgressBar::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (drawn_) std::fputc('\n', stderr);
  drawn_ = false;
  drawnLength_ = 0;
}
