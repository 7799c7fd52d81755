// The whole editing-services timeline as a deterministic XML document in the style of the
// editing services' own timeline files:
//
//   <timeline defaultfps="25">
//     <group type="video" width="720" height="576" bitdepth="24" subtype="RGB24" framerate="25" ...>
//       <composite userid="4">
//         <track>
//           <clip start="0" stop="2" mstart="0" mstop="2" src="a.avi">
//             <param name="Color" vt="I4"><at time="0" value="255"/></param>
//           </clip>
//           <effect clsid="{...}" start="0" stop="2"/>
//           <transition clsid="{...}" start="1" stop="2" swapinputs="1"/>
//
// Every node lists its properties (params: each value <at> for a jump or <linear> for an
// interpolated value; a name given twice appears twice, in the order received, and a reader takes
// the later one), then its effects in priority order, its transitions in the order added,
// and its layers or clips in their order. Times are seconds written exactly (100-ns units);
// attributes appear only when the caller set them. A node whose setter holds no property carries
// propertysetter="empty"; a setter of another implementation propertysetter="foreign".
#pragma once

#include <string>

#include "platform/des/Des.h"

// E_INVALIDARG for a timeline not made by this library, E_POINTER for a null argument.
HRESULT WriteXtl(IAMTimeline* timeline, std::string& out);
// Writes the document to a file (replaced); E_FAIL when the file cannot be written.
HRESULT WriteXtlFile(IAMTimeline* timeline, const std::string& path);
