/*
 * For each boundary between consecutive cut segments, decides whether a transition effect plays,
 * which one and for how long, then overlaps the cuts and stretches their source footage by that
 * length. SetData caches each video item's slices by item index. A name curve and a beat-length
 * curve, both read at the music level, set the kind and the length. ComputeDuration records the
 * kind in currentName_ for ChooseTransition to read next, and every boundary lookup reselects the
 * item in video_.
 */
#include "construction/TransitionSelector.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "framework/ProgressState.h"
#include "timeline/EffectParam.h"
#include "timeline/TransParam.h"
#include "timeline/TransitionKind.h"

namespace constr {

const std::string kCutName = "CUT";
// Stands for any registered entry, taken in rotation; it is also the kind when no name curve is
// set.
const std::string kTransitionName = "TRANSITION";

namespace {

std::shared_ptr<destl::EffectParam> NewFade() {
  return std::make_shared<destl::TransParam>(destl::TransitionKinds::FADE);
}

}  // namespace

// The name curve holds each name from its key up to the next key; the tempo stays negative until
// an assignment reads one.
TransitionSelector::TransitionSelector()
    : tempo_(-1.0f),
      nameCurve_(false),
      minDuration_(0.1f),
      durationCurve_(true),
      durationScale_(1.0f),
      currentName_(kCutName),
      rotation_(0) {}

TransitionSelector::~TransitionSelector() = default;

// ---- Set-up -----------------------------------------------------------------------------------

void TransitionSelector::AddTransition(const EffectPtr& transition) {
  entries_.push_back(transition);
  // Every entry, null ones too, is also filed by name for the named kinds; a null entry is filed
  // under the cut name.
  names_.emplace(transition ? transition->GetName() : kCutName, transition);
}

void TransitionSelector::AddTransitions(const EffectPtr* transitions, int n) {
  for (int i = 0; i < n; ++i) AddTransition(transitions[i]);
}

void TransitionSelector::SetNameCurve(const LevelName* points, int n) {
  // A null name becomes an empty string; beyond the first two points, a point on a key already
  // present is dropped by the curve.
  for (int i = 0; i < n; ++i) nameCurve_.AddPoint(points[i].first, points[i].second ? points[i].second : "");
}

void TransitionSelector::SetDurationCurve(const LevelBeats* points, int n) {
  for (int i = 0; i < n; ++i) durationCurve_.AddPoint(points[i].first, points[i].second);
}

void TransitionSelector::SetMinDuration(float beats) { minDuration_ = beats; }

void TransitionSelector::SetDurationScale(float scale) { durationScale_ = scale; }

void TransitionSelector::SetData(const MusicData& music, const VideoData& video, int /*reserved*/) {
  music_ = music;
  video_ = video;
  // Indexed by item: items that are not video get an empty list, which SlicesOf treats as having
  // no slices.
  slices_.clear();
  const int items = video_.GetItemCount();
  for (int i = 0; i < items; ++i) {
    CheckCancel();
    if (video_.IsVideo(i)) {
      video_.SelectItem(i);
      slices_.push_back(video_.GetSlices());
    } else {
      slices_.emplace_back();
    }
  }
}

// ---- Length and kind --------------------------------------------------------------------------

float TransitionSelector::GetTransitionDuration(float level, float before, float after) {
  // Seconds times tempo over 60 give beats, and beats times 60 over tempo give seconds: at 120 per
  // minute, 2 s is 4 beats and a 1-beat result is 0.5 s.
  const float beats = ComputeDuration(level, before * tempo_ * 0.016666668f, after * tempo_ * 0.016666668f);
  return beats * 60.0f / tempo_;
}

float TransitionSelector::ComputeDuration(float level, float beatsBefore, float beatsAfter) {
  std::string name = kTransitionName;
  if (nameCurve_.HasPoints()) nameCurve_.Evaluate(level, &name);
  float beats = 0.0f;
  // A cut, or a neighbour not above the minimum in beats, gives 0 beats; an empty duration curve
  // leaves the length at 1 beat before scaling.
  if (name != kCutName && beatsBefore > minDuration_ && beatsAfter > minDuration_) {
    float length = 1.0f;
    durationCurve_.Evaluate(level, &length);
    beats = length * durationScale_;
  }
  // Recorded even at 0 beats: ChooseTransition reads it, so this must run first for each boundary.
  currentName_ = name;
  return beats;
}

TransitionSelector::EffectPtr TransitionSelector::ChooseTransition() {
  if (entries_.empty()) return NewFade();
  if (currentName_ == kCutName) return nullptr;
  const int count = static_cast<int>(entries_.size());
  // The order is set by every assignment; a call outside one visits the entries as registered.
  const int slot = rotation_ % count;
  const int k = static_cast<size_t>(slot) < order_.size() ? order_[static_cast<size_t>(slot)] : slot;
  // Advances on every call past the checks above, named kinds included. Example: three entries at
  // rotation 2 give order_[2] and leave rotation 0.
  rotation_ = (rotation_ + 1) % count;
  if (currentName_ == kTransitionName) return entries_[static_cast<size_t>(k)];
  // A named kind picks among the entries of that name by the already advanced rotation, and falls
  // back to a new fade when none carries the name.
  auto [first, last] = names_.equal_range(currentName_);
  const int m = static_cast<int>(std::distance(first, last));
  if (m == 0) return NewFade();
  std::advance(first, rotation_ % m);
  return first->second;
}

// ---- Shot boundaries --------------------------------------------------------------------------

std::vector<float> TransitionSelector::BuildBoundaryList(int item) {
  // Built range by range: the range's start, the shot bounds strictly inside it, then its end; the
  // lookups below scan it in this order and rebuild it on each call.
  video_.SelectItem(item);
  const std::vector<VideoData::Range> ranges = video_.GetRanges();
  const std::vector<float> bounds = video_.GetShotBounds();
  std::vector<float> list;
  for (const VideoData::Range& r : ranges) {
    list.push_back(r.first);
    for (float b : bounds)
      if (r.first < b && b < r.second) list.push_back(b);
    list.push_back(r.second);
  }
  return list;
}

std::optional<float> TransitionSelector::FirstBoundaryAtOrAfter(float t, int item) {
  for (float b : BuildBoundaryList(item))
    if (b >= t - 0.001f) return b;
  return std::nullopt;
}

std::optional<float> TransitionSelector::FirstBoundaryAfter(float t, int item) {
  for (float b : BuildBoundaryList(item))
    if (b > t) return b;
  return std::nullopt;
}

std::optional<float> TransitionSelector::LastBoundaryAtOrBefore(float t, int item) {
  const std::vector<float> list = BuildBoundaryList(item);
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (*it <= t) return *it;
  return std::nullopt;
}

float TransitionSelector::GetShotRoom(const TimeSegment& segment) {
  const std::optional<float> hi = FirstBoundaryAtOrAfter(segment.stop, segment.itemIndex);
  const std::optional<float> lo = LastBoundaryAtOrBefore(segment.start, segment.itemIndex);
  // Outside the listed boundaries the shot is unknown: no room beyond the segment itself.
  if (!hi || !lo) return segment.GetLength();
  return *hi - *lo;
}

void TransitionSelector::FitSourceToOverlap(TimeSegment& segment, float ratio, float half, bool atStart) {
  const std::optional<float> lo = LastBoundaryAtOrBefore(segment.start, segment.itemIndex);
  const std::optional<float> hi = FirstBoundaryAtOrAfter(segment.stop, segment.itemIndex);
  if (!lo || !hi) return;  // unknown shot: the source keeps its edges
  // The source grows by the cut overlap converted into source time, ratio being source seconds per
  // cut second.
  const float d = segment.stop - segment.start + ratio * half;
  // Reaching back at the start, the source stays 0.1 s after the lower boundary, then its stop
  // stays 0.1 s before the upper one; the end case mirrors this. Example: 10..12, ratio 1, half
  // 0.5, boundaries 9 and 20 give 9.5..12.
  if (atStart) {
    segment.start = std::max(segment.stop - d, *lo + 0.1f);
    segment.stop = std::min(segment.start + d, *hi - 0.1f);
  } else {
    segment.stop = std::min(segment.start + d, *hi - 0.1f);
    segment.start = std::max(segment.stop - d, *lo + 0.1f);
  }
}

// ---- Slices -------------------------------------------------------------------------------------

std::vector<Slice>* TransitionSelector::SlicesOf(int item) {
  if (item < 0 || static_cast<size_t>(item) >= slices_.size() || slices_[static_cast<size_t>(item)].empty()) return nullptr;
  return &slices_[static_cast<size_t>(item)];
}

Slice* TransitionSelector::SliceEndingAtOrBefore(float t, int item) {
  std::vector<Slice>* slices = SlicesOf(item);
  if (!slices) return nullptr;
  for (auto it = slices->rbegin(); it != slices->rend(); ++it)
    if (it->GetEnd() <= t) return &*it;
  // No slice ends by t: the first slice stands in.
  return &slices->front();
}

Slice* TransitionSelector::FirstSliceAfter(float t, int item) {
  std::vector<Slice>* slices = SlicesOf(item);
  if (!slices) return nullptr;
  for (Slice& s : *slices)
    if (s.GetStart() > t) return &s;
  return &slices->back();
}

float TransitionSelector::FirstSliceStartAtOrAfter(float t, int item) {
  std::vector<Slice>* slices = SlicesOf(item);
  // -1 means no slice starts at or after t; when the last slice starts before t this is answered
  // without a scan.
  if (!slices || slices->back().GetStart() < t) return -1.0f;
  for (Slice& s : *slices) {
    const float start = s.GetStart();
    if (start >= t) return start;
  }
  return -1.0f;
}

bool TransitionSelector::IsContinuousCut(std::vector<TimeSegment>& media, int k) {
  const TimeSegment& a = media[static_cast<size_t>(k)];
  const TimeSegment& b = media[static_cast<size_t>(k) + 1];
  if (a.picture || b.picture || a.itemIndex != b.itemIndex) return false;
  const int item = a.itemIndex;

  Slice* before = SliceEndingAtOrBefore(a.stop, item);
  if (!before) return false;  // an item without slices gives nothing to compare

  const float e = b.start;
  const float s = FirstSliceStartAtOrAfter(e, item);
  // Past the last boundary the segment's own end closes its shot.
  const float shotEnd = FirstBoundaryAfter(e, item).value_or(b.stop);
  // When no slice starts within the later segment's shot from its start on, the slice ending by
  // that start is compared instead.
  Slice* after = (s == -1.0f || s >= shotEnd) ? SliceEndingAtOrBefore(e, item) : FirstSliceAfter(e, item);

  const std::vector<unsigned short> sigBefore = before->GetSignature();
  const std::vector<unsigned short> sigAfter = after->GetSignature();
  std::int64_t distance = 0;
  for (size_t i = 0; i < sigBefore.size(); ++i) {
    // A shorter signature after the boundary counts its missing colours as 0.
    const int other = i < sigAfter.size() ? sigAfter[i] : 0;
    distance += std::abs(static_cast<int>(sigBefore[i]) - other);
  }
  // A summed absolute signature difference of 499 or less counts as one continuous shot.
  return distance <= 499;
}

// ---- Assignment ---------------------------------------------------------------------------------

void TransitionSelector::AssignTransitions(std::vector<TimeSegment>& cuts, std::vector<TimeSegment>& media,
                                           std::vector<EffectPtr>& out) {
  // Each assignment restarts the rotation over the entries in registration order, and one fade
  // instance serves all its continuous cuts.
  order_.clear();
  for (int i = 0; i < static_cast<int>(entries_.size()); ++i) order_.push_back(i);
  rotation_ = 0;
  const EffectPtr fade = NewFade();

  const size_t n = cuts.size();
  if (n == 0) return;
  if (media.size() < n) throw std::logic_error("transition selection: fewer media segments than cuts");
  // One entry is appended per boundary, n - 1 in all, null where the boundary stays a plain cut.
  out.reserve(out.size() + n);
  // prev keeps the earlier cut as it was before any overlap, so both lengths and the sampling time
  // ignore overlaps already applied.
  TimeSegment prev = cuts[0];
  TimedData levels = music_.GetLevelSeries(cuts[0].start, cuts[n - 1].stop);
  TimedData tempos = music_.GetTempoSeries(cuts[0].start, cuts[n - 1].stop);

  for (size_t j = 1; j < n; ++j) {
    CheckCancel();
    const float before = prev.GetLength();
    const float after = cuts[j].GetLength();
    const float t = prev.start;
    const float level = levels.ValueAt(t);
    tempo_ = tempos.ValueAt(t);
    // The negated test also rejects a tempo that is not a number.
    if (!(tempo_ > 0.0f)) throw std::runtime_error("transition selection: the music analysis gives a tempo that is not above 0");

    float d = GetTransitionDuration(level, before, after);
    const EffectPtr tr = ChooseForBoundary(media, j, fade, d);
    // At most 80% of the shorter cut: cuts of 1 s and 2 s allow 0.8 s.
    d = std::min(d, 0.8f * std::min(before, after));
    d = LimitToShotRoom(cuts, media, j, d);
    prev = cuts[j];

    if (d > 0.05f && tr) {
      OverlapAtBoundary(cuts, media, j, 0.5f * d);
      out.push_back(tr);
    } else {
      out.push_back(nullptr);
    }
  }
}

TransitionSelector::EffectPtr TransitionSelector::ChooseForBoundary(std::vector<TimeSegment>& media, size_t j,
                                                                   const EffectPtr& fade, float& duration) {
  EffectPtr tr;
  // A zero length skips ChooseTransition, so the rotation does not advance for this boundary.
  if (duration != 0.0f) tr = ChooseTransition();
  if (tr) return tr;
  // Continuous footage cut apart still gets a short fade, so the jump does not show.
  if (IsContinuousCut(media, static_cast<int>(j) - 1)) {
    duration = 0.4f;
    return fade;
  }
  duration = 0.0f;
  return tr;
}

float TransitionSelector::LimitToShotRoom(const std::vector<TimeSegment>& cuts, const std::vector<TimeSegment>& media,
                                          size_t j, float duration) {
  for (size_t m : {j, j - 1}) {
    const TimeSegment& seg = media[m];
    if (seg.picture) continue;
    // The spare shot room is taken into cut time and doubled, since each side takes half the
    // overlap: room 5 s, source 4 s, ratio 2 give at most 1.0 s.
    const float ratio = seg.GetLength() / cuts[m].GetLength();
    const float spare = std::max(0.0f, (GetShotRoom(seg) - seg.GetLength()) / ratio);
    duration = std::min(duration, 2.0f * spare);
  }
  return duration;
}

void TransitionSelector::OverlapAtBoundary(std::vector<TimeSegment>& cuts, std::vector<TimeSegment>& media, size_t j,
                                           float half) {
  // Pictures keep their times; the cuts then overlap by the full length, half on each side of the
  // boundary.
  if (!media[j - 1].picture) FitSourceToOverlap(media[j - 1], media[j - 1].GetLength() / cuts[j - 1].GetLength(), half, false);
  if (!media[j].picture) FitSourceToOverlap(media[j], media[j].GetLength() / cuts[j].GetLength(), half, true);
  cuts[j - 1].stop += half;
  cuts[j].start -= half;
}

}  // namespace constr
