#include "host/tool/StyleCalls.h"

#include "host/tool/HResultText.h"
#include "host/tool/Locales.h"
#include "host/tool/ToolCommand.h"
#include "interfaces/identifiers.h"
#include "platform/win32/CodePage.h"

const ClassKind kStyleClasses{ids::CATID_VXStyles, "style", "styles"};
const ClassKind kTextClasses{ids::CATID_VXTexts, "text class", "text classes"};

ComPtr<IVXStyle> CreateStyle(ModuleLibrary& module, const FoundClass& found) {
  ComPtr<IVXStyle> style;
  CreateRegisteredObject(module, found, IID_IVXStyle, reinterpret_cast<void**>(style.GetAddressOf()));
  return style;
}

void Check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw ToolFailure{std::string(what) + ": " + HResultText(hr)};
}

std::string Text(BSTR b) { return b ? WideToUtf8Lossy(std::wstring_view(b, SysStringLen(b))) : std::string(); }

std::string StyleDisplayName(IVXStyle* style, const FoundClass& found) {
  BSTR localName = nullptr;
  std::string name;
  if (SUCCEEDED(style->GetStyleDetails(nullptr, nullptr, &localName, nullptr, nullptr, nullptr))) name = Text(localName);
  SysFreeString(localName);
  return name.empty() ? found.moduleName : name + " (" + found.moduleName + ")";
}

CLI::Validator LocaleIds() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        const unsigned long id = std::strtoul(text.c_str(), &end, 10);
        if (!text.empty() && *end == '\0' && id <= 0xFFFFFFFFul && IsKnownLocale(static_cast<ULONG>(id))) return "";
        return "'" + text + "' is no locale id of the styles; the ids: " + LocaleList();
      },
      "ID");
}
