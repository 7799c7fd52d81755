// One effect or transition of the timeline model, placed on a clip's track, a track or a whole
// composition. The parameter decides which it is (EffectParam::IsTransition) and writes the
// transform's properties when the node is rendered. A VideoEffect owns its parameter: copies
// clone it, so a copy is independent of its source.
#pragma once

#include "platform/com/Com.h"
#include "timeline/ClonePtr.h"
#include "timeline/TLObject.h"

struct IAMTimeline;
struct IAMTimelineObj;
struct IAMTimelineTrack;
struct IAMTimelineComp;

namespace destl {

class EffectParam;
struct RenderParams;

class VideoEffect : public TLObject {
 public:
  VideoEffect();
  VideoEffect(const VideoEffect& other);
  VideoEffect(VideoEffect&& other) noexcept;
  // Strong guarantee: a copy that fails (cloning the parameter) leaves this effect as it was.
  VideoEffect& operator=(const VideoEffect& other);
  VideoEffect& operator=(VideoEffect&& other) noexcept;
  ~VideoEffect() override;

  void SetStart(float start) { start_ = start; }
  void SetStop(float stop) { stop_ = stop; }
  float GetStart() const { return start_; }
  float GetStop() const { return stop_; }
  void SetSwapInputs(bool swap) { swapInputs_ = swap; }
  bool GetSwapInputs() const { return swapInputs_; }

  // Stores a clone of `param` (the caller keeps its own object); null clears the parameter.
  bool SetParam(const EffectParam* param);
  // The stored parameter, or null; owned by this effect.
  const EffectParam* GetParam() const { return param_.get(); }

  int Prepare() { return 0; }

  // Smaller start first.
  bool operator<(const VideoEffect& other) const { return start_ < other.start_; }

  // Create the transition or effect node on a track (or a composition), time it, give it its
  // transform and let the parameter write its properties.
  HRESULT RenderOnTrack(IAMTimeline* timeline, IAMTimelineTrack* parent, const RenderParams* params);
  HRESULT RenderOnComposition(IAMTimeline* timeline, IAMTimelineComp* parent, const RenderParams* params);
  HRESULT SetupNode(IAMTimeline* timeline, IAMTimelineObj* parent, IAMTimelineObj* node, const RenderParams* params);

 private:
  HRESULT RenderOn(IAMTimeline* timeline, IUnknown* parent, const RenderParams* params);

  float start_ = 0.0f;
  float stop_ = 0.0f;
  ClonePtr<EffectParam> param_;
  bool swapInputs_ = false;
};

}  // namespace destl
