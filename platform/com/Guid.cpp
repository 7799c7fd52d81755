/*
 * Converts GUIDs between their 16-byte form and the 38-character braced text. Parsing goes through
 * guid_detail::Parse for narrow and wide text, formatting goes through one snprintf helper in
 * either letter case, and the platform-style entry points build on both.
 */
#include "platform/com/Guid.h"

#include <cstdio>

std::optional<GUID> ParseGuid(std::string_view text) {
  GUID g{};
  if (!guid_detail::Parse(text.data(), text.size(), g)) return std::nullopt;
  return g;
}

std::optional<GUID> ParseGuid(std::wstring_view text) {
  GUID g{};
  if (!guid_detail::Parse(text.data(), text.size(), g)) return std::nullopt;
  return g;
}

namespace {
std::string Format(const GUID& g, bool upper) {
  // 38 characters plus the terminator fit in 40.
  char buf[40];
  std::snprintf(buf, sizeof buf,
                upper ? "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}"
                      : "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                g.Data4[6], g.Data4[7]);
  return buf;
}
}  // namespace

std::string GuidToString(const GUID& g) { return Format(g, true); }
std::string GuidToLowerString(const GUID& g) { return Format(g, false); }

std::wstring GuidToWString(const GUID& g) {
  std::string s = GuidToString(g);
  // The formatted text is plain ASCII, so widening each char one by one keeps it exact.
  return std::wstring(s.begin(), s.end());
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out) {
  if (!out) return E_INVALIDARG;
  // Null text is not an error: it yields GUID_NULL with S_OK.
  if (!text) {
    *out = GUID_NULL;
    return S_OK;
  }
  auto g = ParseGuid(std::wstring_view(text));
  if (!g) return CO_E_CLASSSTRING;
  *out = *g;
  return S_OK;
}

HRESULT IIDFromString(LPCOLESTR text, IID* out) { return CLSIDFromString(text, out); }

int StringFromGUID2(REFGUID g, LPOLESTR buffer, int cchMax) {
  // 39 is the 38 braced characters plus the terminator, and it is also the value answered on
  // success.
  if (!buffer || cchMax < 39) return 0;
  std::wstring s = GuidToWString(g);
  for (std::size_t i = 0; i < s.size(); ++i) buffer[i] = s[i];
  buffer[s.size()] = L'\0';
  return 39;
}
