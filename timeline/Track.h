// One track of a composition: its clips, its effects and transitions, and, after preparation, its
// cut points. The kind selects the volume envelope of an audio track and how overlapping clips are
// split. A value type, except that the scratch state of the overlap passes and the volume envelope
// builder of the last render stay with the object they belong to and are never copied (Scratch).
#pragma once

#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "platform/com/Com.h"
#include "timeline/SrcClip.h"
#include "timeline/TLObject.h"
#include "timeline/TrackKind.h"
#include "timeline/VideoEffect.h"

struct IAMTimeline;
struct IAMTimelineComp;
struct IAMTimelineTrack;

namespace destl {

class ParamProperties;
struct RenderParams;

class Track : public TLObject {
 public:
  using PendingClip = std::pair<bool, SrcClip>;

  Track();
  Track(const Track& other);
  Track(Track&& other) noexcept;
  // Strong guarantee: a copy that fails leaves this track as it was.
  Track& operator=(const Track& other);
  Track& operator=(Track&& other) noexcept;
  ~Track() override;

  void SetKind(TrackKind kind) { kind_ = kind; }
  TrackKind GetKind() const { return kind_; }
  void SetVolume(double volume) { volume_ = volume; }

  // Appends a copy; a clip without a name is refused (false).
  bool AddClip(const SrcClip& clip);
  bool AddEffect(const VideoEffect& effect);
  // 1-based; false and `out` untouched outside 1..count.
  bool GetClip(SrcClip& out, unsigned index) const;
  bool GetEffect(VideoEffect& out, unsigned index) const;
  unsigned GetClipCount() const { return static_cast<unsigned>(clips_.size()); }
  unsigned GetEffectCount() const { return static_cast<unsigned>(effects_.size()); }

  void ClearClips() { clips_.clear(); }
  void Clear();
  bool IsEmpty() const { return clips_.empty() && effects_.empty(); }
  // Stable sort by order, then start; only the first call sorts.
  void SortClips();

  // One step of an overlap pass (see Composition::SplitOverlaps).
  std::pair<bool, SrcClip> NextClip(bool collect);
  // The clips that the last NextClip call collected, in list order.
  const std::vector<PendingClip>& GetPendingClips() const { return scratch_.pending; }

  // Cut points and swap flags of the track's transitions.
  int Prepare();
  void SortCutPoints();
  bool MatchCutPoint(float start, float stop, bool* swap) const;
  // The cut points left by Prepare, in time order.
  std::vector<float> GetCutPoints() const { return {cutPoints_.begin(), cutPoints_.end()}; }

  HRESULT Render(IAMTimeline* timeline, IAMTimelineComp* parent, const RenderParams* params);
  // The "Vol" envelope of an audio track on an audio-mixer effect.
  HRESULT RenderVolume(IAMTimeline* timeline, IAMTimelineTrack* track, const RenderParams* params);
  HRESULT AddFadePointsEnvelope(float spanStart, float spanStop);
  HRESULT AddClipFadesEnvelope(float spanStart, float spanStop);

 private:
  // What belongs to this object alone: the clips collected by the last overlap step, the cursor of
  // the overlap pass in progress (last visited order and stop) and the volume envelope builder of
  // the last render, which writes to that render's node. A new or copied track starts without
  // them; an assigned track keeps its own.
  struct Scratch {
    std::vector<PendingClip> pending;
    int cursorOrder = -1;
    float cursorStop = -0.1f;
    std::shared_ptr<ParamProperties> volumeProps;

    Scratch() = default;
    Scratch(const Scratch&) {}
    Scratch(Scratch&&) noexcept {}
    Scratch& operator=(const Scratch&) { return *this; }
    Scratch& operator=(Scratch&&) noexcept { return *this; }
  };

  std::list<float> cutPoints_;
  std::list<SrcClip> clips_;
  std::vector<VideoEffect> effects_;
  bool clipsSorted_ = false;
  TrackKind kind_ = TrackKind::Video;
  double volume_ = 1.0;
  Scratch scratch_;
};

}  // namespace destl
