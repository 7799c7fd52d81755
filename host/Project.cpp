/*
 * Derives the timing of the project model: the usable stretches of a media item, where each music
 * track lies on the timeline, and which points of a track's series one laying carries.
 * LayMusicTracks gives the layings that LaidWindow is then asked about, one laying at a time.
 */
#include "host/Project.h"

#include <algorithm>

std::vector<MediaRange> MediaItem::NonExcludedRanges() const {
  std::vector<MediaRange> sorted = exclusions;
  std::sort(sorted.begin(), sorted.end(), [](const MediaRange& a, const MediaRange& b) { return a.start < b.start; });
  std::vector<MediaRange> out;
  float t = range.start;
  // With range [0, 10] and exclusions [6, 7], [2, 4]: t goes 0, then [0, 2] is kept and t = 4,
  // then [4, 6] and t = 7, and the end adds [7, 10]; overlapping exclusions merge through the max.
  for (const MediaRange& e : sorted) {
    if (e.end <= t) continue;
    if (e.start >= range.end) break;
    if (e.start > t) out.push_back({t, e.start});
    t = std::max(t, e.end);
  }
  if (t < range.end) out.push_back({t, range.end});
  return out;
}

std::vector<TrackLaying> LayMusicTracks(const std::vector<const MediaItem*>& tracks, float duration,
                                        size_t maxLayings) {
  std::vector<TrackLaying> laid;
  if (tracks.empty()) return laid;
  const size_t once = tracks.size();
  float t = 0.0f;
  for (size_t k = 0; k < maxLayings; ++k) {
    // A positive duration stops only once the previous laying's end reaches it, so the last laying
    // may run past it.
    if (duration < 0.0f ? k >= once : !(t < duration)) break;
    const MediaItem& item = *tracks[k % once];
    const MusicAnalysis& a = item.music;
    TrackLaying laying{k % once, {}};
    TrackPoints& p = laying.points;
    if (a.hasPoints) {
      p = a.points;
      // A repeat lies where the previous track ends, with the same shape.
      if (k >= once) {
        // The shift moves all six points together, so the repeat keeps the first laying's fades
        // and length.
        float shift = t - p.start.timeline;
        for (TrackPoint* q : {&p.start, &p.fadeInStart, &p.fadeInEnd, &p.fadeOutStart, &p.fadeOutEnd, &p.end}) {
          q->timeline += shift;
        }
      }
    } else {
      // Range [5, 35] with fadeIn 2 laid at t = 30 gives fadeInEnd (7, 32) and end (35, 60).
      const float in = item.range.start, out = item.range.end, len = out - in;
      p.start = {in, t};
      p.fadeInStart = {in, t};
      p.fadeInEnd = {in + a.fadeIn, t + a.fadeIn};
      p.fadeOutStart = {out - a.fadeOut, t + len - a.fadeOut};
      p.fadeOutEnd = {out, t + len};
      p.end = {out, t + len};
    }
    t = p.end.timeline;
    laid.push_back(laying);
  }
  return laid;
}

SeriesWindow LaidWindow(const TimedSeries& series, const TrackPoints& points, bool lastLaying) {
  const auto begin = series.times.begin(), end = series.times.end();
  const auto first = std::lower_bound(begin, end, points.start.media);
  // A point exactly at the end's media time belongs to the next laying, except on the last laying:
  // times 0, 10, 20 with start 0 and end 20 give [0, 2) but [0, 3) when last.
  const auto last = lastLaying ? std::upper_bound(first, end, points.end.media)
                               : std::lower_bound(first, end, points.end.media);
  return {static_cast<size_t>(first - begin), static_cast<size_t>(last - begin)};
}
