#include "effects/ClsidConstants.h"

#include "platform/win32/CodePage.h"

namespace {
constexpr std::size_t kMaxTextChars = 50;
}  // namespace

const ClsidConstant* ClsidConstants::begin() { return std::begin(kEffectClassIds); }
const ClsidConstant* ClsidConstants::end() { return std::end(kEffectClassIds); }

GUID* StringToClsid(GUID* out, const char* text) {
  if (!out) return out;
  // A text that is not a class identifier gives the null identifier, never stale bytes.
  GUID g = GUID_NULL;
  if (text) {
    std::string_view narrow(text);
    if (narrow.size() > kMaxTextChars) narrow = narrow.substr(0, kMaxTextChars);
    auto wide = MultiByteToWide(narrow, CP_ACP);
    if (wide && FAILED(CLSIDFromString(wide->c_str(), &g))) g = GUID_NULL;
  }
  *out = g;
  return out;
}

std::string ClsidToString(const GUID& clsid) { return GuidToString(clsid); }
