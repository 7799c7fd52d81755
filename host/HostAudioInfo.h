// The start and fade points of one laid music track, handed out by the host.
#pragma once

#include "host/HostAnalysisObject.h"
#include "host/Project.h"
#include "interfaces/vxhost.h"

class HostAudioInfo final : public IAudioInfo, public HostAnalysisObject {
 public:
  // Given out once to the caller.
  HostAudioInfo(std::shared_ptr<HostControl> control, const TrackPoints& points);

  void Release() override;
  void GetStart(float* mediaTime, float* timelineTime) override;
  void GetFadeInStart(float* mediaTime, float* timelineTime) override;
  void GetFadeInEnd(float* mediaTime, float* timelineTime) override;
  void GetFadeOutStart(float* mediaTime, float* timelineTime) override;
  void GetFadeOutEnd(float* mediaTime, float* timelineTime) override;
  void GetEnd(float* mediaTime, float* timelineTime) override;

 private:
  ~HostAudioInfo() override = default;
  void Destroy() override { delete this; }
  void Put(const char* call, const TrackPoint& p, float* mediaTime, float* timelineTime);

  TrackPoints points_;
};
