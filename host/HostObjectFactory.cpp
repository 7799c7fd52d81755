/*
 * Builds new, empty analysis objects that share this factory's control. Video and music objects
 * each get their own HostSession over an empty Project and are created without the host's hold,
 * with GiveOut giving the caller its reference. Slices and series are built directly from empty
 * data.
 */
#include "host/HostObjectFactory.h"

#include "host/HostMusicData.h"
#include "host/HostSlice.h"
#include "host/HostTimedData.h"
#include "host/HostVideoData.h"

HostObjectFactory::HostObjectFactory(std::shared_ptr<HostControl> control, bool hostHeld)
    : HostAnalysisObject(control, "IVXInterfaceObjectFactory", hostHeld), control_(std::move(control)) {}

void HostObjectFactory::Release() {
  Control().Enter("IVXInterfaceObjectFactory::Release");
  ReleaseOnce();
}

IVideoData* HostObjectFactory::CreateVideoData() {
  if (FAILED(Control().Enter("IVXInterfaceObjectFactory::CreateVideoData"))) return nullptr;
  // A fresh session per object keeps the new analysis apart from the host's media list.
  auto* v = new HostVideoData(std::make_shared<HostSession>(Project{}, control_), false);
  v->GiveOut();
  return v;
}

IMusicData* HostObjectFactory::CreateMusicData() {
  if (FAILED(Control().Enter("IVXInterfaceObjectFactory::CreateMusicData"))) return nullptr;
  auto* m = new HostMusicData(std::make_shared<HostSession>(Project{}, control_), false);
  m->GiveOut();
  return m;
}

ISlice* HostObjectFactory::CreateSlice() {
  if (FAILED(Control().Enter("IVXInterfaceObjectFactory::CreateSlice"))) return nullptr;
  return new HostSlice(control_, SliceData{});
}

ITimedData* HostObjectFactory::CreateTimedData() {
  if (FAILED(Control().Enter("IVXInterfaceObjectFactory::CreateTimedData"))) return nullptr;
  return new HostTimedData(control_, TimedSeries{});
}
