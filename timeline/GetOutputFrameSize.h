// The output frame size of a timeline: the bitmap size of the video format of its first group.
#pragma once

#include "platform/des/Des.h"

namespace destl {

// E_POINTER for a null timeline or output, or when the first group's media type has no video
// format block (format type FORMAT_VideoInfo with at least a VIDEOINFOHEADER); the failure of an
// editing-services call is returned as it came. The outputs are written only on success.
HRESULT GetOutputFrameSize(IAMTimeline* timeline, int* width, int* height);

}  // namespace destl
