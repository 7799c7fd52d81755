#include "framework/ProgressState.h"

#include "platform/win32/CritSec.h"

namespace {
// The record and its lock come to life when the module is loaded (on first use at the latest)
// and the lock is deleted when it is unloaded.
struct GuardedProgress {
  ProgressState state;
  CRITICAL_SECTION lock;
  GuardedProgress() { InitializeCriticalSection(&lock); }
  ~GuardedProgress() { DeleteCriticalSection(&lock); }
};

GuardedProgress& Guarded() {
  static GuardedProgress guarded;
  return guarded;
}

[[maybe_unused]] const bool g_loaded = (Guarded(), true);
}  // namespace

void ProgressState::Set(int value, int total) {
  progress_ = value > progress_ ? value + 1 : value;
  total_ = total;
}

void ProgressState::ThrowCancel() {
  cancelRequested_ = false;
  throw CancelException("Cancel request");
}

LockedState<ProgressState> LockProgressState() {
  auto& g = Guarded();
  return LockedState<ProgressState>(&g.state, &g.lock);
}

void ReportProgress(int value, int total) {
  auto state = LockProgressState();
  state->Set(value, total);
  if (state->IsCancelRequested()) state->ThrowCancel();
}

void SetProgress(int value, int total) {
  auto state = LockProgressState();
  state->Set(value, total);
}

void CheckCancel() {
  auto state = LockProgressState();
  if (state->IsCancelRequested()) state->ThrowCancel();
}
