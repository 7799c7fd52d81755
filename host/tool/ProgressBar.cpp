#include "host/tool/ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

void ProgressBar::SetLabel(const char* label) {
  std::lock_guard<std::mutex> lock(mutex_);
  label_ = label;
}

void ProgressBar::Show(LONG progress, LONG total) {
  // A style ends a construction that stopped with the event (0, 0): there is no progress to show
  // then, and the bar keeps what it last drew.
  if (total <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const int percent =
      total > 0 ? static_cast<int>(std::lround(100.0 * std::clamp<double>(progress, 0, total) / total)) : 0;
  constexpr int kWidth = 40;
  const int filled = percent * kWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), ' ');
  std::fprintf(stderr, "\r%-12s [%s] %3d%%", label_, bar.c_str(), percent);
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (drawn_) std::fputc('\n', stderr);
  drawn_ = false;
}
