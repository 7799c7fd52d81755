/*
 * Hands out one music track's points; each getter reports its call to the control and writes
 * whichever of the two times it is given a pointer for.
 */
#include "host/HostAudioInfo.h"

HostAudioInfo::HostAudioInfo(std::shared_ptr<HostControl> control, const TrackPoints& points)
    : HostAnalysisObject(std::move(control), "IAudioInfo", false), points_(points) {
  // The new object starts with one reference, the caller's; with no host reference, that caller's
  // single Release destroys it.
  GiveOut();
}

void HostAudioInfo::Release() {
  // Enter's answer is dropped: these void methods cannot fail, only be counted.
  Control().Enter("IAudioInfo::Release");
  ReleaseOnce();
}

void HostAudioInfo::Put(const char* call, const TrackPoint& p, float* mediaTime, float* timelineTime) {
  Control().Enter(call);
  if (mediaTime) *mediaTime = p.media;
  if (timelineTime) *timelineTime = p.timeline;
}

void HostAudioInfo::GetStart(float* m, float* t) { Put("IAudioInfo::GetStart", points_.start, m, t); }
void HostAudioInfo::GetFadeInStart(float* m, float* t) { Put("IAudioInfo::GetFadeInStart", points_.fadeInStart, m, t); }
void HostAudioInfo::GetFadeInEnd(float* m, float* t) { Put("IAudioInfo::GetFadeInEnd", points_.fadeInEnd, m, t); }
void HostAudioInfo::GetFadeOutStart(float* m, float* t) { Put("IAudioInfo::GetFadeOutStart", points_.fadeOutStart, m, t); }
void HostAudioInfo::GetFadeOutEnd(float* m, float* t) { Put("IAudioInfo::GetFadeOutEnd", points_.fadeOutEnd, m, t); }
void HostAudioInfo::GetEnd(float* m, float* t) { Put("IAudioInfo::GetEnd", points_.end, m, t); }
