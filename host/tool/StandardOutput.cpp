#include "host/tool/StandardOutput.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <ext/stdio_sync_filebuf.h>
#include <iostream>

#include "platform/win32/WriteSignals.h"

namespace {

// The first failure of a write or of the close; 0: none.
int firstError = 0;
// The stream the tool writes through, and the process's own, which is put back once it is closed.
FILE* stream = nullptr;
FILE* original = nullptr;
std::streambuf* originalBuffer = nullptr;
// Static, so that making the stream's buffer cannot fail.
char buffer[BUFSIZ];

void Note(int error) {
  if (firstError == 0) firstError = error;
}

// Writes what the stream hands over to descriptor 1; answers how much was taken, so that a short
// answer marks the stream as failed. A descriptor inherited without blocking is waited on.
ssize_t WriteOut(void*, const char* data, size_t size) {
  utils::WriteSignalsAnswered signals;
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(STDOUT_FILENO, data + done, size - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd room{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&room, 1, -1);
      continue;
    }
    // A write that takes nothing is a failure too, so that a device that never takes data
    // cannot hold the tool.
    const int error = n < 0 ? errno : EIO;
    signals.Failed(error);
    Note(error);
    break;
  }
  return static_cast<ssize_t>(done);
}

// The system closes the descriptor whatever close answers on an interrupt (Linux): that is no
// failure of the data.
int CloseOut(void*) {
  if (::close(STDOUT_FILENO) != 0 && errno != EINTR) {
    Note(errno);
    return -1;
  }
  return 0;
}

}  // namespace

void TakeOverStandardOutput() {
  // A descriptor 1 that is closed would be taken by the next file the tool opens (the registry
  // store, a scratch file), and the summary written into it. A descriptor open for reading only
  // holds the place; every write then fails with the system's reason (EBADF), as it would have.
  if (::fcntl(STDOUT_FILENO, F_GETFD) < 0 && errno == EBADF) {
    const int fd = ::open("/dev/null", O_RDONLY);
    if (fd >= 0 && fd != STDOUT_FILENO) ::close(fd);
  }
  FILE* made = ::fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, &WriteOut, nullptr, &CloseOut});
  if (!made) return;
  ::setvbuf(made, buffer, ::isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof buffer);
  // std::cout writes through the C library's stream (sync_with_stdio), so the two keep one order.
  static __gnu_cxx::stdio_sync_filebuf<char> synced(made);
  original = stdout;
  stream = made;
  stdout = made;
  originalBuffer = std::cout.rdbuf(&synced);
}

int FinishStandardOutput() {
  std::cout.flush();
  if (!stream) {
    // The process's own stream: its failures are known, their reasons only from the last call.
    const bool earlier = std::ferror(stdout) != 0;
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int flushError = errno;
    if (!flushed) return flushError ? flushError : EIO;
    if (earlier) return EIO;
    if (::close(STDOUT_FILENO) != 0 && errno != EINTR) return errno;
    return 0;
  }
  const bool failed = std::fclose(stream) != 0;
  std::cout.rdbuf(originalBuffer);
  stdout = original;
  stream = nullptr;
  if (failed && firstError == 0) Note(EIO);
  return firstError;
}
