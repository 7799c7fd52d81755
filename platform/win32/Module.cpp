/*
 * Finds the file of the loaded module that holds an address by asking the dynamic linker for that
 * address's link map, or reading /proc/self/exe for the main program. A path set through the test
 * seam takes precedence for every address. The platform-style copies write into a caller's buffer,
 * truncating with a terminator and setting the last error on every outcome.
 */
#include "platform/win32/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"
#include "testing/TestSeams.h"

namespace {
std::mutex g_overrideLock;
std::string* g_override = new std::string;  // never destroyed: read from load hooks at exit

std::string MainProgramPath() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

template <class Char>
DWORD CopyOut(const std::basic_string<Char>& path, Char* buffer, DWORD size) {
  // A null or empty buffer cannot even hold a terminator, so nothing is written.
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // For "/usr/bin/app" (12 characters) and size 5, the buffer gets "/usr" and a terminator, and
  // the answer is 5.
  if (path.size() >= size) {
    std::copy_n(path.data(), size - 1, buffer);
    buffer[size - 1] = Char(0);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::copy_n(path.data(), path.size(), buffer);
  buffer[path.size()] = Char(0);
  // Success clears the last error, so a caller can tell a full buffer from a path of exactly size
  // - 1 characters.
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}
}  // namespace

std::string ModulePathOf(const void* address) {
  {
    std::lock_guard<std::mutex> g(g_overrideLock);
    if (!g_override->empty()) return *g_override;
  }
  if (!address) return MainProgramPath();
  Dl_info info{};
  link_map* map = nullptr;
  // dladdr1 answers 0 when the address lies in no loaded object.
  if (!dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP)) return std::string();
  // The main program's link map has no name; its path is the process's executable.
  if (!map || !map->l_name || !*map->l_name) return MainProgramPath();
  std::error_code ec;
  // Made absolute against the current folder and normalized lexically, which drops "." and ".."
  // without resolving links; on error the linker's name is kept.
  auto p = std::filesystem::absolute(std::filesystem::path(map->l_name), ec);
  if (ec) return map->l_name;
  return p.lexically_normal().string();
}

void testseams::SetModulePath(std::string path) {
  std::lock_guard<std::mutex> g(g_overrideLock);
  *g_override = std::move(path);
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  std::string path = ModulePathOf(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  return CopyOut(path, buffer, size);
}

DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size) {
  std::string path = ModulePathOf(module);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  auto wide = MultiByteToWide(path, CP_UTF8);
  if (!wide) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return CopyOut(*wide, buffer, size);
}

DWORD GetLongPathNameA(const char* shortPath, char* longPath, DWORD size) {
  if (!shortPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::size_t n = std::strlen(shortPath);
  // For "abc" and a size of 3, the answer is 4 and nothing is written.
  if (!longPath || n >= size) return static_cast<DWORD>(n + 1);
  // memmove lets both pointers name the same buffer, and the extra byte copies the terminator.
  std::memmove(longPath, shortPath, n + 1);
  return static_cast<DWORD>(n);
}
