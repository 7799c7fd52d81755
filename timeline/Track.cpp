/*
 * Holds the clips and effects of one track and turns them into an editing-services track. Clips
 * are kept in a list sorted lazily by order and then start. NextClip walks that list with a cursor
 * kept in scratch_ to pull out clips that overlap their predecessor, so callers repeat it until it
 * returns false. Prepare collects clip edges as cut points to set each effect's input swap. Render
 * then emits clips, clip effects, a volume envelope and track effects in that order, and
 * RenderVolume shares its envelope builder with the two envelope writers through scratch_.
 */
#include "timeline/Track.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "platform/des/Des.h"
#include "support/SecondsToRefTime.h"
#include "timeline/ParamProperties.h"
#include "timeline/RenderParams.h"

namespace destl {

namespace {
// Clips that overlap by no more than this stay on one track.
constexpr double kOverlapTolerance = 0.04;
// Cut points and effect ends closer than this are the same point.
constexpr double kCutPointTolerance = 0.001;
}  // namespace

Track::Track() = default;

Track::Track(const Track& other) = default;
Track::Track(Track&& other) noexcept = default;
// Copy first, then move in: a copy that fails leaves this object as it was.
Track& Track::operator=(const Track& other) {
  if (this != &other) *this = Track(other);
  return *this;
}
Track& Track::operator=(Track&& other) noexcept = default;
Track::~Track() = default;

bool Track::AddClip(const SrcClip& clip) {
  BSTR name = clip.GetName();
  // SysStringLen counts a null BSTR as length 0, so a clip without a name is refused.
  const bool named = SysStringLen(name) > 0;
  SysFreeString(name);
  if (!named) return false;
  clips_.push_back(clip);
  return true;
}

bool Track::AddEffect(const VideoEffect& effect) {
  effects_.push_back(effect);
  return true;
}

bool Track::GetClip(SrcClip& out, unsigned index) const {
  if (index < 1 || index > clips_.size()) return false;
  out = *std::next(clips_.begin(), index - 1);
  return true;
}

bool Track::GetEffect(VideoEffect& out, unsigned index) const {
  if (index < 1 || index > effects_.size()) return false;
  out = effects_[index - 1];
  return true;
}

void Track::Clear() {
  clips_.clear();
  effects_.clear();
  cutPoints_.clear();
}

void Track::SortClips() {
  // The flag makes every later call return at once.
  if (clipsSorted_) return;
  clips_.sort();  // std::list::sort is stable
  clipsSorted_ = true;
}

// ---- Overlap passes ------------------------------------------------------------------------

std::pair<bool, SrcClip> Track::NextClip(bool collect) {
  // Cleared on every call, so pending holds only the clips moved by this call.
  scratch_.pending.clear();
  SortClips();
  for (auto it = clips_.begin(); it != clips_.end();) {
    const int order = it->GetOrder();
    // Skips clips at or below the cursor's order. Only the first clip of each order, the one with
    // the smallest start, is tested, and a later call resumes after the clip it last returned.
    if (order <= scratch_.cursorOrder) {
      ++it;
      continue;
    }
    float start = 0.0f, stop = 0.0f;
    it->GetStart(&start);
    it->GetStop(&stop);
    scratch_.cursorOrder = order;
    const float previousStop = scratch_.cursorStop;
    scratch_.cursorStop = stop;
    // Tests for overlap with the stop of the previously tested clip. Example: previous stop 5.0
    // and start 4.9 give 0.1 > 0.04, so the clip is returned; a start of 4.97 gives 0.03 and the
    // clip stays.
    if (previousStop - start > kOverlapTolerance) {
      SrcClip clip = *it;
      // Without collect, the overlapping clip leaves the list. With collect it stays, and the
      // clips tested before it have been moved to pending.
      if (!collect) clips_.erase(it);
      return {true, std::move(clip)};
    }
    if (collect) {
      scratch_.pending.emplace_back(false, *it);
      // erase returns the next iterator, so the loop goes on without advancing it.
      it = clips_.erase(it);
    } else {
      ++it;
    }
  }
  // Reaching the end resets the cursor, so the next call starts a fresh pass. A stop of -0.1 keeps
  // a first clip that starts at 0 or later from counting as an overlap.
  scratch_.cursorOrder = -1;
  scratch_.cursorStop = -0.1f;
  return {false, SrcClip()};
}

// ---- Cut points and transition directions -----------------------------------------------------

int Track::Prepare() {
  for (const SrcClip& clip : clips_) {
    float start = 0.0f, stop = 0.0f;
    clip.GetStart(&start);
    clip.GetStop(&stop);
    // Both edges of every clip become cut points; near-duplicates are removed next.
    cutPoints_.push_back(start);
    cutPoints_.push_back(stop);
  }
  SortCutPoints();
  std::stable_sort(effects_.begin(), effects_.end());
  for (VideoEffect& effect : effects_) {
    bool swap = false;
    // An effect that starts at a cut point keeps its inputs, and one that ends at a cut point
    // swaps them. An effect that touches no cut point keeps its current swap setting.
    if (MatchCutPoint(effect.GetStart(), effect.GetStop(), &swap)) effect.SetSwapInputs(swap);
  }
  for (VideoEffect& effect : effects_) effect.Prepare();
  return 0;
}

void Track::SortCutPoints() {
  cutPoints_.sort();  // stable
  // Two points closer than the tolerance are a butt joint between two clips: no cut there.
  auto it = cutPoints_.begin();
  while (it != cutPoints_.end()) {
    auto next = std::next(it);
    if (next == cutPoints_.end()) break;
    // Example: clips [0,5] and [5,8] give 0, 5, 5, 8; both 5s are erased, leaving 0 and 8. After
    // an erase the scan resumes after the pair, so 5, 5, 5 keeps one 5.
    if (std::fabs(*next - *it) < kCutPointTolerance) {
      it = cutPoints_.erase(it, std::next(next));
    } else {
      it = next;
    }
  }
}

bool Track::MatchCutPoint(float start, float stop, bool* swap) const {
  // The points are sorted, so the earliest matching point wins, and at each point the start is
  // tested before the stop.
  for (float point : cutPoints_) {
    if (std::fabs(point - start) < kCutPointTolerance) {
      *swap = false;
      return true;
    }
    if (std::fabs(point - stop) < kCutPointTolerance) {
      *swap = true;
      return true;
    }
  }
  return false;
}

// ---- Rendering -----------------------------------------------------------------------------

HRESULT Track::Render(IAMTimeline* timeline, IAMTimelineComp* parent, const RenderParams* params) {
  if (!timeline || !parent) return E_POINTER;
  ComPtr<IAMTimelineObj> node;
  HRESULT hr = timeline->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_TRACK);
  if (FAILED(hr)) return hr;
  hr = parent->VTrackInsBefore(node.Get(), -1);
  if (FAILED(hr)) return hr;
  ComPtr<IAMTimelineTrack> track;
  hr = node->QueryInterface(track.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;

  // Each level ignores its children's results: one clip that fails leaves the rest intact.
  for (SrcClip& clip : clips_) clip.Render(timeline, track.Get(), params);
  for (SrcClip& clip : clips_) clip.RenderEffects(timeline, track.Get(), params);
  // When bit 1 of the kind bits is set, no volume envelope is added; clips and their effects are
  // already in place by then.
  if ((KindBits(kind_) & 1) == 0) RenderVolume(timeline, track.Get(), params);
  for (VideoEffect& effect : effects_) effect.RenderOnTrack(timeline, track.Get(), params);
  return S_OK;
}

HRESULT Track::RenderVolume(IAMTimeline* timeline, IAMTimelineTrack* track, const RenderParams*) {
  SortClips();
  // An empty track succeeds before the pointers are checked.
  if (clips_.empty()) return S_OK;
  if (!timeline || !track) return E_POINTER;
  float a = 0.0f, b = 0.0f;
  clips_.front().GetStart(&a);
  // The envelope spans from the start of the first clip to the stop of the last clip in sort
  // order. Every envelope time below is relative to a.
  clips_.back().GetStop(&b);

  ComPtr<IAMTimelineObj> node;
  HRESULT hr = timeline->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_EFFECT);
  if (FAILED(hr) || !node) return hr;
  node->SetStartStop(SecondsToRefTime(a), SecondsToRefTime(b));
  node->SetSubObjectGUID(CLSID_AudMixer);
  ComPtr<IAMTimelineEffectable> effectable;
  if (SUCCEEDED(track->QueryInterface(effectable.ReleaseAndGetAddressOf())))
    effectable->EffectInsBefore(node.Get(), -1);

