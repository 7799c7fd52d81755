/*
 * Writes and removes the component-category keys under HKEY_CLASSES_ROOT and answers which classes
 * implement a category. Each register or unregister method works through its array in order and
 * returns the first registry failure as an HRESULT, keeping the entries already written. The two
 * pairs of class methods share AddClassCategories and RemoveClassCategories and differ only in the
 * list key's name. A static object enters the manager in the class table when the library loads.
 * EnumClassesOfCategory reads the registry store directly rather than through the key functions.
 */
#include "platform/registry/ComponentCategoriesManager.h"

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/registry/RegistryStore.h"
#include "platform/registry/RegistryTree.h"
#include "platform/registry/Registry.h"

namespace {

// Turns a registry error code into an HRESULT; all the methods below report their failures through
// it.
HRESULT FromWin32(LONG r) { return HResultFromWin32(static_cast<std::uint32_t>(r)); }

// Closes the key it holds when it leaves scope, so every early return inside a loop still releases
// the key opened in that pass.
struct KeyCloser {
  HKEY k = nullptr;
  ~KeyCloser() {
    if (k) RegCloseKey(k);
  }
};

// The byte count includes the terminating null: "abc" gives (3 + 1) * sizeof(wchar_t) bytes.
LONG SetText(HKEY key, const std::wstring& name, const std::wstring& text) {
  return RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Returns false when the key cannot be opened. The query's result is not checked, so n stays 0 if
// it fails and that reads as no subkeys.
bool HasSubkeys(HKEY parent, const std::wstring& path) {
  KeyCloser k;
  if (RegOpenKeyExW(parent, path.c_str(), 0, KEY_READ, &k.k) != ERROR_SUCCESS) return false;
  DWORD n = 0;
  RegQueryInfoKeyW(k.k, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return n != 0;
}

// Enters the manager in the class table as the library loads, and takes it out again should the
// library be unloaded before the process ends (the table would otherwise point into freed code).
struct ClassEntry {
  ClassEntry() { RegisterComponentCategoriesManagerClass(); }
  ~ClassEntry() { CoRevokeInProcClass(CLSID_StdComponentCategoriesMgr); }
};
// Built during static initialisation, before any caller can create the manager.
const ClassEntry g_classEntry;

}  // namespace

void RegisterComponentCategoriesManagerClass() {
  CoRegisterInProcClass(CLSID_StdComponentCategoriesMgr, NonAggregatingCreator<ComponentCategoriesManager>());
}

HRESULT ComponentCategoriesManager::RegisterCategories(ULONG cCategories, CATEGORYINFO rgCategoryInfo[]) {
  // The pointer is only checked when the count is nonzero: a count of 0 with a null array returns
  // S_OK and writes nothing.
  if (cCategories && !rgCategoryInfo) return E_POINTER;
  for (ULONG i = 0; i < cCategories; ++i) {
    const CATEGORYINFO& info = rgCategoryInfo[i];
    // The description field need not be terminated: never read past its 128 characters.
    std::size_t len = 0;
    while (len < 128 && info.szDescription[len]) ++len;
    std::wstring description(info.szDescription, len);
    wchar_t locale[16];
    // Formats the locale as a hexadecimal value name, for example 2057 as "809".
    std::swprintf(locale, 16, L"%x", static_cast<unsigned>(info.lcid));
    KeyCloser key;
    std::wstring path = L"Component Categories\\" + GuidToWString(info.catid);
    // An existing key is opened, not refused. Registering again overwrites the description for
    // that locale and keeps the values of other locales.
    if (LONG r =
            RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key.k, nullptr);
        r != ERROR_SUCCESS)
      return FromWin32(r);
    if (LONG r = SetText(key.k, locale, description); r != ERROR_SUCCESS) return FromWin32(r);
  }
  return S_OK;
}

HRESULT ComponentCategoriesManager::UnRegisterCategories(ULONG cCategories, CATID rgcatid[]) {
  if (cCategories && !rgcatid) return E_POINTER;
  for (ULONG i = 0; i < cCategories; ++i) {
    std::wstring path = L"Component Categories\\" + GuidToWString(rgcatid[i]);
    // Deleting the whole tree also removes every locale's description. A category that is not
    // there counts as success.
    LONG r = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return FromWin32(r);
  }
  return S_OK;
}

HRESULT ComponentCategoriesManager::AddClassCategories(REFCLSID clsid, const wchar_t* list, ULONG count,
                                                       const CATID* catids) {
  if (count && !catids) return E_POINTER;
  // Each category becomes an empty key under this list key. An existing key is opened and left as
  // it is.
  std::wstring base = L"CLSID\\" + GuidToWString(clsid) + L"\\" + list + L"\\";
  for (ULONG i = 0; i < count; ++i) {
    KeyCloser key;
    std::wstring path = base + GuidToWString(catids[i]);
    if (LONG r =
            RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key.k, nullptr);
        r != ERROR_SUCCESS)
      return FromWin32(r);
  }
  return S_OK;
}

