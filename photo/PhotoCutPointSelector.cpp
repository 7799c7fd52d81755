/*
 * Times each segment by an animated clip drawn through two weighted pickers, and records every
 * draw in parallel vectors (index, effect and duration) for the compose step to read back. The
 * constructor builds the cursors and pickers over the clip lists and the caller's portrait flags.
 * SetClipSpeedCurve replaces the curve that scales every segment.
 */
#include "photo/PhotoCutPointSelector.h"

#include <algorithm>
#include <utility>

namespace style {

namespace {

// Each clip starts at weight 256, and each draw halves it, so a clip reaches 0 after it has been
// drawn nine times.
constexpr int kInitialWeight = 256;

template <class T>
SequenceCursor<T> CursorOver(const std::vector<T>* container) {
  SequenceCursor<T> cursor;
  const int count = container != nullptr ? static_cast<int>(container->size()) : 0;
  cursor.first = count > 0 ? container->data() : nullptr;
  cursor.sequence = std::make_shared<LoopingIndexSequence>(0, count);
  return cursor;
}

int Count(const std::shared_ptr<PhotoZebList>& list) { return list ? static_cast<int>(list->size()) : 0; }

}  // namespace

PhotoCutPointSelector::PhotoCutPointSelector(std::shared_ptr<PhotoZebList> portraitClips,
                                             std::shared_ptr<PhotoZebList> landscapeClips,
                                             const std::vector<char>* portraitFlags)
    : portraitFlags_(portraitFlags),
      portraitClips_(std::move(portraitClips)),
      landscapeClips_(std::move(landscapeClips)) {
  // The default curve is flat at 1.0 between levels 0 and 1 until SetClipSpeedCurve replaces it.
  clipSpeedCurve_.AddPoint(0.0f, 1.0f);
  clipSpeedCurve_.AddPoint(1.0f, 1.0f);
  flagCursor_ = CursorOver(portraitFlags_);
  portraitCursor_ = CursorOver(portraitClips_.get());
  landscapeCursor_ = CursorOver(landscapeClips_.get());
  portraitPicker_.Init(Count(portraitClips_), kInitialWeight);
  landscapePicker_.Init(Count(landscapeClips_), kInitialWeight);
}

PhotoCutPointSelector::~PhotoCutPointSelector() = default;

void PhotoCutPointSelector::SetClipSpeedCurve(const LevelFactor* points, int n) {
  clipSpeedCurve_.Clear();
  for (int i = 0; i < n; ++i) clipSpeedCurve_.AddPoint(points[i].first, points[i].second);
}

float PhotoCutPointSelector::ClipSpeedFactor(float level) const {
  float q = 1.0f;
  if (!clipSpeedCurve_.Evaluate(level, &q)) q = 1.0f;
  return q;
}

bool PhotoCutPointSelector::CanChooseClips() const {
  return portraitFlags_ != nullptr && !portraitFlags_->empty() && Count(portraitClips_) > 0 &&
         Count(landscapeClips_) > 0;
}

const PhotoZeb& PhotoCutPointSelector::ChoosePortraitClip(float given) {
  const int p = portraitPicker_.Pick();
  // The three chosen vectors grow together, so position i in each belongs to choice i. With
  // useClipDurations off, the recorded length is `given` rather than the clip's own.
  chosenPortraitIndices_.push_back(p);
  const PhotoZeb& c = (*portraitClips_)[static_cast<std::size_t>(p)];
  chosenPortraitEffects_.push_back(c.effect);
  chosenPortraitDurations_.push_back(useClipDurations ? c.duration : given);
  return c;
}

const PhotoZeb& PhotoCutPointSelector::ChooseLandscapeClip(float given) {
  const int p = landscapePicker_.Pick();
  chosenLandscapeIndices_.push_back(p);
  const PhotoZeb& c = (*landscapeClips_)[static_cast<std::size_t>(p)];
  chosenLandscapeEffects_.push_back(c.effect);
  chosenLandscapeDurations_.push_back(useClipDurations ? c.duration : given);
  return c;
}

float PhotoCutPointSelector::SegmentDuration(float level, unsigned index, float tempo) {
  const float q = ClipSpeedFactor(level);
  // No clip to time the segment by: two beats over the clip speed factor.
  if (!CanChooseClips()) return 120.0f / (q * tempo);

  // With clip durations off, the beat pattern's length is the base that the clip's speed then
  // rescales. With them on, the base stays 0 and the clip's own length is used instead.
  const float base = useClipDurations ? 0.0f : CutPointSelector::SegmentDuration(level, index, tempo);

  const std::size_t i = index;
  // Only the next unrecorded index is recorded. An index already recorded draws no portrait clip,
  // and one further ahead draws without recording.
  if (recording_ && chosenPortraitIndices_.size() == i) {
    ChoosePortraitClip(base);
  } else if (i >= chosenPortraitIndices_.size()) {
    // Keeps the two pickers drawing in step while nothing is recorded.
    portraitPicker_.Pick();
  }

  const PhotoZeb* h = nullptr;
  if (recording_ && chosenLandscapeIndices_.size() == i) {
    h = &ChooseLandscapeClip(base);
  } else if (i < chosenLandscapeIndices_.size()) {
    // A recorded index replays its landscape clip, so every construction times segment i the same
    // way.
    h = &(*landscapeClips_)[static_cast<std::size_t>(chosenLandscapeIndices_[i])];
  } else {
    h = &(*landscapeClips_)[static_cast<std::size_t>(landscapePicker_.Pick())];
  }

  const float numer = useClipDurations ? h->duration : base;
  // Worked example: a 4 s clip at tempo 120 with q = 1 gives m = 0.5 at speed 2, so
  // 4*120/(0.5*120) = 8 s. At speed 0.5 it gives m = max(1, 2) = 2, so 2 s.
  const float m = h->speed >= 0.99f ? q / h->speed : std::max(q, 1.0f / h->speed);
  return numer * 120.0f / (m * tempo);
}

float PhotoCutPointSelector::AverageSegmentDuration() {
  portraitPicker_.Reset();
  landscapePicker_.Reset();
  // While recording_ is off, no draw made for the estimate is kept. The resets on both sides make
  // the construction start again from the initial weights.
  recording_ = false;
  const float r = CutPointSelector::AverageSegmentDuration();
  recording_ = true;
  portraitPicker_.Reset();
  landscapePicker_.Reset();
  return r;
}

int PhotoCutPointSelector::PatternLength() { return Count(portraitClips_) + Count(landscapeClips_); }

}  // namespace style
