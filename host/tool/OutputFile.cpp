#include "host/tool/OutputFile.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

#include "host/tool/HResultText.h"
#include "host/tool/ModuleLibrary.h"
#include "host/tool/RegisteredClasses.h"
#include "host/tool/StyleCalls.h"
#include "host/tool/ToolCommand.h"
#include "platform/registry/Registry.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"
#include "platform/win32/WriteSignals.h"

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
  struct stat stream{};  // kStream: the pipe or device looked at, which alone may be written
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
  return Target{Target::kStream, S_ISFIFO(st.st_mode), path, st};
}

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

// How long one wait lasts while a pipe has no reader or a pipe or device takes no more: short
// enough that the wait ends soon after a reader comes or room is made (or the user interrupts),
// long enough to cost nothing.
constexpr int kWaitMs = 50;

// Writes the whole text into a pipe or device opened without blocking; the error when a write
// fails (0: written). While it takes nothing, the room is waited for in short spans with
// `stopIfInterrupted` asked between them, so that neither a reader that stopped reading nor a
// device that never takes data holds the tool against an interrupt.
int WriteAllWaiting(int fd, const std::string& text, const std::function<void(bool begun)>& stopIfInterrupted) {
  size_t done = 0;
  bool saidReady = false;  // the last wait ended with room announced
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (stopIfInterrupted) stopIfInterrupted(done > 0);
      // A device that announces room it then does not take is waited for all the same: the next
      // wait is a plain pause, not a poll that would answer at once again.
      if (saidReady) {
        ::poll(nullptr, 0, kWaitMs);
        saidReady = false;
      } else {
        pollfd room{fd, POLLOUT, 0};
        saidReady = ::poll(&room, 1, kWaitMs) > 0;
      }
      continue;
    }
    return n < 0 ? errno : EIO;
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

// Gives the new file `fd` the mode of the regular file `file` it is to replace, as editors do: the
// document holds the paths of the user's media, and a narrower mode keeps them private. Its owner
// and group are kept where the system allows it (only root may give a file away, and a user may
// give it only a group of theirs); where the group cannot be kept, the group gets no more than
// others have, so that the document reaches nobody the replaced file did not. Nothing replaced: the
// mode follows the user's umask, as any new file's would (mkstemp makes the file for its owner
// alone). A failure here leaves the file narrower, never wider: it is not reported.
void TakeTheMode(int fd, const std::string& file) {
  struct stat old{};
  if (::lstat(file.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return;
  }
  mode_t mode = old.st_mode & 0777;
  struct stat made{};
  if (::fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid)) {
    // Where neither is allowed, the file stays the writer's, in the writer's group.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    if (::fstat(fd, &made) != 0 || made.st_gid != old.st_gid) mode = (mode & ~mode_t{070}) | ((mode & 07) << 3);
  }
  ::fchmod(fd, mode);
}

// The document as a new file in the folder of `file`, renamed over `file` once it is whole and
// on the disk. Messages name `path`, the name the user gave.
void ReplaceFile(const std::string& path, const std::string& file, const std::string& text,
                 const ProtectedFiles& protectedFiles, const std::function<void(bool)>& stopIfInterrupted,
                 utils::WriteSignalsAnswered& signals) {
  std::string pattern = (FolderOf(file) / ("." + fs::path(file).filename().string() + ".XXXXXX")).string();
  OwnedDescriptor fd(::mkstemp(pattern.data()));
  if (fd.Get() < 0) throw CannotWrite(path, errno);
  TemporaryFile temporary{pattern};
  if (const int error = WriteAll(fd.Get(), text)) {
    signals.Failed(error);
    throw CannotWrite(path, error);
  }
  TakeTheMode(fd.Get(), file);
  if (::fsync(fd.Get()) != 0) throw CannotWrite(path, errno);
  if (const int error = fd.Close()) throw CannotWrite(path, error);
  if (stopIfInterrupted) stopIfInterrupted(false);
  // What the rename lands on now, which may not be what was looked at before the work.
  protectedFiles.Refuse(path, file);
  if (::rename(pattern.c_str(), file.c_str()) != 0) throw CannotWrite(path, errno);
  temporary.kept = true;
}

