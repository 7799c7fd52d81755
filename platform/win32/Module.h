// The file path of a loaded module. A module (the main program or a shared object) is named by
// any address inside it: a module passes the address of one of its own functions, which is how it
// finds its data folder beside its file.
#pragma once

#include <string>

#include "platform/com/Types.h"

using HMODULE = const void*;
using HINSTANCE = HMODULE;

// The absolute path of the module that contains `address` (symbolic links are kept as named, so
// a module reached through a link takes the link's name); empty when no loaded module contains it.
// A null address names the main program.
std::string ModulePathOf(const void* address);

// The platform's form: copies the path into `buffer` (`size` characters including the
// terminator). On truncation the buffer holds the first size - 1 characters and a terminator, the
// answer is `size` and the last error ERROR_INSUFFICIENT_BUFFER; otherwise the answer is the
// length without the terminator. 0 (ERROR_MOD_NOT_FOUND) when the address is in no module.
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size);

// Paths here have no short forms: copies `shortPath` into `longPath` (size in characters
// including the terminator). Answers the length copied, or the size needed (with terminator) when
// the buffer is too small; 0 with ERROR_INVALID_PARAMETER for a null path.
DWORD GetLongPathNameA(const char* shortPath, char* longPath, DWORD size);
