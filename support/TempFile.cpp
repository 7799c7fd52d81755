#include "support/TempFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"
#include "platform/win32/WriteSignals.h"
#include "testing/TestSeams.h"

namespace utils {
namespace {

// A scratch file's name: the prefix, 16 upper-case hexadecimal digits, the suffix.
constexpr char kPrefix[] = "vxl";
constexpr char kSuffix[] = ".tmp";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
constexpr std::size_t kSuffixLength = sizeof kSuffix - 1;
constexpr std::size_t kDigits = 16;
constexpr int kNameAttempts = 64;

// A full or failing disk, set by tests through testseams::SetTempDiskFaults, and a folder that
// refuses to remove a name (Create's removal only, or every one), set through
// testseams::SetTempNameRemovalError.
struct TempDiskFaults {
  std::optional<std::uint64_t> freeSpace;
  int createError = 0;
  int removalError = 0;
  bool everyRemovalRefused = false;
};
TempDiskFaults g_faults;

// Whether `name` has the shape Create gives its files. Only the upper-case digits Create writes
// count: a name in any other shape is not one of ours, whatever it begins with, and may be a
// file of the user's.
bool IsScratchName(const char* name) {
  if (std::strlen(name) != kPrefixLength + kDigits + kSuffixLength) return false;
  if (std::strncmp(name, kPrefix, kPrefixLength) != 0) return false;
  for (std::size_t i = kPrefixLength; i < kPrefixLength + kDigits; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return std::strcmp(name + kPrefixLength + kDigits, kSuffix) == 0;
}

// 64 unpredictable bits for a file name, from the kernel's generator.
bool RandomBits(std::uint64_t& bits) {
  std::size_t have = 0;
  auto* out = reinterpret_cast<unsigned char*>(&bits);
  while (have < sizeof bits) {
    const ssize_t n = getrandom(out + have, sizeof bits - have, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    have += static_cast<std::size_t>(n);
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

int Reserve(int fd, std::int64_t size) {
  if (g_faults.createError != 0) return g_faults.createError;
  WriteSignalsAnswered held;
  int err;
  do {
    err = posix_fallocate(fd, 0, static_cast<off_t>(size));
  } while (err == EINTR);
  held.Failed(err);
  return err;
}

// unlink, or the error a test set in its place; 0 when the name is gone. `creating` is Create's
// removal of a new file's name.
int RemoveName(const std::string& path, bool creating) {
  if (g_faults.removalError != 0 && (creating || g_faults.everyRemovalRefused)) return g_faults.removalError;
  return unlink(path.c_str()) == 0 ? 0 : errno;
}

bool Refused(int removal) { return removal != 0 && removal != ENOENT; }

// Cuts the file open for writing as `fd` to no bytes, giving its space back to the disk; false
// when the system refused (the file then stays as it was, which is all a caller could do anyway).
bool EmptyThrough(int fd) { return ftruncate(fd, 0) == 0; }

// Opens `path` (a name of the shape Create gives) when it is a stale scratch file: a regular file
// of this user's that no process holds locked. Answers the handle, which holds the lock until it
// is closed, with the file's status in `opened`; -1 for any other file. The name is checked to
// lead to the locked file after the lock is taken.
int OpenStale(const std::string& path, uid_t me, struct stat& opened) {
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != me) return -1;
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  // A live file is held locked by its owner; only a file nobody holds is stale.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &opened) == 0 && SameFile(opened, named) &&
      lstat(path.c_str(), &named) == 0 && SameFile(opened, named))
    return fd;
  close(fd);
  return -1;
}

// Cuts the stale file `path`, which the caller holds locked and whose status is `locked`, to no
// bytes: where its name cannot be removed, its data at least goes back to the disk.
void Empty(const std::string& path, const struct stat& locked) {
  const int fd = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  struct stat opened {};
  if (fstat(fd, &opened) == 0 && SameFile(opened, locked)) EmptyThrough(fd);
  close(fd);
}

}  // namespace

std::uint64_t GetTempDiskFreeSpace() {
  if (g_faults.freeSpace) return *g_faults.freeSpace;
  return FreeBytesAvailable(TempFolder()).value_or(0);
}

void DeleteStaleTempFiles() {
  const std::string folder = TempFolder();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const uid_t me = geteuid();
  while (const dirent* entry = readdir(dir)) {
    if (!IsScratchName(entry->d_name)) continue;
    const std::string path = folder + entry->d_name;
    struct stat opened {};
    const int fd = OpenStale(path, me, opened);
    if (fd < 0) continue;
    // The lock is kept until the name is gone. A folder that refuses to remove it (an
    // append-only folder) keeps the file, emptied; some file systems refuse only while the file
    // is open, so the name is tried once more once it is closed.
    const bool stays = Refused(RemoveName(path, false));
    if (stays) Empty(path, opened);
    close(fd);
    if (stays) RemoveName(path, false);
  }
  closedir(dir);
}

std::size_t CountEmptyStaleTempFiles() {
  const std::string folder = TempFolder();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return 0;
  const uid_t me = geteuid();
  std::size_t count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (!IsScratchName(entry->d_name)) continue;
    struct stat opened{};
    const int fd = OpenStale(folder + entry->d_name, me, opened);
    if (fd < 0) continue;
    if (opened.st_size == 0) ++count;
    close(fd);
  }
  closedir(dir);
  return count;
}

TempFile::TempFile() = default;

TempFile::~TempFile() { Discard(); }

bool TempFile::Discard() {
  Close();
  bool gone = true;
  if (!name_.empty() && Refused(RemoveName(name_, false))) {
    // The folder keeps the name: an append-only folder always, some network and FUSE file
    // systems while the file is open. The data goes back to the disk through the lock's handle
    // (the file was opened for writing); the name is tried once more once no handle holds it,
    // and else stays on an empty file.
    EmptyThrough(lockFd_);
    close(lockFd_);
    lockFd_ = -1;
    gone = !Refused(RemoveName(name_, false));
  }
  if (lockFd_ >= 0) close(lockFd_);
  lockFd_ = -1;
  name_.clear();
  return gone;
}

bool TempFile::Create(std::int64_t size, TempName naming) {
  Discard();
  const std::int64_t wanted = size;
  if (wanted < 0) {
    errno = EINVAL;
    return false;
  }
  DeleteStaleTempFiles();
  const std::string folder = TempFolder();

  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::uint64_t bits = 0;
    if (!RandomBits(bits)) return false;
    char leaf[64];
    std::snprintf(leaf, sizeof leaf, "%s%016llX%s", kPrefix, static_cast<unsigned long long>(bits), kSuffix);
    const std::string path = folder + leaf;

    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    // Between the creation and the lock another process's sweep may take the new, unlocked file
    // for a stale one. Either the lock fails (the sweep holds it and removes the file) or the
    // name no longer leads to this file: both mean a fresh name.
    struct stat opened{};
    struct stat named{};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &opened) != 0 || lstat(path.c_str(), &named) != 0 ||
        !SameFile(opened, named)) {
      close(fd);
      continue;
    }
    // The lock keeps every sweep away from the name, so the name removed here is this file's.
    // From now on only the handle holds the file: a process killed at any later moment leaves
    // nothing behind, and the system frees the space when the handle closes. A folder may let a
    // file be made but not removed (an append-only folder; some network and FUSE file systems
    // refuse to remove an open file): the file then keeps its name, held locked as a named file
    // is, and goes with the object (emptied, where the name cannot be removed then either); if a
    // kill leaves it, it is stale for a later sweep, which empties what it cannot remove. A name
    // already gone is as good as removed.
    bool keepName = naming == TempName::Kept;
    if (!keepName && Refused(RemoveName(path, true))) keepName = true;
    // A file that failed leaves nothing: where the folder keeps its name, not its space either.
    const auto fail = [&](int err) {
      if (keepName && Refused(RemoveName(path, false))) EmptyThrough(fd);
      close(fd);
      errno = err;
      return false;
    };

