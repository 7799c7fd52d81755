#include "platform/registry/RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/registry/RegistryFormat.h"
#include "platform/registry/registry.h"

namespace regstore {

namespace {

thread_local std::string t_lastError;

void SetError(std::string text) { t_lastError = std::move(text); }

// Reads the whole file. 1: read; 0: the file does not exist; -1: error (errno set).
int ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      errno = e;
      return -1;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return 1;
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void CopyTree(const Key& from, Key& to) {
  to.values = from.values;
  to.subkeys.clear();
  for (const auto& [name, sub] : from.subkeys) {
    auto copy = std::make_unique<Key>();
    CopyTree(*sub, *copy);
    to.subkeys.emplace(name, std::move(copy));
  }
}

// Holds the exclusive lock of the store: a separate lock file, since the store file itself is
// replaced by every change.
class FileLock {
 public:
  explicit FileLock(const std::string& storePath) {
    std::string lockPath = storePath + ".lock";
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      error_ = lockPath + ": cannot open the lock file: " + std::strerror(errno);
      return;
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      error_ = lockPath + ": cannot lock: " + std::strerror(errno);
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool Held() const { return fd_ >= 0; }
  const std::string& Error() const { return error_; }

 private:
  int fd_ = -1;
  std::string error_;
};

}  // namespace

struct RegistryStore::Batch {
  std::string path;
  std::unique_ptr<FileLock> fileLock;
  Tree work;
  bool dirty = false;
  int depth = 1;
};

RegistryStore::RegistryStore() = default;
RegistryStore::~RegistryStore() = default;

RegistryStore& RegistryStore::Instance() {
  static RegistryStore* store = new RegistryStore;  // never destroyed: used until the last module unloads
  return *store;
}

std::string RegistryStore::CurrentPath() {
  if (const char* p = std::getenv("VX_REGISTRY"); p && *p) return p;
  std::string base;
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = std::string(h) + "/.local/share";
  } else {
    base = ".";
  }
  return base + "/vexal/registry.txt";
}

std::string RegistryStore::LastErrorText() { return t_lastError; }

LONG RegistryStore::Load(const std::string& path) {
  std::string bytes;
  int r = ReadWholeFile(path, bytes);
  if (r < 0) {
    SetError(path + ": cannot read: " + std::strerror(errno));
    return ERROR_CANTREAD;
  }
  bool exists = r == 1;
  if (cacheValid_ && cachedPath_ == path && cachedExists_ == exists && cachedBytes_ == bytes) return ERROR_SUCCESS;
  cacheValid_ = false;
  Tree tree;
  if (exists) {
    std::string what;
    if (!RegistryFormat::Parse(bytes, tree, what)) {
      // "line N: ..." becomes "<file>:N: ..."
      std::string text = path + ":";
      text += what.starts_with("line ") ? what.substr(5) : what;
      SetError(text);
      return ERROR_BADDB;
    }
  }
  cache_ = std::move(tree);
  cachedPath_ = path;
  cachedBytes_ = std::move(bytes);
  cachedExists_ = exists;
  cacheValid_ = true;
  return ERROR_SUCCESS;
}

LONG RegistryStore::Read(const std::function<LONG(const Tree&)>& fn) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  t_lastError.clear();
  if (batch_) return fn(batch_->work);
  LONG r = Load(CurrentPath());
  if (r != ERROR_SUCCESS) return r;
  return fn(cache_);
}

LONG RegistryStore::Write(const std::function<LONG(Tree&, bool& changed)>& fn) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  t_lastError.clear();
  if (batch_) {
    bool changed = false;
    LONG r = fn(batch_->work, changed);
    if (r == ERROR_SUCCESS && changed) batch_->dirty = true;
    return r;
  }
  std::string path = CurrentPath();
  std::filesystem::path fsPath(path);
  std::error_code ec;
  if (fsPath.has_parent_path()) std::filesystem::create_directories(fsPath.parent_path(), ec);
  FileLock fileLock(path);
  if (!fileLock.Held()) {
    SetError(fileLock.Error());
    return ERROR_CANTWRITE;
  }
  LONG r = Load(path);  // re-read under the lock: another process may have changed the file
  if (r != ERROR_SUCCESS) return r;
  Tree work;
  for (int h = 0; h < kHiveCount; ++h) CopyTree(cache_.hives[h], work.hives[h]);
  bool changed = false;
  r = fn(work, changed);
  if (r != ERROR_SUCCESS || !changed) return r;
  return Commit(path, work);
}

LONG RegistryStore::BeginBatch() {
  lock_.lock();  // held until the matching EndBatch
  t_lastError.clear();
  if (batch_) {
    ++batch_->depth;
    return ERROR_SUCCESS;
  }
  auto batch = std::make_unique<Batch>();
  batch->path = CurrentPath();
  std::filesystem::path fsPath(batch->path);
  std::error_code ec;
  if (fsPath.has_parent_path()) std::filesystem::create_directories(fsPath.parent_path(), ec);
  batch->fileLock = std::make_unique<FileLock>(batch->path);
  LONG r = ERROR_SUCCESS;
  if (!batch->fileLock->Held()) {
    SetError(batch->fileLock->Error());
    r = ERROR_CANTWRITE;
  } else {
    r = Load(batch->path);
  }
  if (r != ERROR_SUCCESS) {
    lock_.unlock();
    return r;
  }
  for (int h = 0; h < kHiveCount; ++h) CopyTree(cache_.hives[h], batch->work.hives[h]);
  batch_ = std::move(batch);
  return ERROR_SUCCESS;
}

LONG RegistryStore::EndBatch() {
  // Called only after a successful BeginBatch on this thread: the lock is held.
  LONG r = ERROR_SUCCESS;
  if (--batch_->depth == 0) {
    std::unique_ptr<Batch> batch = std::move(batch_);
    if (batch->dirty) r = Commit(batch->path, batch->work);
  }
  lock_.unlock();
  return r;
}

LONG RegistryStore::Commit(const std::string& path, Tree& work) {
  std::string text = RegistryFormat::Serialize(work);
  std::string tmp = path + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) {
    SetError(path + ": cannot create a new store file: " + std::strerror(errno));
    return ERROR_CANTWRITE;
  }
  mode_t mode = 0644;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
  int err = errno;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    SetError(path + ": cannot write the store: " + std::strerror(err));
    return ERROR_CANTWRITE;
  }
  cache_ = std::move(work);
  cachedPath_ = path;
  cachedBytes_ = std::move(text);
  cachedExists_ = true;
  cacheValid_ = true;
  return ERROR_SUCCESS;
}

}  // namespace regstore
