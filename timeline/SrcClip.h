// One source clip of the timeline model: a media file (or a solid colour when the name is exactly
// "Color") played from media start to media stop at timeline start to stop, with its own effects
// and the fade points of its volume envelope. A value type: copies deep-copy the effects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Com.h"
#include "timeline/ClipKind.h"
#include "timeline/VideoEffect.h"

struct IAMTimeline;
struct IAMTimelineObj;
struct IAMTimelineSrc;
struct IAMTimelineTrack;

namespace destl {

struct RenderParams;

class SrcClip {
 public:
  SrcClip();
  // The name is copied; the caller keeps its string.
  explicit SrcClip(const OLECHAR* name);
  explicit SrcClip(const char* name);  // UTF-8, the ANSI code page here
  SrcClip(const OLECHAR* name, float mediaStart, float mediaStop, float start, float stop);
  SrcClip(const char* name, float mediaStart, float mediaStop, float start, float stop);
  SrcClip(const SrcClip& other);
  SrcClip(SrcClip&& other) noexcept;
  // Strong guarantee: a copy that fails leaves this clip as it was.
  SrcClip& operator=(const SrcClip& other);
  SrcClip& operator=(SrcClip&& other) noexcept;
  virtual ~SrcClip();

  // A new BSTR copy of the name; the caller frees it.
  BSTR GetName() const { return name_.Copy(); }
  // Stores a copy of the text.
  void SetName(std::wstring_view name);

  void SetMediaStart(float t) { mediaStart_ = t; }
  void SetMediaStop(float t) { mediaStop_ = t; }
  void SetStart(float t) { start_ = t; }
  void SetStop(float t) { stop_ = t; }
  void SetMediaTimes(float mediaStart, float mediaStop) {
    mediaStart_ = mediaStart;
    mediaStop_ = mediaStop;
  }
  void SetStartStop(float start, float stop) {
    start_ = start;
    stop_ = stop;
  }
  void SetTimes(float mediaStart, float mediaStop, float start, float stop) {
    SetMediaTimes(mediaStart, mediaStop);
    SetStartStop(start, stop);
  }
  void SetRate(float rate) { rate_ = rate; }
  void SetColor(int color) { color_ = color; }
  void SetOrder(int order) { order_ = order; }
  void SetUserID(int id) { userID_ = id; }
  void SetKind(ClipKind kind) { kind_ = kind; }
  void SetFadeInStart(float t) { fadeInStart_ = t; }
  void SetFadeInEnd(float t) { fadeInEnd_ = t; }
  void SetFadeOutStart(float t) { fadeOutStart_ = t; }
  void SetFadeOutEnd(float t) { fadeOutEnd_ = t; }
  void SetGain(float gain) { gain_ = gain; }

  void GetMediaStart(float* t) const { *t = mediaStart_; }
  void GetMediaStop(float* t) const { *t = mediaStop_; }
  void GetStart(float* t) const { *t = start_; }
  void GetStop(float* t) const { *t = stop_; }
  float GetRate() const { return rate_; }
  int GetColor() const { return color_; }
  int GetOrder() const { return order_; }
  int GetUserID() const { return userID_; }
  ClipKind GetKind() const { return kind_; }
  float GetFadeInStart() const { return fadeInStart_; }
  float GetFadeInEnd() const { return fadeInEnd_; }
  float GetFadeOutStart() const { return fadeOutStart_; }
  float GetFadeOutEnd() const { return fadeOutEnd_; }
  float GetGain() const { return gain_; }

  bool AddEffect(const VideoEffect& effect);
  // 1-based; false and `out` untouched outside 1..count.
  bool GetEffect(VideoEffect& out, unsigned index) const;
  unsigned GetEffectCount() const { return static_cast<unsigned>(effects_.size()); }

  // Smaller order first; equal orders by smaller start.
  bool operator<(const SrcClip& other) const {
    if (order_ != other.order_) return order_ < other.order_;
    return start_ < other.start_;
  }

  HRESULT Render(IAMTimeline* timeline, IAMTimelineTrack* track, const RenderParams* params);
  HRESULT RenderEffects(IAMTimeline* timeline, IAMTimelineTrack* track, const RenderParams* params);
  // Lays the deinterlacing slow-motion effect over a clip that plays slower than real time.
  HRESULT AddDeinterlaceEffect(double mediaStart, double mediaStop, double start, double stop, unsigned unitsPerSecond,
                               IAMTimeline* timeline, IAMTimelineTrack* track);

 private:
  struct FirstGroup;

  // Makes the node a solid-colour source of the clip's colour.
  void SetColorSource(IAMTimelineObj* node) const;
  // Names the media and sets its times; a video clip shorter than one output frame of the first
  // group plays 1 ms of media (mediaStop), and `group` tells what the first group is.
  HRESULT SetMediaSource(IAMTimeline* timeline, IAMTimelineSrc* source, FirstGroup& group, float& mediaStop) const;
  static HRESULT ReadFirstGroup(IAMTimeline* timeline, FirstGroup& out);

  Bstr name_;
  float mediaStart_ = 0.0f;
  float mediaStop_ = 0.0f;
  float start_ = 0.0f;
  float stop_ = 0.0f;
  int color_ = 0;
  int order_ = -1;
  int userID_ = -1;
  float rate_ = 1.0f;
  ClipKind kind_ = ClipKind::Default;
  std::vector<VideoEffect> effects_;
  float fadeInStart_ = 0.0f;
  float fadeInEnd_ = 0.0f;
  float fadeOutStart_ = 0.0f;
  float fadeOutEnd_ = 0.0f;
  float gain_ = 1.0f;
};

}  // namespace destl
