#include "effects/ClsidConstants.h"

#include "platform/win32/codepage.h"

namespace {
constexpr ClsidConstant kTable[] = {
    {"CLSID_ZebEffect", CLSID_ZebEffect_Text, CLSID_ZebEffect},
    {"CLSID_TextEffect", CLSID_TextEffect_Text, CLSID_TextEffect},
    {"CLSID_PictureEffect", CLSID_PictureEffect_Text, CLSID_PictureEffect},
    {"CLSID_TypedEffect", CLSID_TypedEffect_Text, CLSID_TypedEffect},
    {"CLSID_CartoonEffect", CLSID_CartoonEffect_Text, CLSID_CartoonEffect},
    {"CLSID_NeonEffect", CLSID_NeonEffect_Text, CLSID_NeonEffect},
    {"CLSID_FilmNoirEffect", CLSID_FilmNoirEffect_Text, CLSID_FilmNoirEffect},
    {"CLSID_PencilDrawingEffect", CLSID_PencilDrawingEffect_Text, CLSID_PencilDrawingEffect},
    {"CLSID_WaterColorEffect", CLSID_WaterColorEffect_Text, CLSID_WaterColorEffect},
    {"CLSID_CharcoalEffect", CLSID_CharcoalEffect_Text, CLSID_CharcoalEffect},
};
constexpr std::size_t kMaxTextChars = 50;
}  // namespace

const ClsidConstant* ClsidConstants::begin() { return std::begin(kTable); }
const ClsidConstant* ClsidConstants::end() { return std::end(kTable); }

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