  // The builder is kept in scratch_ for the envelope writers, which return E_UNEXPECTED without
  // it.
  scratch_.volumeProps = std::make_shared<ParamProperties>(node.Get());
  const int bits = KindBits(kind_);
  // Kind bit 2 or 16 selects the clips' own fade points; otherwise fades are derived from clip
  // lengths. Commit runs however the writer ended.
  hr = (bits & (2 | 16)) ? AddFadePointsEnvelope(a, b) : AddClipFadesEnvelope(a, b);
  scratch_.volumeProps->Commit();
  return hr;
}

HRESULT Track::AddClipFadesEnvelope(float a, float b) {
  if (!scratch_.volumeProps) return E_UNEXPECTED;  // only RenderVolume, which makes the builder, calls this
  ParamProperties& props = *scratch_.volumeProps;
  HRESULT hr = props.BeginDouble("Vol", 0.0);
  float previousEnd = 0.0f;
  const size_t count = clips_.size();
  for (auto it = clips_.begin(); it != clips_.end() && SUCCEEDED(hr); ++it) {
    const SrcClip& clip = *it;
    float start = 0.0f, stop = 0.0f;
    clip.GetStart(&start);
    clip.GetStop(&stop);
    float s = start - a;
    // An overlapping clip starts where the previous one ended.
    if (s < previousEnd) s = previousEnd;
    const float e = stop - a;
    const float length = e - s;

    // A tenth of the clip, at least 0.15 s (or the whole clip when shorter), at most 5 s.
    auto fadeLength = [length](float factor) {
      // Example: a length of 10 gives 1 s, a length of 1 gives 0.15 s, a length of 0.1 gives 0.1
      // s, and a length of 80 is capped at 5 s.
      const float tenth = factor * length;
      if (tenth > 0.15f) return tenth > 5.0f ? 5.0f : tenth;
      return length > 0.15f ? 0.15f : length;
    };
    const float rate = clip.GetRate();
    const float fadeIn = fadeLength(0.1f);
    // The fade-out scales with the rate: at rate 2, a 10 s clip fades out over 2 s.
    const float fadeOut = fadeLength(rate == 1.0f ? 0.1f : 0.1f * rate);
    float fadeInEnd = s + fadeIn;
    float fadeOutStart = e - fadeOut;
    // When the fades would cross, both meet at the clip's midpoint, and the hold point below is
    // then skipped.
    if (fadeOutStart < fadeInEnd) fadeInEnd = fadeOutStart = s + 0.5f * length;
    // Faster clips play quieter: rate 2 halves volume_.
    const double level = volume_ / rate;

    // A zero point at the clip start is added only after a gap; an abutting clip continues from
    // the previous clip's zero at e.
    if (s > previousEnd) hr = props.AddDouble(SecondsToRefTime(s), 0.0, false);
    if (FAILED(hr)) break;
    hr = props.AddDouble(SecondsToRefTime(fadeInEnd), level, true);
    if (FAILED(hr)) break;
    if (std::fabs(fadeOutStart - fadeInEnd) > 0.0001f) {
      hr = props.AddDouble(SecondsToRefTime(fadeOutStart), level, false);
      if (FAILED(hr)) break;
    }
    hr = props.AddDouble(SecondsToRefTime(e), 0.0, true);
    previousEnd = e;
  }
  // A final zero point one second past the span closes the envelope.
  if (count > 0 && SUCCEEDED(hr)) hr = props.AddDouble(SecondsToRefTime((b - a) + 1.0f), 0.0, false);
  return hr;
}