HRESULT ComponentCategoriesManager::RemoveClassCategories(REFCLSID clsid, const wchar_t* list, ULONG count,
                                                          const CATID* catids) {
  if (count && !catids) return E_POINTER;
  std::wstring listPath = L"CLSID\\" + GuidToWString(clsid) + L"\\" + list;
  for (ULONG i = 0; i < count; ++i) {
    std::wstring path = listPath + L"\\" + GuidToWString(catids[i]);
    LONG r = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return FromWin32(r);
  }
  // An emptied list key goes too.
  if (!HasSubkeys(HKEY_CLASSES_ROOT, listPath)) {
    LONG r = RegDeleteTreeW(HKEY_CLASSES_ROOT, listPath.c_str());
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return FromWin32(r);
  }
  return S_OK;
}

HRESULT ComponentCategoriesManager::RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) {
  return AddClassCategories(rclsid, L"Implemented Categories", cCategories, rgcatid);
}

HRESULT ComponentCategoriesManager::UnRegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) {
  return RemoveClassCategories(rclsid, L"Implemented Categories", cCategories, rgcatid);
}

HRESULT ComponentCategoriesManager::RegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) {
  return AddClassCategories(rclsid, L"Required Categories", cCategories, rgcatid);
}

HRESULT ComponentCategoriesManager::UnRegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) {
  return RemoveClassCategories(rclsid, L"Required Categories", cCategories, rgcatid);
}

HRESULT EnumClassesOfCategory(REFCATID catid, std::vector<CLSID>& classes) {
  classes.clear();
  const std::wstring category = GuidToWString(catid);
  // The whole walk inside one read of the store, so it sees one state of it: an enumeration by
  // index, one read per key, skips or repeats classes whose keys move while another process
  // registers or unregisters a module. The classes come in the order of their keys, as such an
  // enumeration gives them.
  const LONG r = regstore::RegistryStore::Instance().Read([&](const regstore::Tree& tree) -> LONG {
    const regstore::Key* root = tree.hives[regstore::kClassesRoot].Find(L"CLSID");
    // With no CLSID key there is nothing to enumerate: an empty list and S_OK.
    if (!root) return ERROR_SUCCESS;
    for (const auto& [name, key] : root->subkeys) {
      const auto clsid = ParseGuid(name);
      // Subkeys whose names do not parse as a GUID are passed over.
      if (!clsid) continue;
      const regstore::Key* implemented = key->Find(L"Implemented Categories");
      if (implemented && implemented->Find(category)) classes.push_back(*clsid);
    }
    return ERROR_SUCCESS;
  });
  if (r != ERROR_SUCCESS) {
    // A failed read leaves no partial list behind.
    classes.clear();
    return FromWin32(r);
  }
  return S_OK;
}
