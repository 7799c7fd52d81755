/*
 * Lists the classes of a component category from the registry store, reading each class's ProgID
 * and InprocServer32 path as HKEY_CLASSES_ROOT default values. It resolves a name a user types to
 * those classes by CLSID, ProgID, module stem or short name, and creates one through its module's
 * DllGetClassObject and class factory. FindRegisteredClass narrows RegisteredClassesNamed to one
 * class with a module, which is what CreateRegisteredObject expects. Registry, loading and
 * creation failures all surface as ToolFailure messages.
 */
#include "host/tool/RegisteredClasses.h"

#include <cctype>
#include <filesystem>
#include <optional>

#include "host/tool/HResultText.h"
#include "host/tool/ModuleLibrary.h"
#include "host/tool/ToolCommand.h"
#include "platform/registry/CatReg.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFormat.h"
#include "platform/registry/RegistrySnapshot.h"

namespace {

// Closes the key on every return of ClassesRootText, the early nullopt returns included; a key
// left null by a failed open is not closed.
struct KeyCloser {
  HKEY k = nullptr;
  ~KeyCloser() {
    if (k) RegCloseKey(k);
  }
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "Module.Class" for "Module.Class.1": the ProgID without a trailing all-digit version (a ProgID
// of two parts has none).
std::string WithoutVersion(const std::string& progId) {
  // "A.B.1" gives "A.B". "A.1" stays whole because its last dot is its first. "A.B." and "A.B.1x"
  // stay whole because nothing, or not only digits, follows the last dot.
  const size_t dot = progId.rfind('.');
  if (dot == std::string::npos || dot == progId.find('.') || dot + 1 == progId.size() ||
      progId.find_first_not_of("0123456789", dot + 1) != std::string::npos)
    return progId;
  return progId.substr(0, dot);
}

// Every name a user may give for the class, in lower case.
bool IsNamed(const FoundClass& c, const std::string& name) {
  // A name that parses as a GUID, with braces added when missing, is judged by the CLSID alone and
  // never by the other names.
  if (std::optional<GUID> clsid = ParseGuid(name.starts_with("{") ? name : "{" + name + "}"))
    return *clsid == c.entry.clsid;
  const std::string wanted = Lower(name);
  const std::string progId = Lower(c.entry.progId);
  const std::string module = Lower(c.moduleName);
  // "y31903_bramel" gives "bramel". A module name without an underscore serves whole as its short
  // name.
  const size_t underscore = module.find('_');
  const std::string shortName = underscore == std::string::npos ? module : module.substr(underscore + 1);
  // An empty ProgID is never compared, so a class without one is found only by its CLSID or module
  // names.
  return (!progId.empty() && (wanted == progId || wanted == WithoutVersion(progId))) || wanted == module ||
         wanted == shortName;
}

}  // namespace

std::optional<std::string> ClassesRootText(const std::wstring& path) {
  KeyCloser key;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key.k) != ERROR_SUCCESS) return std::nullopt;
  DWORD type = 0, size = 0;
  // This first query passes no buffer and learns only the type and the byte size. Any value that
  // is not REG_SZ is refused.
  if (RegQueryValueExW(key.k, nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ)
    return std::nullopt;
  // One extra wchar_t leaves room for a terminator when the stored text has none. For "abc" stored
  // with its terminator, size is 8 bytes, so the buffer holds 5.
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key.k, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
    return std::nullopt;
  // The second query reports the bytes it wrote. Trimming to that size and then dropping trailing
  // nulls leaves "abc".
  text.resize(size / sizeof(wchar_t));
  while (!text.empty() && text.back() == L'\0') text.pop_back();
  return regstore::EncodeUtf8(text);
}

HRESULT ListRegisteredClasses(const CATID& category, std::vector<RegisteredClass>& out) {
  out.clear();
  // The walk and the names read after it come from one state of the store, even while another
  // process registers or unregisters a module; reading it creates nothing.
  RegistrySnapshot snapshot;
  std::vector<CLSID> classes;
  // On failure the category's hr is returned and `out` stays empty.
  if (HRESULT hr = EnumClassesOfCategory(category, classes); FAILED(hr)) return hr;
  for (const CLSID& clsid : classes) {
    std::wstring key = L"CLSID\\" + GuidToWString(clsid);
    // A missing ProgID or server key becomes an empty string instead of failing the whole listing.
    out.push_back({clsid, ClassesRootText(key + L"\\ProgID").value_or(""), ClassesRootText(key + L"\\InprocServer32").value_or("")});
  }
  return S_OK;
}

std::vector<FoundClass> RegisteredClassesNamed(const ClassKind& kind, const std::string& name) {
  std::vector<RegisteredClass> classes;
  if (HRESULT hr = ListRegisteredClasses(kind.category, classes); FAILED(hr)) {
    // The store's detail is read straight after the failing call, so that it describes this
    // failure.
    const std::string detail = RegistryLastErrorText();
    throw ToolFailure{"cannot read the registry: " + HResultText(hr) + (detail.empty() ? "" : ": " + detail)};
  }
  std::vector<FoundClass> matches;
  for (const RegisteredClass& c : classes) {
    // An empty module path gives an empty moduleName.
    FoundClass found{c, std::filesystem::path(c.module).stem().string()};
    if (IsNamed(found, name)) matches.push_back(found);
  }
  return matches;
}

FoundClass FindRegisteredClass(const ClassKind& kind, const std::string& name) {
  const std::vector<FoundClass> matches = RegisteredClassesNamed(kind, name);
  if (matches.empty())
    throw ToolFailure{"no registered " + std::string(kind.singular) + " is named '" + name +
                      "' (vxhost list shows the registered " + kind.plural + ")"};
  // Ambiguity is reported before a missing module, so several matches are never narrowed by which
  // of them has a module.
  if (matches.size() > 1) {
    std::string which;
    for (const FoundClass& f : matches) which += (which.empty() ? "" : ", ") + GuidToString(f.entry.clsid);
    throw ToolFailure{"the name '" + name + "' fits " + std::to_string(matches.size()) + " registered " + kind.plural +
                      " (" + which + "); name one by its CLSID"};
  }
  if (matches.front().entry.module.empty())
    throw ToolFailure{"the " + std::string(kind.singular) + " " + GuidToString(matches.front().entry.clsid) +
                      " has no module registered"};
  return matches.front();
}

void CreateRegisteredObject(ModuleLibrary& module, const FoundClass& found, REFIID iid, void** object) {
  std::string error;
  if (!module.Load(found.entry.module, error))
    throw ToolFailure{"cannot load the style module '" + found.entry.module + "': " + error};
  using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
  auto getClassObject = reinterpret_cast<GetClassObjectFn>(module.Export("DllGetClassObject", error));
  if (!getClassObject) throw ToolFailure{"cannot use the style module '" + module.Path() + "': " + error};
  ComPtr<IClassFactory> factory;
  HRESULT hr = getClassObject(found.entry.clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.GetAddressOf()));
  if (FAILED(hr) || !factory)
    throw ToolFailure{"the style module '" + module.Path() + "' gives no class factory for " +
                      GuidToString(found.entry.clsid) + ": " + HResultText(FAILED(hr) ? hr : E_POINTER)};
  *object = nullptr;
  hr = factory->CreateInstance(nullptr, iid, object);
  if (FAILED(hr) || !*object)
    throw ToolFailure{"cannot create " + GuidToString(found.entry.clsid) + " of '" + module.Path() +
                      "': " + HResultText(FAILED(hr) ? hr : E_POINTER)};
}
