// The resources a module carries as data compiled into it: its registrar scripts, its string
// table, its version block and its type library.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/com/Types.h"
#include "platform/registry/TypeLib.h"

// Resource numbers of a deliverable.
inline constexpr int kStyleClassRegistryResource = 101;
inline constexpr int kTextClassRegistryResource = 102;
inline constexpr int kModuleNameString = 100;
inline constexpr int kTypeLibResource = 1;
inline constexpr WORD kResourceLanguage = 1033;

struct VersionBlock {
  std::array<WORD, 4> fileVersion{};
  std::array<WORD, 4> productVersion{};
  std::wstring fileVersionText;  // "5, 0, 0, 3"
  std::wstring productVersionText;
  std::wstring fileDescription;   // "<module> Module"
  std::wstring productName;       // "<module> Module"
  std::wstring internalName;      // "<module>"
  std::wstring originalFilename;  // "<module>.DLL"
};

struct ModuleResources {
  std::map<int, std::wstring> registry;  // REGISTRY resources: registrar scripts by number
  std::map<int, std::wstring> strings;   // the string table
  VersionBlock version;
  // TYPELIB 1
  TypeLibDescription typeLib;
  bool hasTypeLib = false;

  // Null when the module has no such resource.
  const std::wstring* FindRegistry(int id) const {
    auto it = registry.find(id);
    return it == registry.end() ? nullptr : &it->second;
  }
  const std::wstring* FindString(int id) const {
    auto it = strings.find(id);
    return it == strings.end() ? nullptr : &it->second;
  }
};
