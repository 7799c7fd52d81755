// For a forked child that must meet the process's limit on open files: it lowers the limit and
// opens /dev/null until the system answers EMFILE.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace testenv {

// Every descriptor under a limit of `limit` in use; the last one opened (close it to free one),
// or -1 when the limit cannot be set or the system answered anything but EMFILE.
inline int UseEveryDescriptor(rlim_t limit = 64) {
  const rlimit lowered{limit, limit};
  if (::setrlimit(RLIMIT_NOFILE, &lowered) != 0) return -1;
  int last = -1;
  for (;;) {
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == EMFILE ? last : -1;
    last = fd;
  }
}

}  // namespace testenv
