// The process-wide holder of the host's analysis-object factory, and the helpers that reach
// host objects from the application object.
#pragma once

#include "construction/VideoData.h"
#include "interfaces/vxhost.h"
#include "interfaces/vxstyle.h"
#include "platform/com/ComPtr.h"

namespace constr {

// Replaces the process-wide factory (taking the object over); the previous factory is released.
// A null factory leaves the holder empty.
void SetInterfaceFactory(IVXInterfaceObjectFactory* factory);

// GetInterfaceFactory (the raw factory, null when none is set) is declared with the holders that
// use it, in construction/AnalysisHolder.h.

// A new holder of the video analysis object that IVXAppInfo::GetMediaData and then
// IVXMediaData::GetVideoDPHandle give (one more reference of the host's); empty when either call
// fails or gives nothing. The media data interface is released before returning.
VideoData GetVideoData(IVXAppInfo* appInfo);

// The host's random seed from IVXUserPrefs on the given object, as an int; 0 when the object
// does not offer the interface or the call fails.
int GetHostSeed(IUnknown* host);

// The host's key frames of visual source `index` (clips and pictures numbered together):
// IVXSourceList::GetSource of the visual sources, then IVXImageKeyFrames on the source; null when
// the list is null or a step fails or gives nothing.
ComPtr<IVXImageKeyFrames> GetImageKeyFrames(IVXSourceList* sources, int index);
// The same through the application object's IVXSourceList; null for a null object.
ComPtr<IVXImageKeyFrames> GetImageKeyFrames(IVXAppInfo* appInfo, int index);
// The key-frame type (IVXImageKeyFrames::GetKeyType) of visual source `index`; -1 when any step
// to it fails.
LONG GetImageKeyType(IVXAppInfo* appInfo, int index);

}  // namespace constr
