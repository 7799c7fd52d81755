// The cut-point selector of the photo styles: each segment's length comes from an animated clip
// chosen for it (or from the beat pattern, scaled by the clip's speed), and every choice is
// recorded so that the compose step lays the same clips on the cuts in the same order.
//
// A segment request for index i first chooses a portrait clip, then a landscape clip, each from
// its own weighted picker, unless choice i is already recorded; the landscape clip times the
// segment. The choices persist across constructions of one selector.
//
// Without a visual source, or when either clip list is empty, no clip can be chosen: segments
// are then timed as two beats over the clip speed factor and nothing is recorded.
#pragma once

#include <memory>
#include <vector>

#include "construction/CutPointSelector.h"
#include "construction/TransferCurve.h"
#include "photo/LoopingIndexSequence.h"
#include "photo/PhotoZeb.h"
#include "photo/WeightedIndexSelector.h"

namespace style {

class PhotoCutPointSelector : public constr::CutPointSelector {
 public:
  // The flags (one per visual source, nonzero = portrait) are the owner's and must outlive the
  // selector.
  PhotoCutPointSelector(std::shared_ptr<PhotoZebList> portraitClips, std::shared_ptr<PhotoZebList> landscapeClips,
                        const std::vector<char>* portraitFlags);
  ~PhotoCutPointSelector() override;

  float AverageSegmentDuration() override;
  // Portrait clips plus landscape clips.
  int PatternLength() override;
  float SegmentDuration(float level, unsigned index, float tempo) override;

  // The clip speed curve becomes exactly these points (a repeated level is skipped).
  void SetClipSpeedCurve(const LevelFactor* points, int n);
  // The clip speed factor at the level; 1.0 without points.
  float ClipSpeedFactor(float level) const;
  const constr::TransferCurve<float>& GetClipSpeedCurve() const { return clipSpeedCurve_; }

  const PhotoZeb& ChoosePortraitClip(float given);
  const PhotoZeb& ChooseLandscapeClip(float given);

  // False when no clip can be chosen (no visual source or an empty list).
  bool CanChooseClips() const;

  bool useClipDurations = true;

  const std::vector<std::shared_ptr<MPEffectParam>>& ChosenPortraitEffects() const { return chosenPortraitEffects_; }
  const std::vector<std::shared_ptr<MPEffectParam>>& ChosenLandscapeEffects() const {
    return chosenLandscapeEffects_;
  }
  const std::vector<float>& ChosenPortraitDurations() const { return chosenPortraitDurations_; }
  const std::vector<float>& ChosenLandscapeDurations() const { return chosenLandscapeDurations_; }
  const std::vector<int>& ChosenPortraitIndices() const { return chosenPortraitIndices_; }
  const std::vector<int>& ChosenLandscapeIndices() const { return chosenLandscapeIndices_; }
  const WeightedIndexSelector& PortraitPicker() const { return portraitPicker_; }
  const WeightedIndexSelector& LandscapePicker() const { return landscapePicker_; }
  const std::vector<char>* PortraitFlags() const { return portraitFlags_; }

 private:
  std::vector<std::shared_ptr<MPEffectParam>> chosenPortraitEffects_;
  std::vector<std::shared_ptr<MPEffectParam>> chosenLandscapeEffects_;
  std::vector<float> chosenPortraitDurations_;
  std::vector<float> chosenLandscapeDurations_;
  bool recording_ = true;
  const std::vector<char>* portraitFlags_;
  std::shared_ptr<PhotoZebList> portraitClips_;
  std::shared_ptr<PhotoZebList> landscapeClips_;
  constr::TransferCurve<float> clipSpeedCurve_{true};
  SequenceCursor<char> flagCursor_;
  SequenceCursor<PhotoZeb> portraitCursor_;
  SequenceCursor<PhotoZeb> landscapeCursor_;
  WeightedIndexSelector portraitPicker_;
  WeightedIndexSelector landscapePicker_;
  std::vector<int> chosenPortraitIndices_;
  std::vector<int> chosenLandscapeIndices_;
};

}  // namespace style
