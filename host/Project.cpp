#include "host/Project.h"

#include <algorithm>

std::vector<MediaRange> MediaItem::NonExcludedRanges() const {
  std::vector<MediaRange> sorted = exclusions;
  std::sort(sorted.begin(), sorted.end(), [](const MediaRange& a, const MediaRange& b) { return a.start < b.start; });
  std::vector<MediaRange> out;
  float t = range.start;
  for (const MediaRange& e : sorted) {
    if (e.end <= t) continue;
    if (e.start >= range.end) break;
    if (e.start > t) out.push_back({t, e.start});
    t = std::max(t, e.end);
  }
  if (t < range.end) out.push_back({t, range.end});
  return out;
}