// Whether `opened` is the pipe or device `looked` describes: the same file, of the same kind.
bool SameStream(const struct stat& opened, const struct stat& looked) {
  return SameFile(opened, looked) && (opened.st_mode & S_IFMT) == (looked.st_mode & S_IFMT);
}

ToolFailure TookTheName(const std::string& path, bool pipe) {
  return CannotWrite(path, pipe ? "another file took the pipe's name while the tool waited for its reader"
                                : "another file took the device's name while the tool opened it");
}

// Opens the pipe or device `path`, which was `looked` when looked at, for writing without making
// anything, and without blocking (the writes wait for room themselves). A pipe with no reader yet
// is tried again until one comes, after one line that says so: the tool waits, as a shell's
// redirection to a pipe does, but not in silence, and `stopIfInterrupted` may end the wait. Only
// the pipe or device looked at is taken: a file that took its name meanwhile is refused.
int OpenStream(const std::string& path, const struct stat& looked, bool pipe,
               const std::function<void(bool)>& stopIfInterrupted) {
  bool announced = false;
  for (;;) {
    if (stopIfInterrupted) stopIfInterrupted(false);
    // Without O_NONBLOCK the open of a pipe with no reader would block where nothing can end it.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      struct stat opened{};
      if (::fstat(fd, &opened) == 0 && SameStream(opened, looked)) return fd;
      ::close(fd);
      throw TookTheName(path, pipe);
    }
    if (errno == EINTR) continue;
    if (!(pipe && errno == ENXIO)) throw CannotWrite(path, errno);
    // Another file that took the name is refused at once, not waited for.
    struct stat now{};
    if (::stat(path.c_str(), &now) != 0) throw CannotWrite(path, errno);
    if (!SameStream(now, looked)) throw TookTheName(path, pipe);
    if (!announced) Warn("nothing reads the pipe '" + path + "' yet: waiting for a reader");
    announced = true;
    ::poll(nullptr, 0, kWaitMs);
  }
}

// The document written into the pipe or device itself. Nothing is synced: a pipe or a device has
// no file to keep (and syncing one may fail for that alone).
void WriteStream(const std::string& path, const struct stat& looked, bool pipe, const std::string& text,
                 const ProtectedFiles& protectedFiles, const std::function<void(bool)>& stopIfInterrupted,
                 utils::WriteSignalsAnswered& signals) {
  // Held (without opening the pipe or device itself) until the end, so that the file looked at
  // keeps its identity: a file made after it was removed cannot take its inode number.
  OwnedDescriptor held(::open(path.c_str(), O_PATH | O_CLOEXEC));
  struct stat now{};
  if (held.Get() < 0 || ::fstat(held.Get(), &now) != 0) throw CannotWrite(path, errno);
  if (!SameStream(now, looked)) throw TookTheName(path, pipe);
  OwnedDescriptor fd(OpenStream(path, looked, pipe, stopIfInterrupted));
  protectedFiles.RefuseOpened(path, looked);
  if (const int error = WriteAllWaiting(fd.Get(), text, stopIfInterrupted)) {
    signals.Failed(error);
    throw CannotWrite(path, error);
  }
  if (const int error = fd.Close()) throw CannotWrite(path, error);
}

