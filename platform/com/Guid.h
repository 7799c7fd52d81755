// GUIDs: the platform's 16-byte layout, parsing of the braced text form and formatting.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/Types.h"

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];

  friend constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return false;
    return true;
  }
  friend constexpr bool operator<(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
    for (int i = 0; i < 8; ++i)
      if (a.Data4[i] != b.Data4[i]) return a.Data4[i] < b.Data4[i];
    return false;
  }
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using CATID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline constexpr GUID GUID_NULL{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

namespace guid_detail {
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in either letter case. Anything else, including
// a missing brace or a stray character, fails and leaves `out` untouched.
template <class Char>
constexpr bool Parse(const Char* s, std::size_t n, GUID& out) {
  if (n != 38 || s[0] != Char('{') || s[37] != Char('}')) return false;
  if (s[9] != Char('-') || s[14] != Char('-') || s[19] != Char('-') || s[24] != Char('-')) return false;
  std::uint8_t bytes[16] = {};
  int b = 0;
  for (std::size_t i = 1; i < 37;) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      ++i;
      continue;
    }
    auto hi = s[i], lo = s[i + 1];
    if (hi > 0x7F || lo > 0x7F) return false;
    int h = HexDigit(static_cast<char>(hi)), l = HexDigit(static_cast<char>(lo));
    if (h < 0 || l < 0) return false;
    bytes[b++] = static_cast<std::uint8_t>(h * 16 + l);
    i += 2;
  }
  GUID g{};
  g.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
            std::uint32_t(bytes[3]);
  g.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
  for (int i = 0; i < 8; ++i) g.Data4[i] = bytes[8 + i];
  out = g;
  return true;
}
}  // namespace guid_detail

// A GUID constant from its braced text; malformed text does not compile.
consteval GUID MakeGuid(const char (&text)[39]) {
  GUID g{};
  if (!guid_detail::Parse(text, 38, g)) throw "malformed GUID text";
  return g;
}

// Parsing at run time: nullopt for anything but the exact braced form.
std::optional<GUID> ParseGuid(std::string_view text);
std::optional<GUID> ParseGuid(std::wstring_view text);
// Upper-case braced text, as the platform formats it.
std::string GuidToString(const GUID& g);
std::wstring GuidToWString(const GUID& g);
// Lower-case braced text.
std::string GuidToLowerString(const GUID& g);

// The platform's conversions: CO_E_CLASSSTRING for malformed text; `StringFromGUID2` answers the
// number of characters written including the terminator, 0 when the buffer is too small.
HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out);
HRESULT IIDFromString(LPCOLESTR text, IID* out);
int StringFromGUID2(REFGUID g, LPOLESTR buffer, int cchMax);
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

template <>
struct std::hash<GUID> {
  std::size_t operator()(const GUID& g) const noexcept {
    std::uint64_t a, b;
    std::memcpy(&a, &g, 8);
    std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
    return std::hash<std::uint64_t>()(a ^ (b * 0x9E3779B97F4A7C15ull));
  }
};
