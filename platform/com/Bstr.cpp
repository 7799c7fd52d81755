/*
 * Each BSTR is one malloc block holding the header, the characters and a terminator. The pointer
 * handed out points past the header, and SysFreeString steps back over the header to free the
 * block.
 */
#include "platform/com/Bstr.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <limits>

namespace {
// Header of 8 bytes keeps the characters aligned for any wchar_t; the byte length sits in the
// 4 bytes right before the characters, where the platform keeps it.
constexpr std::size_t kHeader = 8;

std::uint32_t* LengthSlot(BSTR s) {
  return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(s) - 4);
}
}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT length) {
  // Rejects any length for which header, characters and terminator would not fit in 32 bits,
  // returning null as a failed allocation does.
  if (length > (std::numeric_limits<std::uint32_t>::max() - kHeader) / sizeof(OLECHAR) - 1) return nullptr;
  std::size_t bytes = std::size_t(length) * sizeof(OLECHAR);
  char* block = static_cast<char*>(std::malloc(kHeader + bytes + sizeof(OLECHAR)));
  if (!block) return nullptr;
  BSTR s = reinterpret_cast<BSTR>(block + kHeader);
  *LengthSlot(s) = static_cast<std::uint32_t>(bytes);
  if (text)
    std::memcpy(s, text, bytes);
  else
    std::memset(s, 0, bytes);
  // The terminator is written even when text is copied, so the text need not end at `length`.
  s[length] = L'\0';
  return s;
}

BSTR SysAllocString(const OLECHAR* text) {
  if (!text) return nullptr;
  return SysAllocStringLen(text, static_cast<UINT>(std::wcslen(text)));
}

void SysFreeString(BSTR s) {
  if (s) std::free(reinterpret_cast<char*>(s) - kHeader);
}

UINT SysStringByteLen(BSTR s) { return s ? *LengthSlot(s) : 0; }
UINT SysStringLen(BSTR s) { return SysStringByteLen(s) / sizeof(OLECHAR); }

BOOL SysReAllocString(BSTR* s, const OLECHAR* text) {
  if (!s) return 0;
  // The new copy exists before the old one is freed. Null text yields an empty string, not null.
  BSTR n = SysAllocString(text ? text : L"");
  if (!n) return 0;
  SysFreeString(*s);
  *s = n;
  return 1;
}