// The document written through descriptor 1 as it was inherited (its offset, its append mode, its
// blocking), after what the tool's own stream holds. A descriptor that blocks is written only
// once it has room, at most a pipe's atomic size at a time, so that a reader that stops reading
// holds the tool no longer than `stopIfInterrupted` lets it. A regular file is synced, as a
// replaced one is; the descriptor is closed with the tool's standard output.
void WriteStandardOutput(const std::string& path, const std::string& text, const ProtectedFiles& protectedFiles,
                         const std::function<void(bool)>& stopIfInterrupted, utils::WriteSignalsAnswered& signals) {
  struct stat opened{};
  if (::fstat(STDOUT_FILENO, &opened) != 0) throw CannotWrite(path, errno);
  protectedFiles.RefuseOpened(path, opened);
  if (stopIfInterrupted) stopIfInterrupted(false);
  if (std::fflush(stdout) != 0) throw CannotWrite(path, errno);
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  const bool waits = !S_ISREG(opened.st_mode) && flags >= 0 && !(flags & O_NONBLOCK);
  int error = 0;
  if (!waits) {
    error = S_ISREG(opened.st_mode) ? WriteAll(STDOUT_FILENO, text)
                                    : WriteAllWaiting(STDOUT_FILENO, text, stopIfInterrupted);
  } else {
    for (size_t done = 0; done < text.size() && error == 0;) {
      pollfd room{STDOUT_FILENO, POLLOUT, 0};
      if (::poll(&room, 1, kWaitMs) <= 0) {
        if (stopIfInterrupted) stopIfInterrupted(done > 0);
        continue;
      }
      const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, std::min<size_t>(text.size() - done, PIPE_BUF));
      if (n > 0) done += static_cast<size_t>(n);
      else if (!(n < 0 && errno == EINTR)) error = n < 0 ? errno : EIO;
    }
  }
  if (error == 0 && S_ISREG(opened.st_mode) && ::fsync(STDOUT_FILENO) != 0) error = errno;
  if (error == 0) return;
  signals.Failed(error);
  if (error == EPIPE) throw ToolFailure{"", kExitRefused};
  throw CannotWrite(path, error);
}

// The name `path` leads to once its symbolic links are followed; `path` itself when they cannot be.
std::string FollowLinksIfAny(const std::string& path) {
  try {
    return FollowLinks(path);
  } catch (const ToolFailure&) {
    return path;
  }
}

// The forms a name is compared by: made absolute and lexically normal, and with the symbolic links
// resolved as far as the name exists. None for an empty name.
std::set<std::string> NameForms(const std::string& name) {
  std::set<std::string> forms;
  if (name.empty()) return forms;
  std::error_code ec;
  const fs::path absolute = fs::absolute(name, ec);
  if (!ec) forms.insert(absolute.lexically_normal().string());
  const fs::path real = fs::weakly_canonical(name, ec);
  if (!ec) forms.insert(real.string());
  return forms;
}

}  // namespace

std::string OutputPath(const std::string& given, const std::string& project, const std::string& suffix) {
  if (!given.empty()) return given;
  return fs::path(project).stem().string() + suffix + ".xtl";
}

ProtectedFiles::ProtectedFiles(const std::string& projectFile, const Project& project,
                               const std::string& drivenModule)
    : drivenModule_(drivenModule) {
  const auto add = [this](const std::string& file, std::string said) {
    if (file.empty()) return;
    const size_t index = files_.size();
    files_.push_back({file, std::move(said)});
    // The first file of a name speaks for it.
    for (const std::string& form : NameForms(file)) byName_.emplace(form, index);
  };
  add(projectFile, "it is the project file '" + projectFile + "'");
  for (const MediaItem& m : project.media) {
    add(m.file, "it is the project's media file '" + PrintableText(m.file) + "'");
    add(m.description, "it is the project's description file '" + PrintableText(m.description) + "'");
  }
  add(RegistryStorePath(), "it is the registry store");
  add(RegistryLockPath(), "it is the registry store's lock file");
  if (!drivenModule.empty()) modules_.push_back(drivenModule);
  for (const ClassKind* kind : {&kStyleClasses, &kTextClasses}) {
    std::vector<RegisteredClass> classes;
    if (const HRESULT hr = ListRegisteredClasses(kind->category, classes); FAILED(hr)) {
      const std::string detail = RegistryLastErrorText();
      throw ToolFailure{"cannot read the registry: " + HResultText(hr) + (detail.empty() ? "" : ": " + detail)};
    }
    for (const RegisteredClass& c : classes)
      if (!c.module.empty() && std::find(modules_.begin(), modules_.end(), c.module) == modules_.end())
        modules_.push_back(c.module);
  }
  for (const std::string& module : modules_)
    add(module, module == drivenModule_ ? "it is the style's module" : "it is the registered module '" + module + "'");
}

