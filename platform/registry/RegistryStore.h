// The registry's file: where it lies, reading it with a cache, and changing it under a file lock
// by writing a new file and renaming it over the old one.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/com/Types.h"
#include "platform/registry/RegistryTree.h"

struct stat;

namespace regstore {

class RegistryStore {
 public:
  static RegistryStore& Instance();

  // The file the store uses now: $VX_REGISTRY, else "vexal/registry.txt" under $XDG_DATA_HOME,
  // else under ~/.local/share.
  static std::string CurrentPath();

  // The largest store file read; a larger one is refused (ERROR_CANTREAD) rather than read whole.
  static constexpr std::int64_t kMaxFileBytes = std::int64_t{64} << 20;

  // Runs `fn` on the current contents. Answers ERROR_SUCCESS or the store's failure
  // (ERROR_BADDB, ERROR_CANTREAD), else fn's answer.
  LONG Read(const std::function<LONG(const Tree&)>& fn);
  // Runs `fn` on the contents re-read under the exclusive file lock; when fn answers
  // ERROR_SUCCESS and sets `changed`, the new contents replace the file. A file that cannot be
  // parsed is left exactly as it is (ERROR_BADDB).
  LONG Write(const std::function<LONG(Tree&, bool& changed)>& fn);

  // A batch holds the file lock from its beginning to its end; every change made meanwhile (on
  // the batch's thread: other threads wait) goes into one new file written at the end. Batches
  // nest; the outermost end writes.
  LONG BeginBatch();
  LONG EndBatch();
  // Ends the innermost batch level without its changes: the contents return to what they were
  // when that level began (nothing is written for an outermost batch).
  void AbandonBatch();
  // A batch that only reads: the calls of this thread until the matching EndBatch see one state
  // of the store, read once. It takes no file lock and creates nothing (no folder, no lock file,
  // no store): every change replaces the whole file by a rename, so one read of the file is one
  // whole state, and a store that does not exist is an empty one. A change made meanwhile is
  // refused (ERROR_CANTWRITE); other threads wait as for a batch. Inside a batch it is one more
  // level of that batch.
  LONG BeginSnapshot();

  // Counts changes of the contents that Read hands out: equal numbers mean the same tree, with
  // the same keys at the same addresses. For callers that keep a position across calls (the
  // subkey enumeration); meaningful only inside a Read.
  std::uint64_t Version() const { return version_; }

  // The calling thread's last store failure text, empty after a call without one.
  static std::string LastErrorText();

 private:
  struct Batch;

  RegistryStore();
  ~RegistryStore();
  // The identity of a file's current contents as far as stat tells it.
  struct Stamp {
    std::uint64_t device = 0, inode = 0;
    std::int64_t size = 0, mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
    bool operator==(const Stamp&) const = default;
  };
  static Stamp StampOf(const struct ::stat& st);

  // Loads the file's current contents into cache_. The file is read again only when its stamp
  // changed or was too recent to be trusted, and parsed again only when its bytes changed.
  LONG Load(const std::string& path);
  // Replaces the file by `tree` (the file lock is held).
  LONG Commit(const std::string& path, Tree& tree);

  std::recursive_mutex lock_;
  std::unique_ptr<Batch> batch_;
  std::string cachedPath_;
  std::string cachedBytes_;
  Stamp cachedStamp_;
  bool cachedStampTrusted_ = false;
  bool cachedExists_ = false;
  bool cacheValid_ = false;
  Tree cache_;
  std::uint64_t version_ = 0;
};

}  // namespace regstore