    if (wanted > 0) {
      const int err = Reserve(fd, wanted);
      if (err != 0) return fail(err);
    }
    if (keepName) {
      // A named file stays locked until the object is destroyed, also after Close.
      const int lockFd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (lockFd < 0) return fail(errno);
      lockFd_ = lockFd;
      name_ = path;
    }
    fd_ = fd;
    return true;
  }
  errno = EEXIST;
  return false;
}

bool TempFile::Write(const void* buffer, int count) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  if (count < 0 || (buffer == nullptr && count > 0)) {
    errno = EINVAL;
    return false;
  }
  const auto* bytes = static_cast<const char*>(buffer);
  std::size_t left = static_cast<std::size_t>(count);
  WriteSignalsAnswered held;
  while (left > 0) {
    const ssize_t n = write(fd_, bytes, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      held.Failed(errno);
      return false;
    }
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool TempFile::Read(void* buffer, int count) {
  if (fd_ < 0 || count < 0 || (buffer == nullptr && count > 0)) return false;
  auto* bytes = static_cast<char*>(buffer);
  std::size_t left = static_cast<std::size_t>(count);
  while (left > 0) {
    const ssize_t n = read(fd_, bytes, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;  // the file ended before count bytes
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::int64_t TempFile::Seek(std::int64_t distance, SeekOrigin origin) {
  if (fd_ < 0) return -1;
  int whence;
  switch (origin) {
    case SeekOrigin::Begin:
      whence = SEEK_SET;
      break;
    case SeekOrigin::Current:
      whence = SEEK_CUR;
      break;
    case SeekOrigin::End:
      whence = SEEK_END;
      break;
    default:
      return -1;
  }
  const off_t at = lseek(fd_, static_cast<off_t>(distance), whence);
  return at < 0 ? -1 : static_cast<std::int64_t>(at);
}

bool TempFile::Flush() {
  if (fd_ < 0) return false;
  return fdatasync(fd_) == 0;
}

void TempFile::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

std::wstring TempFile::GetWideName() const {
  if (name_.empty()) return {};
  return MultiByteToWide(name_, CP_UTF8).value_or(std::wstring());
}

}  // namespace utils

void testseams::SetTempDiskFaults(std::optional<std::uint64_t> freeSpace, int createError) {
  utils::g_faults.freeSpace = freeSpace;
  utils::g_faults.createError = createError;
}

void testseams::SetTempNameRemovalError(int error, bool everyRemoval) {
  utils::g_faults.removalError = error;
  utils::g_faults.everyRemovalRefused = everyRemoval;
}
