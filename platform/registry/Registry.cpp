// The registry calls over the file-backed store. An opened key is a hive and a path: the key is
// looked up again in the store's current contents by every call, so a key deleted by another
// process answers ERROR_KEY_DELETED instead of acting on stale data.
#include "platform/registry/Registry.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/registry/RegistryFormat.h"
#include "platform/registry/RegistryStore.h"

// A handle records a hive index, the names on the path from that hive, and the access granted when
// it was opened. It holds no pointer into the tree, so every call looks the key up again.
struct HKEY__ {
  int hive;
  std::vector<std::wstring> path;
  REGSAM access;
};

namespace {

using regstore::Key;
using regstore::RegistryStore;
using regstore::Tree;
using regstore::Value;

// The set of live handles. Resolve dereferences only pointers found here, so a closed or unknown
// handle gives ERROR_INVALID_HANDLE.
struct Handles {
  std::mutex lock;
  std::unordered_set<HKEY> open;
};

Handles& OpenHandles() {
  static Handles* h = new Handles;  // never destroyed: modules may close keys late
  return *h;
}

// A copy of a handle's fields taken under the handle lock, so later store calls need only the
// store's lock.
struct KeyRef {
  int hive = 0;
  std::vector<std::wstring> path;
  REGSAM access = 0;
};

LONG Resolve(HKEY key, KeyRef& out) {
  // Predefined hive handles are not in the set; they resolve to an empty path with full access.
  if (key == HKEY_CLASSES_ROOT || key == HKEY_LOCAL_MACHINE) {
    out.hive = key == HKEY_CLASSES_ROOT ? regstore::kClassesRoot : regstore::kLocalMachine;
    out.path.clear();
    out.access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  auto& h = OpenHandles();
  std::lock_guard<std::mutex> g(h.lock);
  if (!key || !h.open.count(key)) return ERROR_INVALID_HANDLE;
  out.hive = key->hive;
  out.path = key->path;
  out.access = key->access;
  return ERROR_SUCCESS;
}

HKEY NewHandle(int hive, std::vector<std::wstring> path, REGSAM access) {
  HKEY k = new HKEY__{hive, std::move(path), access};
  auto& h = OpenHandles();
  std::lock_guard<std::mutex> g(h.lock);
  h.open.insert(k);
  return k;
}

// Splits "a\b\c" into its names; a null or empty path is the key itself.
LONG SplitPath(const wchar_t* subKey, std::vector<std::wstring>& out) {
  // Example: "a\\b" gives {"a", "b"}. "a\\" gives a last, empty segment, which is passed to
  // IsValidKeyName.
  out.clear();
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  std::wstring_view rest(subKey);
  while (true) {
    std::size_t slash = rest.find(L'\\');
    std::wstring_view seg = rest.substr(0, slash);
    if (!regstore::IsValidKeyName(seg)) return ERROR_INVALID_PARAMETER;
    out.emplace_back(seg);
    if (slash == std::wstring_view::npos) return ERROR_SUCCESS;
    rest = rest.substr(slash + 1);
  }
}

// Decodes UTF-8 into a wide string and records whether the pointer was null, so callers can pass
// null on instead of an empty string. Returns false when the text cannot be decoded.
bool Narrow(const char* text, std::wstring& out, bool& isNull) {
  isNull = text == nullptr;
  if (!text) {
    out.clear();
    return true;
  }
  return regstore::DecodeUtf8(text, out);
}

// Returns null once the handle's path no longer exists in the tree.
Key* FindKey(const Tree& tree, const KeyRef& ref) { return tree.hives[ref.hive].FindPath(ref.path); }

// Where the last subkey enumeration stopped.
struct EnumCursor {
  bool valid = false;
  std::uint64_t version = 0;
  const Key* key = nullptr;
  DWORD index = 0;
  decltype(Key::subkeys)::const_iterator it;
};

// Copies the Value while holding the read lock, so the caller can use it after the lock is
// released.
LONG QueryValue(HKEY key, const wchar_t* valueName, Value& out) {
  KeyRef ref;
  if (LONG r = Resolve(key, ref); r != ERROR_SUCCESS) return r;
  if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  std::wstring_view name = valueName ? valueName : L"";
  return RegistryStore::Instance().Read([&](const Tree& tree) -> LONG {
    Key* k = FindKey(tree, ref);
    if (!k) return ERROR_KEY_DELETED;
    auto it = k->values.find(name);
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    out = it->second;
    return ERROR_SUCCESS;
  });
}

// With no data buffer, only type and size are reported. If the buffer is too small, nothing is
// copied: a 10-byte value with *size 8 sets *size to 10 and returns ERROR_MORE_DATA, and *type is
// still filled in.
LONG CopyOut(const Value& v, const BYTE* bytes, std::size_t n, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  if (type) *type = v.type;
  if (data) {
    if (*size < n) {
      *size = static_cast<DWORD>(n);
      return ERROR_MORE_DATA;
    }
    if (n) std::memcpy(data, bytes, n);
  }
  if (size) *size = static_cast<DWORD>(n);
  return ERROR_SUCCESS;
}

// Writing the same type and bytes again returns without setting changed, so repeat registrations
// leave the store unchanged.
LONG SetValue(HKEY key, std::wstring_view name, DWORD type, std::vector<BYTE> bytes) {
  KeyRef ref;
  if (LONG r = Resolve(key, ref); r != ERROR_SUCCESS) return r;
  if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (name.size() > 16383) return ERROR_INVALID_PARAMETER;
  return RegistryStore::Instance().Write([&](Tree& tree, bool& changed) -> LONG {
    Key* k = FindKey(tree, ref);
    if (!k) return ERROR_KEY_DELETED;
    auto it = k->values.find(name);
    if (it != k->values.end()) {
      if (it->second.type == type && it->second.data == bytes) return ERROR_SUCCESS;
      it->second.type = type;
      it->second.data = std::move(bytes);
    } else {
      k->values.emplace(std::wstring(name), Value{type, std::move(bytes)});
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG DeleteValue(HKEY key, std::wstring_view name) {
  KeyRef ref;
  if (LONG r = Resolve(key, ref); r != ERROR_SUCCESS) return r;
  if (!(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return RegistryStore::Instance().Write([&](Tree& tree, bool& changed) -> LONG {
    Key* k = FindKey(tree, ref);
    if (!k) return ERROR_KEY_DELETED;
    auto it = k->values.find(name);
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    k->values.erase(it);
    changed = true;
    return ERROR_SUCCESS;
  });
}

}  // namespace

// Creates every missing segment. KEY_CREATE_SUB_KEY on the parent handle is checked only for the
// first missing segment; later ones go under keys this call has just made. The new handle carries
// the access requested here, not the parent's.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, void*, PHKEY result,
                        LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  KeyRef ref;
  if (LONG r = Resolve(key, ref); r != ERROR_SUCCESS) return r;
  std::vector<std::wstring> segs;
  if (LONG r = SplitPath(subKey, segs); r != ERROR_SUCCESS) return r;
  // The depth limit is checked before the store is locked.
  if (ref.path.size() + segs.size() > regstore::kMaxKeyDepth) return ERROR_INVALID_PARAMETER;
  bool created = false;
  LONG r = RegistryStore::Instance().Write([&](Tree& tree, bool& changed) -> LONG {
    Key* k = FindKey(tree, ref);
    if (!k) return ERROR_KEY_DELETED;
    for (const auto& seg : segs) {
      Key* next = k->Find(seg);
      if (!next) {
        if (!created && !(ref.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
        auto made = std::make_unique<Key>();
        next = made.get();
        k->subkeys.emplace(seg, std::move(made));
        created = true;
      }
      k = next;
    }
    // changed stays false when every segment already existed, so opening an existing key writes
    // nothing.
    changed = created;
    return ERROR_SUCCESS;
  });
  if (r != ERROR_SUCCESS) return r;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  std::vector<std::wstring> path = std::move(ref.path);
  path.insert(path.end(), segs.begin(), segs.end());
  *result = NewHandle(ref.hive, std::move(path), access);
  return ERROR_SUCCESS;
}

// An invalid name is reported as not found. An empty subKey reopens the handle's own key: if it is
// gone the result is ERROR_KEY_DELETED, otherwise a missing target gives ERROR_FILE_NOT_FOUND.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  KeyRef ref;
  if (LONG r = Resolve(key, ref); r != ERROR_SUCCESS) return r;
  std::vector<std::wstring> segs;
  if (LONG r = SplitPath(subKey, segs); r != ERROR_SUCCESS)
    return r == ERROR_INVALID_PARAMETER ? ERROR_FILE_NOT_FOUND : r;
  std::vector<std::wstring> path = std::move(ref.path);
  path.insert(path.end(), segs.begin(), segs.end());
  LONG r = RegistryStore::Instance().Read([&](const Tree& tree) -> LONG {
    if (!tree.hives[ref.hive].FindPath(path)) return segs.empty() ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
  });
  if (r != ERROR_SUCCESS) return r;
  *result = NewHandle(ref.hive, std::move(path), access);
  return ERROR_SUCCESS;
}

// The handle is removed from the set under the lock and freed after it, so a second close gives
// ERROR_INVALID_HANDLE.
LSTATUS RegCloseKey(HKEY key) {
  if (key == HKEY_CLASSES_ROOT || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  auto& h = OpenHandles();
  {
    std::lock_guard<std::mutex> g(h.lock);
    if (!key || h.open.erase(key) == 0) return ERROR_INVALID_HANDLE;
  }
  delete key;
  return ERROR_SUCCESS;
}

// Copies the caller's bytes before locking; a null name means the default value.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> bytes(data, data + size);
  return SetValue(key, valueName ? valueName : L"", type, std::move(bytes));
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  Value v;
  if (LONG r = QueryValue(key, valueName, v); r != ERROR_SUCCESS) return r;
  return CopyOut(v, v.data.data(), v.data.size(), type, data, size);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) { return DeleteValue(key, valueName ? valueName : L""); }

// Deletes only a key with no subkeys (ERROR_ACCESS_DENIED otherwise); its values go with it.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
  KeyRef ref;
  if (LONG r = Resolve(key, ref); r != ERROR_SUCCESS) return r;
  std::vector<std::wstring> segs;
  if (LONG r = SplitPath(subKey, segs); r != ERROR_SUCCESS) return r;
  std::vector<std::wstring> path = std::move(ref.path);
  path.insert(path.end(), segs.begin(), segs.end());
  if (path.empty()) return ERROR_ACCESS_DENIED;  // a hive itself cannot be deleted
  return RegistryStore::Instance().Write([&](Tree& tree, bool& changed) -> LONG {
    std::vector<std::wstring> parentPath(path.begin(), path.end() - 1);
    Key* parent = tree.hives[ref.hive].FindPath(parentPath);
    Key* target = parent ? parent->Find(path.back()) : nullptr;
    if (!target) return segs.empty() ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
    if (!target->subkeys.empty()) return ERROR_ACCESS_DENIED;
    parent->subkeys.erase(parent->subkeys.find(path.back()));
    changed = true;
    return ERROR_SUCCESS;
  });
}

// An empty subKey clears the key's own values and subkeys but keeps the key, and needs
// KEY_SET_VALUE. Otherwise the named subkey is removed with everything below it.
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey) {
  KeyRef ref;
  if (LONG r = Resolve(key, ref); r != ERROR_SUCCESS) return r;
  std::vector<std::wstring> segs;
  if (LONG r = SplitPath(subKey, segs); r != ERROR_SUCCESS) return r;
  if (segs.empty() && !(ref.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return RegistryStore::Instance().Write([&](Tree& tree, bool& changed) -> LONG {
    Key* k = FindKey(tree, ref);
    if (!k) return ERROR_KEY_DELETED;
    if (segs.empty()) {
      changed = !k->values.empty() || !k->subkeys.empty();
      k->values.clear();
      k->subkeys.clear();
      return ERROR_SUCCESS;
    }
    std::vector<std::wstring> parentPath(segs.begin(), segs.end() - 1);
    Key* parent = k->FindPath(parentPath);
    if (!parent) return ERROR_FILE_NOT_FOUND;
    auto it = parent->subkeys.find(segs.back());
    if (it == parent->subkeys.end()) return ERROR_FILE_NOT_FOUND;
    parent->subkeys.erase(it);
    changed = true;
    return ERROR_SUCCESS;
  });
}

// nameSize goes in counting the terminator and comes back without it. For "abc" with *nameSize 3,
// 3 < 4, so *nameSize is set to 3 and ERROR_MORE_DATA is returned.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD, LPWSTR keyClass, LPDWORD classSize,
                      void*) {
  if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
  KeyRef ref;
  if (LONG r = Resolve(key, ref); r != ERROR_SUCCESS) return r;
  if (!(ref.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  std::wstring found;
  LONG r = RegistryStore::Instance().Read([&](const Tree& tree) -> LONG {
    Key* k = FindKey(tree, ref);
    if (!k) return ERROR_KEY_DELETED;
    if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    // Enumerations ask for 0, 1, 2, ...: continue from the last answer while the contents are
    // unchanged, so a whole enumeration is linear in the number of subkeys.
    static EnumCursor cursor;  // guarded by the store's lock, held during Read
    auto& store = RegistryStore::Instance();
    auto it = k->subkeys.cbegin();
    // Example: after index 4, asking for 5 moves one step on from the saved iterator. Any other
    // key, a new version or a lower index walks again from the start.
    if (cursor.valid && cursor.version == store.Version() && cursor.key == k && cursor.index <= index) {
      it = cursor.it;
      std::advance(it, index - cursor.index);
    } else {
      std::advance(it, index);
    }
    // The cursor is updated on every successful answer, whichever path found the iterator.
    cursor = EnumCursor{true, store.Version(), k, index, it};
    found = it->first;
    return ERROR_SUCCESS;
  });
  if (r != ERROR_SUCCESS) return r;
  if (*nameSize < found.size() + 1) {
    *nameSize = static_cast<DWORD>(found.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, found.c_str(), (found.size() + 1) * sizeof(wchar_t));
  *nameSize = static_cast<DWORD>(found.size());
  if (classSize) {
    if (keyClass && *classSize) keyClass[0] = L'\0';
    *classSize = 0;
  }
  return ERROR_SUCCESS;
}

// Name lengths are in characters and the data length is in bytes. The class and security
// descriptor are always reported as zero.
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLen,
                         LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen,
                         LPDWORD securityDescriptor, void*) {
  KeyRef ref;
  if (LONG r = Resolve(key, ref); r != ERROR_SUCCESS) return r;
  if (!(ref.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  return RegistryStore::Instance().Read([&](const Tree& tree) -> LONG {
    Key* k = FindKey(tree, ref);
    if (!k) return ERROR_KEY_DELETED;
    DWORD maxKey = 0, maxName = 0, maxData = 0;
    for (const auto& [n, sub] : k->subkeys) maxKey = std::max<DWORD>(maxKey, static_cast<DWORD>(n.size()));
    for (const auto& [n, v] : k->values) {
      maxName = std::max<DWORD>(maxName, static_cast<DWORD>(n.size()));
      maxData = std::max<DWORD>(maxData, static_cast<DWORD>(v.data.size()));
    }
    if (classSize) {
      if (keyClass && *classSize) keyClass[0] = L'\0';
      *classSize = 0;
    }
    if (subKeys) *subKeys = static_cast<DWORD>(k->subkeys.size());
    if (maxSubKeyLen) *maxSubKeyLen = maxKey;
    if (maxClassLen) *maxClassLen = 0;
    if (values) *values = static_cast<DWORD>(k->values.size());
    if (maxValueNameLen) *maxValueNameLen = maxName;
    if (maxValueLen) *maxValueLen = maxData;
    if (securityDescriptor) *securityDescriptor = 0;
    return ERROR_SUCCESS;
  });
}

// The A variants decode UTF-8 names and pass a null pointer on as null.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR, DWORD options, REGSAM access, void* security,
                        PHKEY result, LPDWORD disposition) {
  std::wstring wide;
  bool isNull;
  if (!Narrow(subKey, wide, isNull)) return ERROR_INVALID_PARAMETER;
  return RegCreateKeyExW(key, isNull ? nullptr : wide.c_str(), reserved, nullptr, options, access, security, result,
                         disposition);
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result) {
  std::wstring wide;
  bool isNull;
  if (!Narrow(subKey, wide, isNull)) return ERROR_INVALID_PARAMETER;
  return RegOpenKeyExW(key, isNull ? nullptr : wide.c_str(), options, access, result);
}

// REG_SZ and REG_EXPAND_SZ data is taken as UTF-8, widened, and given a terminator if it lacks
// one: the 2 bytes "hi" are stored as 3 wide characters. Other types are stored byte for byte.
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!data && size) return ERROR_INVALID_PARAMETER;
  std::wstring name;
  bool isNull;
  if (!Narrow(valueName, name, isNull)) return ERROR_INVALID_PARAMETER;
  std::vector<BYTE> bytes(data, data + size);
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::wstring text;
    if (!regstore::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(data), size), text))
      return ERROR_INVALID_PARAMETER;
    if (text.empty() || text.back() != L'\0') text += L'\0';
    bytes.resize(text.size() * sizeof(wchar_t));
    std::memcpy(bytes.data(), text.data(), bytes.size());
  }
  return SetValue(key, name, type, std::move(bytes));
}

// A string value whose byte count is a whole number of wide characters is returned as UTF-8, and
// the reported size is the UTF-8 byte count. Any other value is returned unchanged.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  std::wstring name;
  bool isNull;
  if (!Narrow(valueName, name, isNull)) return ERROR_INVALID_PARAMETER;
  Value v;
  if (LONG r = QueryValue(key, name.c_str(), v); r != ERROR_SUCCESS) return r;
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && v.data.size() % sizeof(wchar_t) == 0) {
    std::wstring text(v.data.size() / sizeof(wchar_t), L'\0');
    if (!v.data.empty()) std::memcpy(text.data(), v.data.data(), v.data.size());
    std::string narrow = regstore::EncodeUtf8(text);
    return CopyOut(v, reinterpret_cast<const BYTE*>(narrow.data()), narrow.size(), type, data, size);
  }
  return CopyOut(v, v.data.data(), v.data.size(), type, data, size);
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
  std::wstring name;
  bool isNull;
  if (!Narrow(valueName, name, isNull)) return ERROR_INVALID_PARAMETER;
  return DeleteValue(key, name);
}

LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey) {
  std::wstring wide;
  bool isNull;
  if (!Narrow(subKey, wide, isNull)) return ERROR_INVALID_PARAMETER;
  return RegDeleteTreeW(key, isNull ? nullptr : wide.c_str());
}

// The store's current file path, as RegistryStore reports it.
std::string RegistryStorePath() { return RegistryStore::CurrentPath(); }

// Beside the store, named after it: every change holds this file locked while it writes.
std::string RegistryLockPath() { return RegistryStore::CurrentPath() + ".lock"; }

// The store's last error message, passed through unchanged.
std::string RegistryLastErrorText() { return RegistryStore::LastErrorText(); }
