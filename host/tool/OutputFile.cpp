#include "host/tool/OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/tool/ModuleLibrary.h"
#include "host/tool/ToolCommand.h"
#include "platform/registry/Registry.h"

namespace {

namespace fs = std::filesystem;

ToolFailure CannotWrite(const std::string& path, const std::string& why) {
  return ToolFailure{"cannot write '" + path + "': " + why};
}

ToolFailure CannotWrite(const std::string& path, int error) { return CannotWrite(path, std::strerror(error)); }

fs::path FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `other` names the file `target` describes (an empty name names nothing).
bool Names(const std::string& other, const struct stat& target) {
  struct stat s{};
  return !other.empty() && ::stat(other.c_str(), &s) == 0 && SameFile(s, target);
}

// As many links as the kernel itself follows in one path before it answers ELOOP.
constexpr int kMostLinks = 40;

// The name `path` ends at once its symbolic links are followed: itself when it is no link. A
// link's text is read from the link's folder when it is relative. The end may name nothing yet
// (a link to nothing). Links among the folders on the way are left to the system: a file is
// replaced within its folder, whatever path reaches that folder.
std::string FollowLinks(const std::string& path) {
  std::string file = path;
  for (int hops = 0;; ++hops) {
    struct stat st{};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return file;
    if (hops == kMostLinks) throw CannotWrite(path, ELOOP);
    std::error_code ec;
    const fs::path to = fs::read_symlink(file, ec);
    if (ec) throw CannotWrite(path, ec.value());
    file = to.is_absolute() ? to.string() : (FolderOf(file) / to).string();
  }
}

// Where the document goes and how: a file replaced within its folder (a regular file or nothing
// yet), or a pipe or device written in place.
struct Target {
  enum Kind { kFile, kStream } kind = kFile;
  bool pipe = false;  // a stream that is a pipe (FIFO)
  std::string file;   // kFile: the name the links end at, which the new file takes
};

// What `path` names, its links followed; a folder and a socket are refused.
Target TargetOf(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) throw CannotWrite(path, errno);
    // Nothing there yet, or a link to nothing: the file is made where the links end.
    return Target{Target::kFile, false, FollowLinks(path)};
  }
  if (S_ISDIR(st.st_mode)) throw CannotWrite(path, EISDIR);
  // A socket is reached through its own calls, never opened as a file.
  if (S_ISSOCK(st.st_mode)) throw CannotWrite(path, "it is a socket, which cannot be opened as a file");
  if (S_ISREG(st.st_mode)) return Target{Target::kFile, false, FollowLinks(path)};
  // A pipe or a device, reached by the name as given: the system follows the links (including
  // those that name no file, as /dev/stdout may).
  return Target{Target::kStream, S_ISFIFO(st.st_mode), path};
}

// A descriptor closed once: Close reports a failure, the destructor (after a failure elsewhere)
// does not.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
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

// While alive, a write to a pipe whose reader has gone answers EPIPE in this thread instead of
// ending the process by SIGPIPE, so the failure is reported with the file's name. The signal such a
// write raises is taken back before the thread's mask is restored.
class BrokenPipeAnswered {
 public:
  BrokenPipeAnswered() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~BrokenPipeAnswered() {
    if (broken_ && !sigismember(&old_, SIGPIPE)) {
      const timespec now{};
      ::sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  BrokenPipeAnswered(const BrokenPipeAnswered&) = delete;
  BrokenPipeAnswered& operator=(const BrokenPipeAnswered&) = delete;
  void Broken() { broken_ = true; }

 private:
  sigset_t pipe_{};
  sigset_t old_{};
  bool broken_ = false;
};

// Writes the whole text; the error when a write fails (0: written). A write that takes nothing is
// a failure too (EIO), so that a device that never takes data cannot hold the tool.
int WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

// Removes the temporary file unless it became the document.
struct TemporaryFile {
  std::string path;
  bool kept = false;
  ~TemporaryFile() {
    if (!kept) ::unlink(path.c_str());
  }
};

// The document as a new file in the folder of `file`, renamed over `file` once it is whole and
// on the disk. Messages name `path`, the name the user gave.
void ReplaceFile(const std::string& path, const std::string& file, const std::string& text,
                 const std::function<void()>& beforeCommit) {
  std::string pattern = (FolderOf(file) / ("." + fs::path(file).filename().string() + ".XXXXXX")).string();
  Descriptor fd(::mkstemp(pattern.data()));
  if (fd.Get() < 0) throw CannotWrite(path, errno);
  TemporaryFile temporary{pattern};
  if (const int error = WriteAll(fd.Get(), text)) throw CannotWrite(path, error);
  if (::fsync(fd.Get()) != 0) throw CannotWrite(path, errno);
  if (const int error = fd.Close()) throw CannotWrite(path, error);
  if (beforeCommit) beforeCommit();
  // mkstemp makes the file for its owner alone; the document's mode follows the user's umask, as
  // any new file's would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(pattern.c_str(), 0666 & ~mask);
  if (::rename(pattern.c_str(), file.c_str()) != 0) throw CannotWrite(path, errno);
  temporary.kept = true;
}

// How often a pipe with no reader is tried again: often enough that the wait ends soon after a
// reader comes (or the user interrupts), seldom enough to cost nothing.
constexpr int kPipeRetryMs = 50;

// Opens the pipe or device `path` for writing, without making anything. A pipe with no reader yet
// is tried again until one comes, after one line that says so: the tool waits, as a shell's
// redirection to a pipe does, but not in silence, and `beforeCommit` may end the wait.
int OpenStream(const std::string& path, bool pipe, const std::function<void()>& beforeCommit) {
  bool announced = false;
  for (;;) {
    if (beforeCommit) beforeCommit();
    // Without O_NONBLOCK the open of a pipe with no reader would block where nothing can end it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      // The writes wait for a slow reader or device as any writer's do.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        throw CannotWrite(path, error);
      }
      return fd;
    }
    if (errno == EINTR) continue;
    if (!(pipe && errno == ENXIO)) throw CannotWrite(path, errno);
    if (!announced) Warn("nothing reads the pipe '" + path + "' yet: waiting for a reader");
    announced = true;
    ::poll(nullptr, 0, kPipeRetryMs);
  }
}

