// The temporary folder and the free space of a file system.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/com/Types.h"

struct ULARGE_INTEGER {
  ULONGLONG QuadPart;
};

// Opens `path` for reading in byte mode when it names a regular file (a link is followed); null
// otherwise, with errno set. A FIFO, a device or a folder is never opened in blocking mode and
// never read: a FIFO nobody writes to would block the open and every read for good, and a device
// such as /dev/zero never ends.
std::FILE* OpenRegularFile(const std::string& path);

// A file descriptor closed once: Close reports a failure, the destructor (after a failure
// elsewhere) does not. -1 holds nothing.
class OwnedDescriptor {
 public:
  explicit OwnedDescriptor(int fd) : fd_(fd) {}
  ~OwnedDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  int Get() const { return fd_; }
  // The answer of close: 0, or the error. An interrupted close has closed the descriptor all the
  // same on this system, and is no failure of the data.
  int Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
  }

 private:
  int fd_;
};

// The temporary folder: $TMPDIR when set and not empty, else /tmp; always ends with '/'.
std::string TempFolder();

// The platform's forms. Answer the length written without the terminator, or, when `size` is too
// small, the size needed including the terminator (the buffer is then left untouched).
DWORD GetTempPathA(DWORD size, char* buffer);
DWORD GetTempPathW(DWORD size, wchar_t* buffer);

// Bytes available to the calling user on the file system that holds `folder` (a folder or a file
// in it); nullopt when the file system cannot be asked (no such path, no permission).
std::optional<std::uint64_t> FreeBytesAvailable(const std::string& folder);

// The platform's form. `folder` null means the current folder. Any output may be null. FALSE with
// the last error set when the file system cannot be asked.
BOOL GetDiskFreeSpaceExA(const char* folder, ULARGE_INTEGER* freeBytesAvailableToCaller, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes);
BOOL GetDiskFreeSpaceExW(const wchar_t* folder, ULARGE_INTEGER* freeBytesAvailableToCaller,
                         ULARGE_INTEGER* totalBytes, ULARGE_INTEGER* totalFreeBytes);
