// Small COM helpers of the rendering: inserting an effect node on a timeline object, and probing
// whether a class can be created or knows a property name.
#pragma once

#include <string_view>

#include "platform/com/Com.h"

struct IAMTimeline;
struct IAMTimelineObj;

namespace destl {

// Creates an EFFECT node with the given transform over [start, stop] seconds and appends it to the
// target's effects when the target takes effects. When `out` is not null it receives the node
// with a counted reference (or null when the node could not be created). Results are not reported.
void AddEffectNode(IAMTimeline* timeline, IUnknown* target, double start, double stop, const GUID& clsid,
                   IAMTimelineObj** out);

// True when the class can be created as IDispatch.
bool IsClassCreatable(const GUID& clsid);
// True when the class can be created and its IDispatch knows `name`.
bool ClassHasProperty(const GUID& clsid, std::wstring_view name);

}  // namespace destl
