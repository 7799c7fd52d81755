#include "host/HostSession.h"

#include <algorithm>

HostSession::HostSession(const Project& project, std::shared_ptr<HostControl> control)
    : project_(project), preferences_(project.preferences), control_(std::move(control)) {
  LONG index = 0;
  for (const MediaItem& item : project.media) {
    ComPtr<HostMediaSource> s = HostMediaSource::Create(item, control_);
    s->AssignIndex(index++);
    sources_.push_back(std::move(s));
  }
  if (project.musicDuration >= 0.0f) {
    musicDuration_ = project.musicDuration;
  } else {
    float end = 0.0f;
    for (const LaidTrack& t : Lay(-1.0f)) end = std::max(end, t.points.end.timeline);
    musicDuration_ = end;
  }
}

void HostSession::Changed() {
  indices_.clear();
  laidValid_ = false;
  LONG index = 0;
  for (auto& s : sources_) s->AssignIndex(index++);
}

const std::vector<size_t>& HostSession::Indices(LONG mask) {
  auto it = indices_.find(mask);
  if (it != indices_.end()) return it->second;
  std::vector<size_t> list;
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i]->Item().type & mask) list.push_back(i);
  }
  return indices_.emplace(mask, std::move(list)).first->second;
}

HostMediaSource* HostSession::SourceOf(LONG mask, LONG index) {
  const std::vector<size_t>& list = Indices(mask);
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return sources_[list[static_cast<size_t>(index)]].Get();
}

void HostSession::Append(ComPtr<HostMediaSource> source) {
  sources_.push_back(std::move(source));
  Changed();
}

bool HostSession::Remove(LONG mask, LONG index) {
  const std::vector<size_t>& list = Indices(mask);
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return false;
  sources_.erase(sources_.begin() + static_cast<std::ptrdiff_t>(list[static_cast<size_t>(index)]));
  Changed();
  return true;
}

bool HostSession::Arrange(LONG mask, LONG src, LONG tgt) {
  const std::vector<size_t>& list = Indices(mask);
  if (src < 0 || tgt < 0 || static_cast<size_t>(src) >= list.size() || static_cast<size_t>(tgt) >= list.size()) return false;
  size_t from = list[static_cast<size_t>(src)], to = list[static_cast<size_t>(tgt)];
  ComPtr<HostMediaSource> moving = sources_[from];
  sources_.erase(sources_.begin() + static_cast<std::ptrdiff_t>(from));
  sources_.insert(sources_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
  Changed();
  return true;
}

float HostSession::TotalVideoDuration() {
  float total = 0.0f;
  for (size_t i : Indices(VX_SOURCE_TYPE_VIDEO)) {
    for (const MediaRange& r : sources_[i]->Item().UsableRanges()) total += r.end - r.start;
  }
  return total;
}

float HostSession::ReferenceMusicDuration() {
  float total = 0.0f;
  for (size_t i : Indices(VX_SOURCE_TYPE_MUSIC)) {
    const MediaRange& r = sources_[i]->Item().range;
    total += r.end - r.start;
  }
  return total;
}

void HostSession::SetMusicDuration(float seconds) {
  musicDuration_ = seconds;
  silent_ = false;
  laidValid_ = false;
}

void HostSession::SetSilentDuration(float seconds) {
  musicDuration_ = seconds;
  silent_ = true;
  laidValid_ = false;
}

std::vector<LaidTrack> HostSession::Lay(float duration) {
  const std::vector<size_t>& music = Indices(VX_SOURCE_TYPE_MUSIC);
  std::vector<const MediaItem*> tracks;
  for (size_t i : music) tracks.push_back(&sources_[i]->Item());
  std::vector<LaidTrack> laid;
  for (const TrackLaying& l : LayMusicTracks(tracks, duration, kMaxLaidTracks)) {
    laid.push_back({sources_[music[l.track]].Get(), l.points});
  }
  return laid;
}

const std::vector<LaidTrack>& HostSession::LaidTracks() {
  if (!laidValid_) {
    laid_ = silent_ ? std::vector<LaidTrack>() : Lay(musicDuration_);
    laidValid_ = true;
  }
  return laid_;
}

TimedSeries HostSession::LaidSeries(TimedSeries MusicAnalysis::*which, float start, float end) {
  struct Point {
    float t, v;
  };
  std::vector<Point> points;
  // A track has a tempo at every moment: a laying that begins after the first point of its tempo
  // series and not on a point (a track trimmed to an in-point) carries the tempo at its start,
  // so the stretch it covers has a tempo from its first moment. Without it a steady tempo, two
  // points at the ends of the file, would give a trimmed track no tempo inside the production.
  const bool tempo = which == &MusicAnalysis::tempoSeries;
  const std::vector<LaidTrack>& laid = LaidTracks();
  for (size_t k = 0; k < laid.size(); ++k) {
    const TrackPoints& p = laid[k].points;
    const TimedSeries& s = laid[k].source->Item().music.*which;
    // The track's own points by binary search: a short track laid many times over a long series
    // must not cost a walk of the whole series for each laying.
    const SeriesWindow w = LaidWindow(s, p, k + 1 == laid.size());
    if (tempo && !s.times.empty() && s.times.front() < p.start.media &&
        (w.first == w.last || s.times[w.first] > p.start.media) && p.start.timeline >= start &&
        p.start.timeline <= end) {
      points.push_back({p.start.timeline, s.ValueAt(p.start.media)});
    }
    auto timeOf = [&](size_t i) { return p.start.timeline + (s.times[i] - p.start.media); };
    // Timeline times rise with media times: those before `start` are a prefix of the window.
    size_t i = w.first, past = w.last;
    while (i < past) {
      const size_t mid = i + (past - i) / 2;
      if (timeOf(mid) < start) {
        i = mid + 1;
      } else {
        past = mid;
      }
    }
    for (; i < w.last; ++i) {
      const float t = timeOf(i);
      if (t > end) break;
      points.push_back({t, s.values[i]});
    }
  }
  std::stable_sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.t < b.t; });
  TimedSeries out;
  out.times.reserve(points.size());
  out.values.reserve(points.size());
  for (const Point& q : points) {
    out.times.push_back(q.t);
    out.values.push_back(q.v);
  }
  return out;
}
