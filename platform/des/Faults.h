// Fault injection for tests: make the n-th call of a chosen editing-services method fail with a
// chosen HRESULT. Methods are named "Interface::Method" ("IAMTimelineTrack::SrcAdd",
// "IPropertySetter::AddProp", "IMediaDet::put_Filename"); the creation of a class is named after
// its class constant ("CLSID_PropertySetter"). A failing call does nothing but return the code.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Types.h"

// The nth call (1 = the next one) of `method` made after this call fails with `hr`; with
// `sticky`, that call and every later one fail. Replaces an earlier fault of the same method.
void DesInjectFault(const std::string& method, int nth, HRESULT hr, bool sticky = false);
// Removes every fault and resets the call counts.
void DesClearFaults();
// Calls of `method` since the last DesClearFaults (failed ones included).
int DesCallCount(const std::string& method);
// Every method called since the last DesClearFaults, in name order.
std::vector<std::string> DesCalledMethods();

// Used by the implementation: counts one call and answers the injected code, or S_OK.
HRESULT DesCheckFault(const char* method);