// The document written into the pipe or device itself. Nothing is synced: a pipe or a device has
// no file to keep (and syncing one may fail for that alone).
void WriteStream(const std::string& path, bool pipe, const std::string& text,
                 const std::function<void()>& beforeCommit) {
  Descriptor fd(OpenStream(path, pipe, beforeCommit));
  BrokenPipeAnswered answered;
  if (const int error = WriteAll(fd.Get(), text)) {
    if (error == EPIPE) answered.Broken();
    throw CannotWrite(path, error);
  }
  if (const int error = fd.Close()) throw CannotWrite(path, error);
}

}  // namespace

std::string OutputPath(const std::string& given, const std::string& project, const std::string& suffix) {
  if (!given.empty()) return given;
  return fs::path(project).stem().string() + suffix + ".xtl";
}

void RefuseTheProjectsOwnFiles(const std::string& path, const std::string& projectFile, const Project& project) {
  struct stat target{};
  // Nothing there yet (or nothing that can be looked at): no file of the user's to lose.
  if (::stat(path.c_str(), &target) != 0) return;
  const auto same = [&target](const std::string& other) { return Names(other, target); };
  if (same(projectFile)) throw ToolFailure{"cannot write '" + path + "': it is the project file '" + projectFile + "'"};
  for (const MediaItem& m : project.media) {
    if (same(m.file)) throw ToolFailure{"cannot write '" + path + "': it is the project's media file '" + m.file + "'"};
    if (same(m.description))
      throw ToolFailure{"cannot write '" + path + "': it is the project's description file '" + m.description + "'"};
  }
}

void RefuseTheToolsOwnFiles(const std::string& path, const std::string& modulePath) {
  struct stat target{};
  const bool exists = ::stat(path.c_str(), &target) == 0;
  // A folder is refused as a folder, wherever it is.
  if (exists && S_ISDIR(target.st_mode)) return;
  const auto same = [&target](const std::string& other) { return Names(other, target); };
  if (exists && same(RegistryStorePath())) throw CannotWrite(path, "it is the registry store");
  if (exists && same(modulePath)) throw CannotWrite(path, "it is the style's module");

  if (modulePath.empty()) return;
  const fs::path dataFolder = DataFolderOf(modulePath);
  struct stat data{};
  if (::stat(dataFolder.c_str(), &data) != 0 || !S_ISDIR(data.st_mode)) return;
  // The folders the document really lands in, from its own up to the root: one of them being the
  // data folder puts the document inside it, whether a file is there yet or not.
  std::error_code ec;
  const fs::path landing = fs::weakly_canonical(FolderOf(FollowLinks(path)), ec);
  if (ec) return;
  for (fs::path folder = landing; !folder.empty(); folder = folder.parent_path()) {
    struct stat s{};
    if (::stat(folder.c_str(), &s) == 0 && SameFile(s, data))
      throw CannotWrite(path, "it is a file of the style's data folder '" + dataFolder.string() + "'");
    if (folder == folder.parent_path()) break;
  }
}

void CheckOutputFolder(const std::string& path) {
  const Target target = TargetOf(path);
  // A pipe or a device is written in place: the device itself must take writes; its folder (/dev)
  // takes no file of ours.
  const std::string where = target.kind == Target::kStream ? path : FolderOf(target.file).string();
  if (::access(where.c_str(), W_OK) != 0) throw CannotWrite(path, errno);
}

void WriteOutput(const std::string& path, const std::string& text, const std::function<void()>& beforeCommit) {
  const Target target = TargetOf(path);
  if (target.kind == Target::kStream) WriteStream(path, target.pipe, text, beforeCommit);
  else ReplaceFile(path, target.file, text, beforeCommit);
}
