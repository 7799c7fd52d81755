// UTF-8 (the host's narrow text) to and from wide text (UTF-32 here) for BSTRs. Text that is not
// well formed becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/CodePage.h"

inline std::wstring HostUtf8ToWide(std::string_view s) { return Utf8ToWideLossy(s); }
inline std::string HostWideToUtf8(std::wstring_view w) { return WideToUtf8Lossy(w); }
