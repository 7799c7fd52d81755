// The host's factory of new, empty analysis objects (a video or music analysis of no media, an
// empty slice, an empty series). Each created object is the caller's.
#pragma once

#include <memory>

#include "host/HostAnalysisObject.h"
#include "interfaces/vxhost.h"

class HostObjectFactory final : public IVXInterfaceObjectFactory, public HostAnalysisObject {
 public:
  HostObjectFactory(std::shared_ptr<HostControl> control, bool hostHeld);

  void Release() override;
  IVideoData* CreateVideoData() override;
  IMusicData* CreateMusicData() override;
  ISlice* CreateSlice() override;
  ITimedData* CreateTimedData() override;

 private:
  ~HostObjectFactory() override = default;
  void Destroy() override { delete this; }
  std::shared_ptr<HostControl> control_;
};
