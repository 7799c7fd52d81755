#include "host/tool/RegisteredClasses.h"

#include <optional>

#include "platform/registry/RegistryFormat.h"
#include "platform/registry/catreg.h"
#include "platform/registry/registry.h"

namespace {

struct KeyCloser {
  HKEY k = nullptr;
  ~KeyCloser() {
    if (k) RegCloseKey(k);
  }
};

// The default value of HKCR\path as text; nullopt when missing or not text.
std::optional<std::string> DefaultText(const std::wstring& path) {
  KeyCloser key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key.k) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key.k, nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
    return std::nullopt;
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key.k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
    return std::nullopt;
  text.resize(size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return regstore::EncodeUtf8(text);
}

}  // namespace

HRESULT ListRegisteredClasses(const CATID& category, std::vector<RegisteredClass>& out) {
  out.clear();
  std::vector<CLSID> classes;
  if (HRESULT hr = EnumClassesOfCategory(category, classes); FAILED(hr)) return hr;
  for (const CLSID& clsid : classes) {
    std::wstring key = L"CLSID\\" + GuidToWString(clsid);
    out.push_back({clsid, DefaultText(key + L"\\ProgID").value_or(""), DefaultText(key + L"\\InprocServer32").value_or("")});
  }
  return S_OK;
}
