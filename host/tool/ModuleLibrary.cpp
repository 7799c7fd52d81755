#include "host/tool/ModuleLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

ModuleLibrary::~ModuleLibrary() {
  if (!handle_) return;
  auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(handle_, "DllCanUnloadNow"));
  // A module that still has live objects (or cannot say) stays loaded: its code is in use.
  if (canUnload && canUnload() == S_OK) dlclose(handle_);
}

bool ModuleLibrary::Load(const std::string& path, std::string& error) {
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(path, ec);
  path_ = ec ? path : abs.lexically_normal().string();
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) {
    error = errno == ENOENT ? "no such file" : std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "a folder, not a module";
    return false;
  }
  dlerror();
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = dlerror();
    error = std::string("not a loadable module") + (why ? std::string(" (") + why + ")" : std::string());
    return false;
  }
  return true;
}

void* ModuleLibrary::Export(const char* name, std::string& error) const {
  if (!handle_) {
    error = "no module loaded";
    return nullptr;
  }
  dlerror();
  void* sym = dlsym(handle_, name);
  if (!sym) error = std::string("the module does not export ") + name;
  return sym;
}

std::filesystem::path DataFolderOf(const std::string& modulePath) {
  std::filesystem::path folder(modulePath);
  folder.replace_extension();
  return folder;
}

std::string MissingDataFolderWarning(const std::string& modulePath, const char* consequence) {
  const std::filesystem::path folder = DataFolderOf(modulePath);
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return "";
  return "the module's data folder '" + folder.string() + "' is missing: " + consequence;
}
