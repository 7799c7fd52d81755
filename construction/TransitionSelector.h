// Decides for every boundary between two cut segments whether the footage is joined by a plain
// cut or by a transition, which one and how long. The length comes from a curve over the
// loudness of the music, in beats, turned into seconds with the music's tempo; the kind from a
// name curve and a rotation over the registered transitions. A transition makes the
// neighbouring segments overlap: the cuts in music time, the media segments in source time,
// kept 0.1 s inside the shot that holds them.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "construction/MusicData.h"
#include "construction/Slice.h"
#include "construction/TimeSegment.h"
#include "construction/TransferCurve.h"
#include "construction/VideoData.h"

namespace destl {
class EffectParam;
}

namespace constr {

// The name of a plain cut, and the name that stands for any registered transition.
extern const std::string kCutName;         // "CUT"
extern const std::string kTransitionName;  // "TRANSITION"

class TransitionSelector {
 public:
  using EffectPtr = std::shared_ptr<destl::EffectParam>;
  using LevelName = std::pair<float, const char*>;
  using LevelBeats = std::pair<float, float>;

  TransitionSelector();
  TransitionSelector(const TransitionSelector&) = delete;
  TransitionSelector& operator=(const TransitionSelector&) = delete;
  virtual ~TransitionSelector();

  // Set-up. A null entry stands for a plain cut and is filed under "CUT"; others under their
  // EffectParam::GetName.
  void AddTransition(const EffectPtr& transition);
  void AddTransitions(const EffectPtr* transitions, int n);
  void SetNameCurve(const LevelName* points, int n);
  void SetDurationCurve(const LevelBeats* points, int n);
  void SetMinDuration(float beats);
  void SetDurationScale(float scale);

  // Keeps the holders and the slices of every video item. The last argument is not used.
  void SetData(const MusicData& music, const VideoData& video, int reserved = 0);

  // What the style configured, for the tests of the styles' settings.
  const std::vector<EffectPtr>& GetEntries() const { return entries_; }
  const TransferCurve<std::string>& GetNameCurve() const { return nameCurve_; }
  const TransferCurve<float>& GetDurationCurve() const { return durationCurve_; }
  float GetMinDuration() const { return minDuration_; }
  float GetDurationScale() const { return durationScale_; }
  // Appends one entry per boundary (cuts.size() - 1 of them; null for a plain cut) and makes the
  // segments of every transition overlap. cuts and media correspond one to one. Throws
  // std::runtime_error when the music analysis gives a tempo that is not above 0.
  void AssignTransitions(std::vector<TimeSegment>& cuts, std::vector<TimeSegment>& media, std::vector<EffectPtr>& out);

 protected:
  // Seconds of the transition at a boundary between segments of the given lengths (seconds), at
  // the current tempo.
  virtual float GetTransitionDuration(float level, float before, float after);
  // Beats; also sets the current name.
  float ComputeDuration(float level, float beatsBefore, float beatsAfter);
  // The transition for the current name; null for a plain cut.
  EffectPtr ChooseTransition();
  // Whether the boundary after media[k] joins continuous footage of one clip.
  bool IsContinuousCut(std::vector<TimeSegment>& media, int k);

  // The transition at the boundary before cuts[j] for the chosen duration (seconds): the chosen one,
  // a short fade between continuous footage, or null; sets the duration to 0.4 s for the fade and
  // to 0 for a plain cut.
  EffectPtr ChooseForBoundary(std::vector<TimeSegment>& media, size_t j, const EffectPtr& fade, float& duration);
  // The duration shortened so that the footage on either side of the boundary before cuts[j] can
  // stretch over half of it within its shot.
  float LimitToShotRoom(const std::vector<TimeSegment>& cuts, const std::vector<TimeSegment>& media, size_t j,
                        float duration);
  // Makes the segments on either side of the boundary before cuts[j] overlap by `half` seconds each.
  void OverlapAtBoundary(std::vector<TimeSegment>& cuts, std::vector<TimeSegment>& media, size_t j, float half);

  // Shot boundaries of an item: the start of each usable range, the shot bounds inside it, its
  // end. The searches give nothing when no listed boundary qualifies.
  std::vector<float> BuildBoundaryList(int item);
  std::optional<float> FirstBoundaryAtOrAfter(float t, int item);
  std::optional<float> FirstBoundaryAfter(float t, int item);
  std::optional<float> LastBoundaryAtOrBefore(float t, int item);
  // Length of the stretch of shot that holds the segment; the segment's own length when the
  // shot cannot be found, which leaves no room for an overlap.
  float GetShotRoom(const TimeSegment& segment);

  // Slices of an item; null when the item has none.
  Slice* SliceEndingAtOrBefore(float t, int item);
  Slice* FirstSliceAfter(float t, int item);
  float FirstSliceStartAtOrAfter(float t, int item);

  // Lengthens the segment's source by ratio x half at its start (atStart) or its end, within
  // 0.1 s of its shot.
  void FitSourceToOverlap(TimeSegment& segment, float ratio, float half, bool atStart);

  MusicData music_;
  VideoData video_;
  float tempo_;
  std::vector<int> order_;
  std::multimap<std::string, EffectPtr> names_;
  std::vector<EffectPtr> entries_;
  TransferCurve<std::string> nameCurve_;
  float minDuration_;
  TransferCurve<float> durationCurve_;
  float durationScale_;
  std::string currentName_;
  int rotation_;
  std::vector<std::vector<Slice>> slices_;

 private:
  std::vector<Slice>* SlicesOf(int item);
};

}  // namespace constr
