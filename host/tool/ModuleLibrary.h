// A module loaded with dlopen and reached only through its exports, as a host reaches a style.
// The module is unloaded when this object goes, but only when DllCanUnloadNow allows it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/com/Com.h"

// The data folder of the module at `modulePath`: the folder beside it named after the module's
// file without its extension, where its styles read their data.
std::filesystem::path DataFolderOf(const std::string& modulePath);

// The warning that the module at `modulePath` has no data folder (DataFolderOf), followed by
// what that costs; empty when the folder is there.
inline constexpr char kNoMovieWithoutData[] = "its styles cannot construct a movie";
inline constexpr char kDefaultCardsWithoutData[] =
    "its cards are rendered in a plain default look, not in the style's own text styles";
std::string MissingDataFolderWarning(const std::string& modulePath, const char* consequence = kNoMovieWithoutData);

class ModuleLibrary {
 public:
  ModuleLibrary() = default;
  ~ModuleLibrary();
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  // Loads the module at `path` (made absolute, so that the module registers its full path).
  // On failure answers false with one line in `error` saying what is wrong with the file; for a
  // shared object the system cannot load (no room to map it, say), the system's reason.
  bool Load(const std::string& path, std::string& error);
  // The named export, or null with `error` set.
  void* Export(const char* name, std::string& error) const;
  const std::string& Path() const { return path_; }

 private:
  void* handle_ = nullptr;
  std::string path_;
};
