// The progress of the running construction and the host's request to cancel it: one record for
// the whole process, guarded by one critical section. The construction reports progress and looks
// for a cancel request on the host's calling thread; the progress timer reads the record on its
// own thread; a cancel request may come from any host thread.
#pragma once

#include <atomic>

#include "framework/CancelException.h"
#include "framework/LockedState.h"

class ProgressState {
 public:
  // A rising value is stored as value + 1, so the host sees movement even when the next report
  // repeats the value; a value at or below the stored one is stored as it is. Lock held.
  void Set(int value, int total);
  bool IsCancelRequested() const { return cancelRequested_; }
  // Asks the running (or the next) construction to stop at its next report or check.
  void RequestCancel() { cancelRequested_ = true; }
  // Clears the request, raises the calling thread's stop flag (CancelStopScope), then throws
  // CancelException("Cancel request"). Lock held.
  [[noreturn]] void ThrowCancel();

  int Progress() const { return progress_; }
  int Total() const { return total_; }

 private:
  int progress_ = 0;
  int total_ = 100;
  bool cancelRequested_ = false;
};

// The process's record, locked for the life of the returned guard. Never call the host while
// holding it.
LockedState<ProgressState> LockProgressState();

// Stores the progress, then throws CancelException when a cancel is pending.
void ReportProgress(int value, int total);
// Stores the progress only; never throws.
void SetProgress(int value, int total);
// Throws CancelException when a cancel is pending; stores nothing.
void CheckCancel();

// While it lives, a cancellation thrown on the calling thread first raises `stop`, under the lock
// and before the throw: the threads that share the flag stop at their next look at it, not only
// once the exception has unwound to whoever would stop them. A parallel step names its stop flag
// so on each of its threads. Scopes nest (the inner flag is the one raised); a null flag names
// none. When the thread's flag cannot be kept (no slot left) the scope names none.
class CancelStopScope {
 public:
  explicit CancelStopScope(std::atomic<bool>* stop) noexcept;
  ~CancelStopScope();
  CancelStopScope(const CancelStopScope&) = delete;
  CancelStopScope& operator=(const CancelStopScope&) = delete;

 private:
  void* previous_ = nullptr;
  bool named_ = false;
};
