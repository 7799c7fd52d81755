/*
 * Keeps one process-wide factory in a function-local static shared_ptr, which SetInterfaceFactory
 * fills and GetInterfaceFactory reads, and offers helpers that reach host objects from the
 * application object. Each helper returns an empty holder, null, 0 or -1 at the first null input
 * or failed step. Key frames are reached through the source list, then the visual source, then its
 * key-frame interface.
 */
#include "construction/InterfaceFactory.h"

#include <memory>

namespace constr {

namespace {

// Lives from load to unload of the module and starts empty; used on the host's thread only.
std::shared_ptr<IVXInterfaceObjectFactory>& InterfaceFactory() {
  static std::shared_ptr<IVXInterfaceObjectFactory> factory;
  return factory;
}

}  // namespace

void SetInterfaceFactory(IVXInterfaceObjectFactory* factory) {
  if (factory) {
    // Resetting runs the old deleter, so the previous factory is released before this one is
    // owned; ReleaseHostObject runs when it is later replaced.
    InterfaceFactory().reset(factory, &ReleaseHostObject<IVXInterfaceObjectFactory>);
  } else {
    InterfaceFactory().reset();
  }
}

IVXInterfaceObjectFactory* GetInterfaceFactory() { return InterfaceFactory().get(); }

VideoData GetVideoData(IVXAppInfo* appInfo) {
  VideoData holder;
  if (!appInfo) return holder;
  IVXMediaData* mediaData = nullptr;
  // mediaData is a raw pointer, so every path past this check must reach the Release below.
  if (FAILED(appInfo->GetMediaData(&mediaData)) || !mediaData) return holder;
  ULONG_PTR handle = 0;
  if (SUCCEEDED(mediaData->GetVideoDPHandle(&handle)) && handle != 0) {
    // The handle is an integer from the host, read as the analysis object's address.
    holder.Reset(reinterpret_cast<IVideoData*>(handle));
  }
  mediaData->Release();
  return holder;
}

int GetHostSeed(IUnknown* host) {
  if (!host) return 0;
  ComPtr<IVXUserPrefs> prefs;
  if (FAILED(host->QueryInterface(prefs.ReleaseAndGetAddressOf())) || !prefs) return 0;
  ULONG seed = 0;
  // A failed call may have written seed, so it is set back to 0.
  if (FAILED(prefs->GetSeed(&seed))) seed = 0;
  return static_cast<int>(seed);
}

ComPtr<IVXImageKeyFrames> GetImageKeyFrames(IVXSourceList* sources, int index) {
  if (!sources) return {};
  ComPtr<IVXMediaSource> source;
  if (FAILED(sources->GetSource(VX_SOURCE_TYPE_VISUAL, index, source.ReleaseAndGetAddressOf())) || !source) return {};
  ComPtr<IVXImageKeyFrames> keys;
  if (FAILED(source->QueryInterface(keys.ReleaseAndGetAddressOf())) || !keys) return {};
  return keys;
}

ComPtr<IVXImageKeyFrames> GetImageKeyFrames(IVXAppInfo* appInfo, int index) {
  if (!appInfo) return {};
  ComPtr<IVXSourceList> sources;
  if (FAILED(appInfo->QueryInterface(sources.ReleaseAndGetAddressOf())) || !sources) return {};
  return GetImageKeyFrames(sources.Get(), index);
}

LONG GetImageKeyType(IVXAppInfo* appInfo, int index) {
  ComPtr<IVXImageKeyFrames> keys = GetImageKeyFrames(appInfo, index);
  // Starts at the failure value, so it is returned only on success.
  LONG type = -1;
  if (!keys || FAILED(keys->GetKeyType(&type))) return -1;
  return type;
}

}  // namespace constr
