// The error information a component leaves its caller: one text, lines joined by "\n".
#pragma once

#include <string>

#include "platform/com/Guid.h"

// Makes `text` (UTF-8) the calling thread's error object, with `source` and the interface `iid`
// whose method left it. Nothing is left for an empty text, nor when the object cannot be made.
void LeaveErrorText(const std::string& text, const std::wstring& source, REFIID iid);
