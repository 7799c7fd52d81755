// The process-wide holder of the host's analysis-object factory, and the helpers that reach
// host objects from the application object.
#pragma once

#include "construction/VideoData.h"
#include "interfaces/vxhost.h"
#include "interfaces/vxstyle.h"

namespace constr {

// Replaces the process-wide factory (taking the object over); the previous factory is released.
// A null factory leaves the holder empty.
void SetInterfaceFactory(IVXInterfaceObjectFactory* factory);

// The raw factory, null when none is set.
IVXInterfaceObjectFactory* GetInterfaceFactory();

// A new holder of the video analysis object that IVXAppInfo::GetMediaData and then
// IVXMediaData::GetVideoDPHandle give (one more reference of the host's); empty when either call
// fails or gives nothing. The media data interface is released before returning.
VideoData GetVideoData(IVXAppInfo* appInfo);

// The host's random seed from IVXUserPrefs on the given object, as an int; 0 when the object
// does not offer the interface or the call fails.
int GetHostSeed(IUnknown* host);

}  // namespace constr
