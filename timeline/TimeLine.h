// The root of the timeline model: the output format (a video and an audio group), the video and
// audio compositions, the preview flag of the last render and the aspect code of the format.
// Created on the heap and never copied. Filled by a builder, prepared once, then rendered into
// editing-services timelines any number of times.
#pragma once

#include <list>
#include <memory>

#include "interfaces/vxstyle.h"
#include "platform/com/Com.h"
#include "timeline/AudioGroup.h"
#include "timeline/Composition.h"
#include "timeline/VideoGroup.h"

struct IAMTimeline;
struct IAMTimelineComp;

namespace destl {

class TimeLine {
 public:
  TimeLine();
  TimeLine(const TimeLine&) = delete;
  TimeLine& operator=(const TimeLine&) = delete;
  virtual ~TimeLine();

  bool AddVideoComposition(const Composition& comp);
  bool AddAudioComposition(const Composition& comp);
  // 1-based; false and `out` untouched outside 1..count.
  bool GetVideoComposition(Composition& out, unsigned index) const;
  bool GetAudioComposition(Composition& out, unsigned index) const;
  unsigned GetVideoCompositionCount() const { return static_cast<unsigned>(videoComps_.size()); }
  unsigned GetAudioCompositionCount() const { return static_cast<unsigned>(audioComps_.size()); }
  // True when every composition of the list is empty (an empty list included).
  bool IsVideoEmpty() const;
  bool IsAudioEmpty() const;

  // Takes the host's output format into the two groups and the aspect code.
  void SetFormat(VX_VIDEO_FORMAT video, VX_AUDIO_FORMAT audio);
  // Splits overlaps, collects cut points and decides transition directions. Returns 0.
  int Prepare();
  // Creates a new editing-services timeline in *out (the caller owns it) and renders the model
  // into it. Returns the first failure of the two group creations, else S_OK.
  HRESULT Render(IAMTimeline** out, bool preview);
  HRESULT CreateVideoGroup(IAMTimeline* timeline, IAMTimelineComp** out);
  HRESULT CreateAudioGroup(IAMTimeline* timeline, IAMTimelineComp** out);

  const VideoGroup& GetVideoGroup() const { return *videoGroup_; }
  const AudioGroup& GetAudioGroup() const { return *audioGroup_; }
  int GetAspect() const { return aspect_; }
  bool GetPreview() const { return preview_; }

 private:
  std::unique_ptr<VideoGroup> videoGroup_;
  std::list<Composition> videoComps_;
  std::unique_ptr<AudioGroup> audioGroup_;
  std::list<Composition> audioComps_;
  bool preview_ = true;
  int aspect_ = -1;
};

}  // namespace destl