void ProtectedFiles::Refuse(const std::string& shown, const std::string& name) const {
  struct stat target{};
  const bool exists = ::stat(name.c_str(), &target) == 0;
  Check(shown, name, exists ? &target : nullptr);
}

void ProtectedFiles::RefuseOpened(const std::string& path, const struct stat& opened) const {
  Check(path, path, &opened);
}

void ProtectedFiles::Check(const std::string& shown, const std::string& name, const struct stat* target) const {
  // A folder is refused as a folder, wherever it is.
  if (target && S_ISDIR(target->st_mode)) return;
  const std::string end = FollowLinksIfAny(name);
  // The first of the files that the output is, by its identity or by one of its names.
  size_t first = files_.size();
  if (target) {
    for (size_t i = 0; i < files_.size(); ++i)
      if (Names(files_[i].file, *target)) {
        first = i;
        break;
      }
  }
  for (const std::string& spelling : {name, end})
    for (const std::string& form : NameForms(spelling))
      if (const auto found = byName_.find(form); found != byName_.end()) first = std::min(first, found->second);
  if (first < files_.size()) throw CannotWrite(shown, files_[first].said);

  // The folders the document really lands in, from its own up to the root: one of them being a
  // module's data folder puts the document inside it, whether a file is there yet or not.
  std::error_code ec;
  const fs::path landing = fs::weakly_canonical(FolderOf(end), ec);
  if (ec) return;
  for (const std::string& module : modules_) {
    const fs::path dataFolder = DataFolderOf(module);
    struct stat data{};
    if (::stat(dataFolder.c_str(), &data) != 0 || !S_ISDIR(data.st_mode)) continue;
    for (fs::path folder = landing; !folder.empty(); folder = folder.parent_path()) {
      struct stat s{};
      if (::stat(folder.c_str(), &s) == 0 && SameFile(s, data)) {
        if (module == drivenModule_)
          throw CannotWrite(shown, "it is a file of the style's data folder '" + dataFolder.string() + "'");
        throw CannotWrite(shown, "it is a file of the data folder '" + dataFolder.string() +
                                     "' of the registered module '" + module + "'");
      }
      if (folder == folder.parent_path()) break;
    }
  }
}

bool IsStandardOutput(const std::string& path) {
  struct stat named{};
  struct stat out{};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && SameFile(named, out);
}

void CheckOutputFolder(const std::string& path) {
  // The standard output is written through its descriptor, which must have been opened for it.
  if (IsStandardOutput(path)) {
    const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0) throw CannotWrite(path, errno);
    if ((flags & O_ACCMODE) == O_RDONLY) throw CannotWrite(path, EBADF);
    return;
  }
  const Target target = TargetOf(path);
  // A pipe or a device is written in place: the device itself must take writes; its folder (/dev)
  // takes no file of ours.
  const std::string where = target.kind == Target::kStream ? path : FolderOf(target.file).string();
  if (::access(where.c_str(), W_OK) != 0) throw CannotWrite(path, errno);
}

bool WriteOutput(const std::string& path, const std::string& text, const ProtectedFiles& protectedFiles,
                 const std::function<void(bool begun)>& stopIfInterrupted) {
  utils::WriteSignalsAnswered signals;
  if (IsStandardOutput(path)) {
    WriteStandardOutput(path, text, protectedFiles, stopIfInterrupted, signals);
    return true;
  }
  const Target target = TargetOf(path);
  if (target.kind == Target::kStream)
    WriteStream(path, target.stream, target.pipe, text, protectedFiles, stopIfInterrupted, signals);
  else
    ReplaceFile(path, target.file, text, protectedFiles, stopIfInterrupted, signals);
  return false;
}
