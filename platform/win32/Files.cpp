/*
 * Answers file questions through POSIX calls: opening only regular files for reading, naming the
 * temporary folder, and measuring file-system space with statvfs. The platform-style functions
 * report failure through the last error, turning errno values into platform codes. The wide forms
 * convert between UTF-8 file names and wide text, then share the narrow code, so both forms give
 * the same answers.
 */
#include "platform/win32/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/win32/CodePage.h"
#include "platform/win32/LastError.h"

std::FILE* OpenRegularFile(const std::string& path) {
  // O_NONBLOCK makes the open of a FIFO return at once; the type is then checked on the open
  // descriptor itself, so the file cannot be swapped between a check and the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat st {};
  // When fstat itself fails, st stays zeroed and the error is EINVAL; errno is saved first because
  // close may change it.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  // The file is now known to be regular, so O_NONBLOCK is cleared and the stream reads in ordinary
  // blocking mode.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* f = ::fdopen(fd, "rb");
  // A descriptor that fdopen did not take is closed here, so it is not lost.
  if (f == nullptr) ::close(fd);
  return f;
}

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  std::string path = (dir && *dir) ? dir : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

namespace {
template <class Char>
DWORD CopyTempPath(const std::basic_string<Char>& path, DWORD size, Char* buffer) {
  // With "/tmp/" (5 characters), a size of 5 answers 6 and writes nothing; a size of 6 writes the
  // 5 characters and a terminator and answers 5.
  if (!buffer || path.size() >= size) return static_cast<DWORD>(path.size() + 1);
  std::copy_n(path.data(), path.size(), buffer);
  buffer[path.size()] = Char(0);
  return static_cast<DWORD>(path.size());
}

// Only missing paths, refused access and lack of memory have their own codes; any other errno
// reads as an invalid parameter.
DWORD ErrorFromErrno(int e) {
  switch (e) {
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
  }
}

bool Query(const char* folder, struct statvfs& st) {
  if (::statvfs(folder, &st) != 0) {
    SetLastError(ErrorFromErrno(errno));
    return false;
  }
  return true;
}
}  // namespace

DWORD GetTempPathA(DWORD size, char* buffer) { return CopyTempPath(TempFolder(), size, buffer); }

DWORD GetTempPathW(DWORD size, wchar_t* buffer) {
  // A TMPDIR whose bytes are not well-formed UTF-8 cannot be widened, so the call fails.
  auto wide = MultiByteToWide(TempFolder(), CP_UTF8);
  if (!wide) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return CopyTempPath(*wide, size, buffer);
}

std::optional<std::uint64_t> FreeBytesAvailable(const std::string& folder) {
  struct statvfs st{};
  if (!Query(folder.c_str(), st)) return std::nullopt;
  // Multiplied in 64 bits: 1,000,000 free blocks of 4096 bytes is 4,096,000,000, more than 32 bits
  // can hold.
  return std::uint64_t(st.f_bavail) * std::uint64_t(st.f_frsize);
}

BOOL GetDiskFreeSpaceExA(const char* folder, ULARGE_INTEGER* freeBytesAvailableToCaller, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes) {
  struct statvfs st{};
  if (!Query(folder ? folder : ".", st)) return 0;
  const std::uint64_t unit = st.f_frsize;
  // f_bavail counts blocks open to an unprivileged user; f_bfree also counts blocks reserved for
  // the superuser.
  if (freeBytesAvailableToCaller) freeBytesAvailableToCaller->QuadPart = std::uint64_t(st.f_bavail) * unit;
  if (totalBytes) totalBytes->QuadPart = std::uint64_t(st.f_blocks) * unit;
  if (totalFreeBytes) totalFreeBytes->QuadPart = std::uint64_t(st.f_bfree) * unit;
  return 1;
}

BOOL GetDiskFreeSpaceExW(const wchar_t* folder, ULARGE_INTEGER* freeBytesAvailableToCaller,
                         ULARGE_INTEGER* totalBytes, ULARGE_INTEGER* totalFreeBytes) {
  if (!folder) return GetDiskFreeSpaceExA(nullptr, freeBytesAvailableToCaller, totalBytes, totalFreeBytes);
  // File names are UTF-8 on this system.
  auto narrow = WideToMultiByte(folder, CP_UTF8);
  if (!narrow) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  return GetDiskFreeSpaceExA(narrow->c_str(), freeBytesAvailableToCaller, totalBytes, totalFreeBytes);
}
