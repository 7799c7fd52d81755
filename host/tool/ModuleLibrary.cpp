#include "host/tool/ModuleLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// Whether the file begins as a shared object: an ELF file of the type the system loads as a
// library. Such a file that cannot be loaded is a module the system refuses (no room to map it,
// a library it needs missing), not a file of another kind.
bool IsSharedObject(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), std::fclose);
  unsigned char header[EI_NIDENT + 2];
  if (!in || std::fread(header, 1, sizeof header, in.get()) != sizeof header) return false;
  if (std::memcmp(header, ELFMAG, SELFMAG) != 0) return false;
  const unsigned type = header[EI_DATA] == ELFDATA2MSB ? (header[EI_NIDENT] << 8) | header[EI_NIDENT + 1]
                                                       : header[EI_NIDENT] | (header[EI_NIDENT + 1] << 8);
  return type == ET_DYN;
}

// The system's reason without the file's name before it, which the message gives already.
std::string Reason(const char* why, const std::string& path) {
  std::string reason = why ? why : "";
  if (reason.starts_with(path + ": ")) reason.erase(0, path.size() + 2);
  return reason;
}

}  // namespace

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
    const std::string why = Reason(dlerror(), path_);
    if (IsSharedObject(path_)) error = "the system cannot load it" + (why.empty() ? "" : ": " + why);
    else error = "not a loadable module" + (why.empty() ? "" : " (" + why + ")");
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
