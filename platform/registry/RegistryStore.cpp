#include "platform/registry/RegistryStore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFormat.h"
#include "platform/win32/ThreadOwned.h"
#include "platform/win32/WriteSignals.h"

namespace regstore {

namespace {

// The calling thread's last error text.
ThreadOwned<std::string>& LastError() {
  static ThreadOwned<std::string> texts;
  return texts;
}

void SetError(std::string text) { LastError().Get() = std::move(text); }

void ClearError() {
  if (std::string* text = LastError().Find()) text->clear();
}

// A stamp taken less than this long after the file's last change may miss a later change made
// within the same tick of the file system's clock (coarse on many systems, 2 s on some): such a
// file is compared byte for byte on the next call instead.
constexpr std::int64_t kTrustAfterNsec = std::int64_t{2} * 1000 * 1000 * 1000;

// The name of a store's temporary files: the store's own name, then ".new-" and six characters.
constexpr std::string_view kTempInfix = ".new-";

std::string NotRegularText(const std::string& path) {
  return path + ": not a regular file (VX_REGISTRY must name a registry store file)";
}

std::string TooLargeText(const std::string& path) {
  return path + ": larger than a registry store may be (" +
         std::to_string(RegistryStore::kMaxFileBytes >> 20) + " MiB)";
}

// Refuses a store path that names something other than a regular file (a device, a pipe, a
// folder): reading one could block or never end, and replacing one is not ours to do.
// ERROR_SUCCESS for a regular file or none at all.
LONG CheckStorePath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return ERROR_SUCCESS;
    SetError(path + ": cannot read: " + std::strerror(errno));
    return ERROR_CANTREAD;
  }
  if (!S_ISREG(st.st_mode)) {
    SetError(NotRegularText(path));
    return ERROR_CANTREAD;
  }
  return ERROR_SUCCESS;
}

// Reads the whole file, up to RegistryStore::kMaxFileBytes. 1: read; 0: the file does not exist;
// -1: error (the text set). The file is opened without blocking and must be a regular file.
int ReadWholeFile(const std::string& path, std::string& out, struct stat& st) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return 0;
    SetError(path + ": cannot read: " + std::strerror(errno));
    return -1;
  }
  auto fail = [&](std::string text) {
    ::close(fd);
    SetError(std::move(text));
    return -1;
  };
  if (::fstat(fd, &st) != 0) return fail(path + ": cannot read: " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(NotRegularText(path));
  if (st.st_size > RegistryStore::kMaxFileBytes) return fail(TooLargeText(path));
  out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(path + ": cannot read: " + std::strerror(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > static_cast<std::size_t>(RegistryStore::kMaxFileBytes)) return fail(TooLargeText(path));
  }
  ::close(fd);
  return 1;
}

// A change asked for while a snapshot holds the store: the snapshot holds no lock, so a change
// could not be made safely, and the snapshot's readers would not see it anyway.
LONG RefuseChangeInSnapshot(const std::string& path) {
  SetError(path + ": the store is being read as one state: no change can be made until that read ends");
  return ERROR_CANTWRITE;
}

std::int64_t NowNsec() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Removes the temporary files that commits of this store left behind when their process died:
// files named like ours that no process holds locked (a commit locks its file while it lives).
// Called with the store's file lock held, so no commit of a live process is under way anyway.
void RemoveStaleTempFiles(const std::string& path) {
  std::filesystem::path p(path);
  std::string prefix = p.filename().string() + std::string(kTempInfix);
  std::filesystem::path folder = p.has_parent_path() ? p.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  std::vector<std::filesystem::path> stale;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() != prefix.size() + 6 || !name.starts_with(prefix)) continue;
    int fd = ::open(it->path().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      stale.push_back(it->path());
    ::close(fd);
  }
  for (const auto& f : stale) ::unlink(f.c_str());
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
  bool readOnly = false;  // begun by BeginSnapshot: no lock held, no change allowed
  int depth = 1;
  // For each nested level: the contents and dirty flag as that level began, for AbandonBatch
  // (null for a snapshot's level, which changes nothing).
  struct Saved {
    Tree work;
    bool dirty = false;
  };
  std::vector<std::unique_ptr<Saved>> saved;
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

std::string RegistryStore::LastErrorText() {
  const std::string* text = LastError().Find();
  return text ? *text : std::string();
}

RegistryStore::Stamp RegistryStore::StampOf(const struct ::stat& st) {
  return Stamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), st.st_size,
               st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

LONG RegistryStore::Load(const std::string& path) {
  const bool samePath = cacheValid_ && cachedPath_ == path;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT && samePath && !cachedExists_) return ERROR_SUCCESS;
  } else if (samePath && cachedExists_ && cachedStampTrusted_ && S_ISREG(st.st_mode) &&
             StampOf(st) == cachedStamp_) {
    return ERROR_SUCCESS;  // unchanged since it was read
  }
  std::string bytes;
  int r = ReadWholeFile(path, bytes, st);
  if (r < 0) return ERROR_CANTREAD;
  bool exists = r == 1;
  Stamp stamp;
  bool trusted = false;
  if (exists) {
    stamp = StampOf(st);
    std::int64_t changed = std::max(stamp.mtimeSec * 1000000000 + stamp.mtimeNsec,
                                    stamp.ctimeSec * 1000000000 + stamp.ctimeNsec);
    trusted = NowNsec() - changed > kTrustAfterNsec;
  }
  if (samePath && cachedExists_ == exists && cachedBytes_ == bytes) {
    cachedStamp_ = stamp;
    cachedStampTrusted_ = trusted;
    return ERROR_SUCCESS;
  }
  cacheValid_ = false;
  Tree tree;
  // A file of no bytes at all (made by touch or mktemp to name a fresh store) is an empty store.
  if (exists && !bytes.empty()) {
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
  ++version_;
  cachedPath_ = path;
  cachedBytes_ = std::move(bytes);
  cachedStamp_ = stamp;
  cachedStampTrusted_ = trusted;
  cachedExists_ = exists;
  cacheValid_ = true;
  return ERROR_SUCCESS;
}

