#include "timeline/GetOutputFrameSize.h"

#include <cstring>

#include "platform/des/MediaType.h"

namespace destl {

HRESULT GetOutputFrameSize(IAMTimeline* timeline, int* width, int* height) {
  if (!timeline || !width || !height) return E_POINTER;
  ComPtr<IAMTimelineObj> node;
  HRESULT hr = timeline->GetGroup(node.ReleaseAndGetAddressOf(), 0);
  if (FAILED(hr)) return hr;
  if (!node) return E_POINTER;
  ComPtr<IAMTimelineGroup> group;
  hr = node->QueryInterface(group.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  MediaType owned;
  hr = group->GetMediaType(owned.Out());
  if (FAILED(hr)) return hr;
  const AM_MEDIA_TYPE& mt = owned.Get();
  // Only a video format block holds a frame size; anything else (no block, another format, a
  // block too short) is read as no format at all.
  if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER)) {
    return E_POINTER;
  }
  VIDEOINFOHEADER vih;
  std::memcpy(&vih, mt.pbFormat, sizeof vih);
  *width = vih.bmiHeader.biWidth;
  *height = vih.bmiHeader.biHeight;
  return S_OK;
}

}  // namespace destl
