/*
 * Registers and unregisters a type library's description under HKEY_CLASSES_ROOT through the
 * registry calls. Registration writes the library's version key, its FLAGS, locale\win32 and
 * HELPDIR subkeys, then an Interface key for each interface that is automation-compatible or dual,
 * stopping at the first failure. Unregistering deletes the version key, then the library key once
 * no version remains under it, and then each such Interface key whose TypeLib default value still
 * parses to this library's identifier. Registry codes become HRESULTs through FromWin32.
 */
#include "platform/registry/TypeLib.h"

#include <cwchar>
#include <string>

#include "platform/registry/Registry.h"

namespace {

constexpr std::wstring_view kUniversalMarshaler = L"{00020424-0000-0000-C000-000000000046}";

HRESULT FromWin32(LONG r) { return HResultFromWin32(static_cast<std::uint32_t>(r)); }

// Closes the opened key on every return path of the function that holds it.
struct KeyCloser {
  HKEY k = nullptr;
  ~KeyCloser() {
    if (k) RegCloseKey(k);
  }
};

// Creates HKCR\path and sets its default value (and one named value when given).
LONG WriteKey(const std::wstring& path, std::wstring_view value, const wchar_t* name = nullptr,
              std::wstring_view namedValue = {}) {
  // The key may already exist; its default value is then overwritten.
  KeyCloser key;
  LONG r = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key.k, nullptr);
  if (r != ERROR_SUCCESS) return r;
  std::wstring text(value);
  // The size counts the terminator: "abc" is stored as 4 wide characters.
  r = RegSetValueExW(key.k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  // A failed default value, or a call with no value name, ends here.
  if (r != ERROR_SUCCESS || !name) return r;
  std::wstring named(namedValue);
  return RegSetValueExW(key.k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(named.c_str()),
                        static_cast<DWORD>((named.size() + 1) * sizeof(wchar_t)));
}

// Only interfaces carrying either flag get Interface keys, in registration and in removal alike.
bool Marshaled(const TypeInfoEntry& t) {
  return t.kind == TypeKind::Interface && (t.flags & (TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDUAL));
}

// Hexadecimal without padding: major 1, minor 10 gives "1.a".
std::wstring VersionText(const TypeLibDescription& lib) {
  wchar_t buf[32];
  std::swprintf(buf, 32, L"%x.%x", static_cast<unsigned>(lib.majorVersion), static_cast<unsigned>(lib.minorVersion));
  return buf;
}

}  // namespace

HRESULT RegisterTypeLibrary(const TypeLibDescription& lib, std::wstring_view modulePath) {
  std::wstring libid = GuidToWString(lib.libid);
  std::wstring version = VersionText(lib);
  std::wstring base = L"TypeLib\\" + libid + L"\\" + version;
  wchar_t locale[16];
  // The locale key is hexadecimal too: lcid 0x409 gives "409", and lcid 0 gives "0".
  std::swprintf(locale, 16, L"%x", static_cast<unsigned>(lib.lcid));
  // The folder is everything before the last '/': "/opt/app/lib.so" gives "/opt/app", and a path
  // without a slash gives an empty folder.
  std::size_t slash = modulePath.find_last_of(L'/');
  std::wstring_view folder = slash == std::wstring_view::npos ? std::wstring_view() : modulePath.substr(0, slash);
  LONG r = WriteKey(base, lib.helpString.empty() ? lib.name : lib.helpString);
  if (r == ERROR_SUCCESS) r = WriteKey(base + L"\\FLAGS", L"0");
  if (r == ERROR_SUCCESS) r = WriteKey(base + L"\\" + locale + L"\\win32", modulePath);
  if (r == ERROR_SUCCESS) r = WriteKey(base + L"\\HELPDIR", folder);
  // The library keys must all exist before any Interface key is written; keys written before a
  // failure stay in place.
  if (r != ERROR_SUCCESS) return FromWin32(r);
  for (const TypeInfoEntry& t : lib.types) {
    if (!Marshaled(t)) continue;
    std::wstring key = L"Interface\\" + GuidToWString(t.guid);
    r = WriteKey(key, t.name);
    if (r == ERROR_SUCCESS) r = WriteKey(key + L"\\ProxyStubClsid", kUniversalMarshaler);
    if (r == ERROR_SUCCESS) r = WriteKey(key + L"\\ProxyStubClsid32", kUniversalMarshaler);
    // The TypeLib subkey's default value is the library identifier, beside a "Version" value in
    // the same form as the version key.
    if (r == ERROR_SUCCESS) r = WriteKey(key + L"\\TypeLib", libid, L"Version", version);
    if (r != ERROR_SUCCESS) return FromWin32(r);
  }
  return S_OK;
}

HRESULT UnregisterTypeLibrary(const TypeLibDescription& lib) {
  std::wstring libid = GuidToWString(lib.libid);
  std::wstring libKey = L"TypeLib\\" + libid;
  // A missing version key is not an error, so unregistering twice succeeds.
  LONG r = RegDeleteTreeW(HKEY_CLASSES_ROOT, (libKey + L"\\" + VersionText(lib)).c_str());
  if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return FromWin32(r);
  {
    KeyCloser key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, libKey.c_str(), 0, KEY_READ, &key.k) == ERROR_SUCCESS) {
      // It starts at 1 so that a failed query keeps the library key rather than deleting it.
      DWORD subkeys = 1;
      if (RegQueryInfoKeyW(key.k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr) == ERROR_SUCCESS &&
          subkeys == 0) {
        r = RegDeleteTreeW(HKEY_CLASSES_ROOT, libKey.c_str());
        if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return FromWin32(r);
      }
    }
  }
  // Several modules may describe the same interface: its key goes only while it names this
  // library, so the last module registered keeps it.
  for (const TypeInfoEntry& t : lib.types) {
    if (!Marshaled(t)) continue;
    std::wstring key = L"Interface\\" + GuidToWString(t.guid);
    KeyCloser tl;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (key + L"\\TypeLib").c_str(), 0, KEY_READ, &tl.k) != ERROR_SUCCESS) continue;
    wchar_t buf[64] = {};
    // One element is held back, so the zeroed last character always terminates the text even when
    // the value fills the buffer; a braced GUID needs 38 characters plus its terminator.
    DWORD size = sizeof buf - sizeof(wchar_t);
    if (RegQueryValueExW(tl.k, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS)
      continue;
    auto named = ParseGuid(std::wstring_view(buf));
    // An unreadable value, or one naming another library, leaves the key to the module that wrote
    // it.
    if (!named || *named != lib.libid) continue;
    r = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
    if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return FromWin32(r);
  }
  return S_OK;
}
