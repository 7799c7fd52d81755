// The registry's contents in memory: two hives of keys, each key with named values and subkeys.
// Names compare without regard to letter case and keep the case they were first created with.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Types.h"

namespace regstore {

// Letter case is folded for ASCII and, through towupper, for the rest of Unicode.
int CompareNames(std::wstring_view a, std::wstring_view b);
struct NameLess {
  using is_transparent = void;
  bool operator()(std::wstring_view a, std::wstring_view b) const { return CompareNames(a, b) < 0; }
};

struct Value {
  DWORD type = 0;
  std::vector<BYTE> data;  // REG_SZ: the wide characters with their terminator
};

struct Key {
  std::map<std::wstring, Value, NameLess> values;  // "" is the default value
  std::map<std::wstring, std::unique_ptr<Key>, NameLess> subkeys;

  Key* Find(std::wstring_view name) const;
  Key* FindPath(const std::vector<std::wstring>& path) const;
};

enum Hive { kClassesRoot = 0, kLocalMachine = 1, kHiveCount = 2 };
inline constexpr std::wstring_view kHiveNames[kHiveCount] = {L"HKEY_CLASSES_ROOT", L"HKEY_LOCAL_MACHINE"};

struct Tree {
  Key hives[kHiveCount];
};

// Keys nest at most this deep below their hive (as on the platform); deeper paths are refused.
inline constexpr std::size_t kMaxKeyDepth = 512;

// A key name may not be empty, hold a backslash or a control character, or exceed 255 characters.
bool IsValidKeyName(std::wstring_view name);

}  // namespace regstore
