#include "framework/ProgressState.h"

#include <pthread.h>

#include "platform/win32/CritSec.h"

namespace {
// The record and its lock come to life when the module is loaded (on first use at the latest)
// and the lock is deleted when it is unloaded; so is the slot where each thread keeps its stop
// flag. The slot is a key of the threads library rather than a thread_local: a loaded module's
// thread_local is allocated on its first use on each thread, and the C library aborts when that
// allocation fails, where a key only reports it.
struct GuardedProgress {
  ProgressState state;
  CRITICAL_SECTION lock;
  pthread_key_t stopKey{};
  bool haveStopKey = false;
  GuardedProgress() {
    InitializeCriticalSection(&lock);
    haveStopKey = pthread_key_create(&stopKey, nullptr) == 0;
  }
  ~GuardedProgress() {
    if (haveStopKey) pthread_key_delete(stopKey);
    DeleteCriticalSection(&lock);
  }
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
  const auto& g = Guarded();
  if (g.haveStopKey) {
    if (auto* stop = static_cast<std::atomic<bool>*>(pthread_getspecific(g.stopKey))) stop->store(true);
  }
  throw CancelException("Cancel request");
}

CancelStopScope::CancelStopScope(std::atomic<bool>* stop) noexcept {
  const auto& g = Guarded();
  if (!g.haveStopKey) return;
  previous_ = pthread_getspecific(g.stopKey);
  named_ = pthread_setspecific(g.stopKey, stop) == 0;
}

CancelStopScope::~CancelStopScope() {
  if (named_) pthread_setspecific(Guarded().stopKey, previous_);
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
