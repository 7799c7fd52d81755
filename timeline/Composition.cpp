/*
 * Holds a composition's tracks and whole-composition effects, splits overlapping clips onto
 * alternating tracks, and renders everything under one COMPOSITE node. Clips reach tracks through
 * AddTrack, AddNewTrack or PlaceClips. Prepare runs SplitOverlaps before each track and effect
 * prepares itself, and Render comes after that. Because tracks live in a std::list, the first and
 * last track references in SplitOverlaps survive the AddTrack calls made there.
 */
#include "timeline/Composition.h"

#include <iterator>

#include "platform/des/Des.h"
#include "timeline/RenderParams.h"

namespace destl {

Composition::Composition() = default;

Composition::Composition(const Composition& other) = default;
Composition::Composition(Composition&& other) noexcept = default;
// Copy first, then move in: a copy that fails leaves this object as it was.
Composition& Composition::operator=(const Composition& other) {
  if (this != &other) *this = Composition(other);
  return *this;
}
Composition& Composition::operator=(Composition&& other) noexcept = default;

Composition::~Composition() = default;

void Composition::AddTrack(const Track& track) { tracks_.push_back(track); }

bool Composition::AddEffect(const VideoEffect& effect) {
  effects_.push_back(effect);
  return true;
}

bool Composition::GetTrack(Track& out, unsigned index) const {
  if (index < 1 || index > tracks_.size()) return false;
  // The list has no random access, so std::next walks index - 1 nodes; index 1 is the first track.
  out = *std::next(tracks_.begin(), index - 1);
  return true;
}

bool Composition::GetEffect(VideoEffect& out, unsigned index) const {
  if (index < 1 || index > effects_.size()) return false;
  out = effects_[index - 1];
  return true;
}

Track& Composition::AddNewTrack(TrackKind kind) {
  Track& track = tracks_.emplace_back();
  track.SetKind(kind);
  return track;
}

// First fit in creation order: a clip goes on the first track made here whose last stop lies
// strictly before the clip's start, else on a new track. Example: clips [0,5], [3,8], [6,9] put
// [0,5] on A and [3,8] on a new B (5 is not before 3), then [6,9] back on A. A clip starting
// exactly at 5 would need a new track.
void Composition::PlaceClips(const std::vector<SrcClip>& clips, TrackKind kind) {
  std::vector<Track*> placed;  // tracks made by this call, in creation order
  std::vector<float> lastStop;  // stop of the clip last placed on each
  for (const SrcClip& clip : clips) {
    float start = 0.0f, stop = 0.0f;
    clip.GetStart(&start);
    clip.GetStop(&stop);
    size_t i = 0;
    while (i < placed.size() && !(lastStop[i] < start)) ++i;
    if (i == placed.size()) {
      placed.push_back(&AddNewTrack(kind));
      lastStop.push_back(stop);
    }
    placed[i]->AddClip(clip);
    lastStop[i] = stop;
  }
}

void Composition::RemoveEmptyTracks() {
  tracks_.remove_if([](const Track& t) { return t.IsEmpty(); });
}

bool Composition::IsEmpty() const {
  if (!effects_.empty()) return false;
  for (const Track& t : tracks_)
    if (!t.IsEmpty()) return false;
  return true;
}

// Always returns 0; results of the track and effect preparation are not collected.
int Composition::Prepare() {
  SplitOverlaps();
  for (Track& t : tracks_) t.Prepare();
  for (VideoEffect& e : effects_) e.Prepare();
  return 0;
}

namespace {

// One overlap pass: consecutive overlapping clips of `source` end up alternately on `source` and
// `dest`. The source keeps the first run up to the first overlap, the destination takes the
// overlapping clip and the run after it up to the next overlap, and so on.
void OverlapPass(Track& source, Track& dest) {
  bool collect = false;
  for (;;) {
    auto [found, clip] = source.NextClip(collect);
    if (!found) break;
    collect = !collect;
    if (collect) {
      dest.AddClip(clip);
    } else {
      for (const auto& pending : source.GetPendingClips()) dest.AddClip(pending.second);
    }
  }
  if (collect) {
    for (const auto& pending : source.GetPendingClips()) dest.AddClip(pending.second);
  }
}

}  // namespace

void Composition::SplitOverlaps() {
  if (tracks_.empty()) return;
  Track& first = tracks_.front();
  const TrackKind kind = first.GetKind();
  // Sound tracks are never split. A lone track is split only for the Music and ClipSound kinds,
  // which get an empty twin of the same kind to take the alternate clips.
  if (kind == TrackKind::Sound) return;
  if (tracks_.size() == 1) {
    if (kind != TrackKind::Music && kind != TrackKind::ClipSound) return;
    Track twin;
    twin.SetKind(kind);
    AddTrack(twin);
  }
  // With more than two tracks only the first and last take part: every clip of the last track is
  // moved onto the first, then the first's overlaps are pushed back to the last.
  Track& last = tracks_.back();
  SrcClip clip;
  for (unsigned i = 1; last.GetClip(clip, i); ++i) first.AddClip(clip);
  last.ClearClips();

  OverlapPass(first, last);
  // Further passes catch overlaps still left on either track; each extra track is added only if it
  // received clips.
  Track extraFirst;
  extraFirst.SetKind(kind);
  OverlapPass(first, extraFirst);
  Track extraLast;
  extraLast.SetKind(kind);
  OverlapPass(last, extraLast);
  if (!extraFirst.IsEmpty()) AddTrack(extraFirst);
  if (!extraLast.IsEmpty()) AddTrack(extraLast);
}

HRESULT Composition::Render(IAMTimeline* timeline, IAMTimelineComp* parent, const RenderParams* params) {
  if (!timeline || !parent) return E_POINTER;
  ComPtr<IAMTimelineObj> node;
  HRESULT hr = timeline->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_COMPOSITE);
  if (FAILED(hr)) return hr;
  if (userID_ != kNoUserID) node->SetUserID(userID_);
  // -1 appends the composite after the tracks already on the parent.
  hr = parent->VTrackInsBefore(node.Get(), -1);
  if (FAILED(hr)) return hr;
  ComPtr<IAMTimelineComp> comp;
  hr = node->QueryInterface(comp.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  // Empty tracks are skipped, and failures of track and effect rendering are ignored, so S_OK only
  // means the composite node was inserted.
  for (Track& t : tracks_)
    if (!t.IsEmpty()) t.Render(timeline, comp.Get(), params);
  for (VideoEffect& e : effects_) e.RenderOnComposition(timeline, comp.Get(), params);
  return S_OK;
}

}  // namespace destl