HRESULT Track::AddFadePointsEnvelope(float a, float b) {
  if (!scratch_.volumeProps) return E_UNEXPECTED;  // only RenderVolume, which makes the builder, calls this
  ParamProperties& props = *scratch_.volumeProps;
  HRESULT result = S_OK;
  float previousEnd = 0.0f;
  bool started = false;
  const size_t count = clips_.size();
  for (auto it = clips_.begin(); it != clips_.end() && SUCCEEDED(result); ++it) {
    const SrcClip& clip = *it;
    float start = 0.0f, stop = 0.0f;
    clip.GetStart(&start);
    clip.GetStop(&stop);
    float s = start - a;
    float e = stop - a;
    // Uses the same overlap rule as the other writer, but with the cut-point tolerance.
    if (previousEnd - s > kCutPointTolerance) s = previousEnd;

    float inStart = s + clip.GetFadeInStart();
    float inEnd = s + clip.GetFadeInEnd();
    float outStart = s + clip.GetFadeOutStart();
    float outEnd = s + clip.GetFadeOutEnd();
    if (e < s) {
      e = inStart = inEnd = outStart = outEnd = s;
    } else {
      // The clamps keep s <= inStart <= inEnd <= outStart <= outEnd <= e. Example: s 0 and e 10,
      // with a fade in over 0-2 and a fade out over 8-12, give outEnd 10 and outStart 8.
      inStart = std::clamp(inStart, s, e);
      inEnd = std::clamp(inEnd, inStart, e);
      outEnd = std::clamp(outEnd, inEnd, e);
      outStart = std::clamp(outStart, inEnd, outEnd);
    }
    // Gain multiplies the rate-scaled level, so gain 0 makes the clip silent and adds no points.
    const double level = volume_ / clip.GetRate() * clip.GetGain();

    const bool gap = inStart - previousEnd > kCutPointTolerance;
    const bool rise = inEnd - inStart > kCutPointTolerance;
    const bool hold = outStart - inEnd > kCutPointTolerance;
    const bool fall = outEnd - outStart > kCutPointTolerance;
    // A clip is audible only with a positive level and at least one segment longer than the
    // tolerance.
    const bool audible = level > 0.0 && (rise || hold || fall);

    // Only the first clip sets the start value. It is the full level when the clip begins loud
    // with no gap, else 0, so that clip needs no inEnd point below.
    if (!started) props.BeginDouble("Vol", audible && !gap && !rise ? level : 0.0);
    if (audible) {
      HRESULT hr = S_OK;
      auto combine = [&hr](HRESULT r) {
        if (FAILED(r)) hr = r;
      };
      if (gap && rise) combine(props.AddDouble(SecondsToRefTime(inStart), 0.0, false));
      if (started || gap || rise) combine(props.AddDouble(SecondsToRefTime(inEnd), level, rise));
      if (hold && fall) combine(props.AddDouble(SecondsToRefTime(outStart), level, false));
      // Every audible clip ends with a zero at outEnd; the flag is set only when there is a fall
      // segment.
      combine(props.AddDouble(SecondsToRefTime(outEnd), 0.0, fall));
      // combine keeps the last failure within this clip, and a failing clip ends the loop.
      result = hr;
    }
    started = true;
    // A silent clip adds no points but still moves previousEnd.
    previousEnd = e;
  }
  if (count > 0 && started && SUCCEEDED(result))
    result = props.AddDouble(SecondsToRefTime((b - a) + 1.0f), 0.0, false);
  return result;
}

}  // namespace destl
