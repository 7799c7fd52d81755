/*
 * Helpers shared by the style commands: they create a style through its module's registered class,
 * turn failure codes into ToolFailure, convert BSTRs to UTF-8, read a thread's error information
 * as lines, and check locale ids on the command line.
 */
#include "host/tool/StyleCalls.h"

#include "host/tool/HResultText.h"
#include "platform/com/ErrorInfo.h"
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

std::vector<std::string> TakeErrorLines(IUnknown* object, REFIID iid) {
  std::vector<std::string> lines;
  ComPtr<IErrorInfo> info;
  // Taken in any case, so that nothing stale is left for a later call.
  if (GetErrorInfo(0, info.GetAddressOf()) != S_OK || !info) return lines;
  ComPtr<ISupportErrorInfo> supports;
  // The description is used only when the object vouches for this interface; otherwise it is
  // dropped, because it may belong to another call.
  if (FAILED(object->QueryInterface(supports.GetAddressOf())) || !supports ||
      supports->InterfaceSupportsErrorInfo(iid) != S_OK)
    return lines;
  BSTR description = nullptr;
  if (FAILED(info->GetDescription(&description))) return lines;
  const std::string text = Text(description);
  SysFreeString(description);
  // Splits on '\n' and skips empty pieces, so "a\n\nb\n" gives "a" and "b".
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string StyleDisplayName(IVXStyle* style, const FoundClass& found) {
  BSTR localName = nullptr;
  std::string name;
  // Only the local name is asked for; if the call fails, the name stays empty and the module name
  // is shown alone.
  if (SUCCEEDED(style->GetStyleDetails(nullptr, nullptr, &localName, nullptr, nullptr, nullptr))) name = Text(localName);
  SysFreeString(localName);
  return name.empty() ? found.moduleName : name + " (" + found.moduleName + ")";
}

CLI::Validator LocaleIds() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        const unsigned long id = std::strtoul(text.c_str(), &end, 10);
        // The empty check matters because strtoul leaves `end` at the start of "", which already
        // points at '\0'. The upper bound keeps the cast to ULONG from cutting off a larger id
        // where unsigned long is 64-bit. "1033x" is refused because `end` stops at 'x'.
        if (!text.empty() && *end == '\0' && id <= 0xFFFFFFFFul && IsKnownLocale(static_cast<ULONG>(id))) return "";
        return "'" + text + "' is no locale id of the styles; the ids: " + LocaleList();
      },
      "ID");
}
