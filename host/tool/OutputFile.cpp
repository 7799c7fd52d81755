#include "host/tool/OutputFile.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/tool/ToolCommand.h"

namespace {

ToolFailure CannotWrite(const std::string& path, int error) {
  return ToolFailure{"cannot write '" + path + "': " + std::strerror(error)};
}

std::filesystem::path FolderOf(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// Removes the temporary file unless it became the document.
struct TemporaryFile {
  std::string path;
  bool kept = false;
  ~TemporaryFile() {
    if (!kept) ::unlink(path.c_str());
  }
};

void WriteAll(int fd, const std::string& text, const std::string& path) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      ::close(fd);
      throw CannotWrite(path, error);
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0) {
    const int error = errno;
    ::close(fd);
    throw CannotWrite(path, error);
  }
  if (::close(fd) != 0) throw CannotWrite(path, errno);
}

}  // namespace

std::string OutputPath(const std::string& given, const std::string& project, const std::string& suffix) {
  if (!given.empty()) return given;
  return std::filesystem::path(project).stem().string() + suffix + ".xtl";
}

void RefuseTheProjectsOwnFiles(const std::string& path, const std::string& projectFile, const Project& project) {
  struct stat target{};
  // Nothing there yet (or nothing that can be looked at): no file of the user's to lose.
  if (::stat(path.c_str(), &target) != 0) return;
  const auto same = [&target](const std::string& other) {
    struct stat s{};
    return !other.empty() && ::stat(other.c_str(), &s) == 0 && s.st_dev == target.st_dev && s.st_ino == target.st_ino;
  };
  if (same(projectFile)) throw ToolFailure{"cannot write '" + path + "': it is the project file '" + projectFile + "'"};
  for (const MediaItem& m : project.media) {
    if (same(m.file)) throw ToolFailure{"cannot write '" + path + "': it is the project's media file '" + m.file + "'"};
    if (same(m.description))
      throw ToolFailure{"cannot write '" + path + "': it is the project's description file '" + m.description + "'"};
  }
}

void CheckOutputFolder(const std::string& path) {
  if (::access(FolderOf(path).c_str(), W_OK) != 0) throw CannotWrite(path, errno);
}

void WriteFileAtomically(const std::string& path, const std::string& text, const std::function<void()>& beforeCommit) {
  const std::filesystem::path target(path);
  std::string pattern = (FolderOf(path) / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) throw CannotWrite(path, errno);
  TemporaryFile temporary{pattern};
  WriteAll(fd, text, path);
  if (beforeCommit) beforeCommit();
  // mkstemp makes the file for its owner alone; the document's mode follows the user's umask, as
  // any new file's would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(pattern.c_str(), 0666 & ~mask);
  if (::rename(pattern.c_str(), path.c_str()) != 0) throw CannotWrite(path, errno);
  temporary.kept = true;
}
