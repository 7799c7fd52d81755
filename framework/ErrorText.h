// The error information a component leaves its caller: one text, lines joined by "\n".
#pragma once

#include <string>
#include <vector>

#include "platform/com/Guid.h"

// Makes `lines` (UTF-8) the calling thread's error object, joined by "\n", with `source` and the
// interface `iid` whose method left it. Each line is made printable first (PrintableText): a line
// quotes names of files and text from the project and the data files, and a control character
// in one must reach the host neither as a terminal command nor as a newline that would split the
// line in two. Nothing is left without a line, nor when the object cannot be made.
void LeaveErrorText(const std::vector<std::string>& lines, const std::wstring& source, REFIID iid);
