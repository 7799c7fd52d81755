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
  std::vector<LaidTrack> laid;
  const std::vector<size_t>& music = Indices(VX_SOURCE_TYPE_MUSIC);
  if (music.empty()) return laid;
  const size_t once = music.size();
  float t = 0.0f;
  for (size_t k = 0; k < kMaxLaidTracks; ++k) {
    if (duration < 0.0f ? k >= once : !(t < duration)) break;
    HostMediaSource* source = sources_[music[k % once]].Get();
    const MediaItem& item = source->Item();
    const MusicAnalysis& a = item.music;
    LaidTrack track{source, {}};
    TrackPoints& p = track.points;
    if (a.hasPoints) {
      p = a.points;
      // A repeat lies where the previous track ends, with the same shape.
      if (k >= once) {
        float shift = t - p.start.timeline;
        for (TrackPoint* q : {&p.start, &p.fadeInStart, &p.fadeInEnd, &p.fadeOutStart, &p.fadeOutEnd, &p.end}) {
          q->timeline += shift;
        }
      }
    } else {
      const float in = item.range.start, out = item.range.end, len = out - in;
      p.start = {in, t};
      p.fadeInStart = {in, t};
      p.fadeInEnd = {in + a.fadeIn, t + a.fadeIn};
      p.fadeOutStart = {out - a.fadeOut, t + len - a.fadeOut};
      p.fadeOutEnd = {out, t + len};
      p.end = {out, t + len};
    }
    t = p.end.timeline;
    laid.push_back(track);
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
  const std::vector<LaidTrack>& laid = LaidTracks();
  for (size_t k = 0; k < laid.size(); ++k) {
    const TrackPoints& p = laid[k].points;
    const TimedSeries& s = laid[k].source->Item().music.*which;
    const bool last = k + 1 == laid.size();
    for (size_t i = 0; i < s.times.size(); ++i) {
      float m = s.times[i];
      // Each track owns [start, end) of its media; the last one its end too.
      if (m < p.start.media || m > p.end.media || (m == p.end.media && !last)) continue;
      float t = p.start.timeline + (m - p.start.media);
      if (t < start || t > end) continue;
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