LONG RegistryStore::Read(const std::function<LONG(const Tree&)>& fn) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  ClearError();
  if (batch_) return fn(batch_->work);
  LONG r = Load(CurrentPath());
  if (r != ERROR_SUCCESS) return r;
  return fn(cache_);
}

LONG RegistryStore::Write(const std::function<LONG(Tree&, bool& changed)>& fn) {
  std::lock_guard<std::recursive_mutex> g(lock_);
  ClearError();
  if (batch_) {
    if (batch_->readOnly) return RefuseChangeInSnapshot(batch_->path);
    bool changed = false;
    LONG r = fn(batch_->work, changed);
    ++version_;  // fn may have changed the tree even when it failed
    if (r == ERROR_SUCCESS && changed) batch_->dirty = true;
    return r;
  }
  std::string path = CurrentPath();
  if (LONG r = CheckStorePath(path); r != ERROR_SUCCESS) return r;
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
  ClearError();
  if (batch_) {
    if (batch_->readOnly) {
      LONG r = RefuseChangeInSnapshot(batch_->path);
      lock_.unlock();
      return r;
    }
    auto saved = std::make_unique<Batch::Saved>();
    for (int h = 0; h < kHiveCount; ++h) CopyTree(batch_->work.hives[h], saved->work.hives[h]);
    saved->dirty = batch_->dirty;
    batch_->saved.push_back(std::move(saved));
    ++batch_->depth;
    return ERROR_SUCCESS;
  }
  auto batch = std::make_unique<Batch>();
  batch->path = CurrentPath();
  if (LONG r = CheckStorePath(batch->path); r != ERROR_SUCCESS) {
    lock_.unlock();
    return r;
  }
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
  ++version_;
  return ERROR_SUCCESS;
}

LONG RegistryStore::BeginSnapshot() {
  lock_.lock();  // held until the matching EndBatch
  ClearError();
  if (batch_) {
    // A level of the enclosing batch that changes nothing: nothing to restore.
    batch_->saved.push_back(nullptr);
    ++batch_->depth;
    return ERROR_SUCCESS;
  }
  auto batch = std::make_unique<Batch>();
  batch->path = CurrentPath();
  batch->readOnly = true;
  if (LONG r = Load(batch->path); r != ERROR_SUCCESS) {
    lock_.unlock();
    return r;
  }
  for (int h = 0; h < kHiveCount; ++h) CopyTree(cache_.hives[h], batch->work.hives[h]);
  batch_ = std::move(batch);
  ++version_;
  return ERROR_SUCCESS;
}

LONG RegistryStore::EndBatch() {
  // Called only after a successful BeginBatch on this thread: the lock is held.
  LONG r = ERROR_SUCCESS;
  if (--batch_->depth == 0) {
    std::unique_ptr<Batch> batch = std::move(batch_);
    ++version_;
    if (batch->dirty) r = Commit(batch->path, batch->work);
  } else {
    batch_->saved.pop_back();
  }
  lock_.unlock();
  return r;
}

void RegistryStore::AbandonBatch() {
  // Called only after a successful BeginBatch on this thread: the lock is held.
  if (--batch_->depth == 0) {
    batch_.reset();
  } else {
    std::unique_ptr<Batch::Saved> saved = std::move(batch_->saved.back());
    batch_->saved.pop_back();
    if (saved) {
      batch_->work = std::move(saved->work);
      batch_->dirty = saved->dirty;
    }
  }
  ++version_;
  lock_.unlock();
}

LONG RegistryStore::Commit(const std::string& path, Tree& work) {
  std::string text = RegistryFormat::Serialize(work);
  RemoveStaleTempFiles(path);
  std::string tmp = path + std::string(kTempInfix) + "XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    SetError(path + ": cannot create a new store file: " + std::strerror(errno));
    return ERROR_CANTWRITE;
  }
  // Held until the file is closed: tells RemoveStaleTempFiles that this one is in use.
  ::flock(fd, LOCK_EX | LOCK_NB);
  mode_t mode = 0644;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  bool ok;
  int err;
  {
    // A write past the process's file-size limit fails with EFBIG instead of ending the process
    // (the store is written from a host's process too): the new file is then removed and the
    // store left as it was.
    utils::WriteSignalsAnswered held;
    ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    err = errno;
    if (!ok) held.Failed(err);
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    SetError("cannot write the registry store '" + path + "': " + std::strerror(err));
    return ERROR_CANTWRITE;
  }
  cache_ = std::move(work);
  ++version_;
  cachedPath_ = path;
  cachedBytes_ = std::move(text);
  cachedStampTrusted_ = false;  // just written: the next call compares the bytes
  cachedExists_ = true;
  cacheValid_ = true;
  return ERROR_SUCCESS;
}

}  // namespace regstore
