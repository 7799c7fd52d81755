#include "host/tool/InterruptWatcher.h"

#include <cerrno>
#include <functional>
#include <utility>

#include "testing/TestSeams.h"

namespace {

// The interrupts a user (or the system) sends to end a command.
constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP};

// What the handler that stands in for a missing watcher shares with the rest of the tool. Only
// lock-free atomics: the handler may run at any moment, on any thread.
std::atomic<int> g_caught{0};         // the last interrupt the handler saw; 0: none
std::atomic<bool> g_settling{false};  // record interrupts instead of ending the process
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// Async-signal-safe throughout: atomics, sigaction and raise only, and errno kept as it was.
extern "C" void OnInterruptWithoutWatcher(int sig) {
  const int savedErrno = errno;
  g_caught.store(sig);
  if (!g_settling.load()) {
    // The signal's own default action: the process ends as if the tool had never handled it
    // (the raised signal is delivered as soon as this handler returns and unblocks it).
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    raise(sig);
  }
  errno = savedErrno;
}

using Starter = std::function<int(pthread_t*, void* (*)(void*), void*)>;

std::mutex g_starterMutex;
Starter& StarterSeam() {
  static Starter starter;
  return starter;
}

int StartWatcher(pthread_t* thread, void* (*run)(void*), void* arg) {
  Starter starter;
  {
    std::lock_guard<std::mutex> lock(g_starterMutex);
    starter = StarterSeam();
  }
  return starter ? starter(thread, run, arg) : pthread_create(thread, nullptr, run, arg);
}

}  // namespace

// SIGUSR1, sent to the watcher alone, ends it.
InterruptWatcher::InterruptWatcher() {
  g_caught = 0;
  g_settling = false;
  sigemptyset(&watched_);
  for (int sig : kInterrupts) {
    struct sigaction now{};
    if (sigaction(sig, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) && now.sa_handler == SIG_IGN) continue;
    sigaddset(&watched_, sig);
  }
  set_ = watched_;
  sigaddset(&set_, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &set_, &oldMask_);
  started_ = StartWatcher(&thread_, &InterruptWatcher::Run, this) == 0;
  if (started_) return;
  // No thread would ever take a blocked signal: the handler first, then the signals unblocked, so
  // that one sent in between reaches the handler.
  struct sigaction handler{};
  handler.sa_handler = &OnInterruptWithoutWatcher;
  sigemptyset(&handler.sa_mask);
  handler.sa_flags = SA_RESTART;
  for (int sig : kInterrupts)
    if (sigismember(&watched_, sig) == 1) sigaction(sig, &handler, nullptr);
  pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
  pthread_sigmask(SIG_UNBLOCK, &watched_, nullptr);
}

InterruptWatcher::~InterruptWatcher() {
  stopping_ = true;
  if (started_) {
    pthread_kill(thread_, SIGUSR1);
    pthread_join(thread_, nullptr);
  } else {
    Settle();
  }
}

void InterruptWatcher::Watch(IVXStyle* style) {
  std::lock_guard<std::mutex> lock(mutex_);
  style_ = style;
  if (style_ && Interrupted()) style_->CancelConstruction();
}

bool InterruptWatcher::Interrupted() const { return interrupted_ || g_caught.load() != 0; }

void InterruptWatcher::Settle() {
  if (!started_) g_settling = true;
}

void* InterruptWatcher::Run(void* self) {
  auto* w = static_cast<InterruptWatcher*>(self);
  for (;;) {
    int sig = 0;
    if (sigwait(&w->set_, &sig) != 0) continue;
    if (sig == SIGUSR1) {
      if (w->stopping_) return nullptr;
      continue;
    }
    std::lock_guard<std::mutex> lock(w->mutex_);
    w->interrupted_ = true;
    if (w->style_) w->style_->CancelConstruction();
  }
}

void testseams::SetInterruptWatcherStarter(
    std::function<int(pthread_t* thread, void* (*run)(void*), void* arg)> starter) {
  std::lock_guard<std::mutex> lock(g_starterMutex);
  StarterSeam() = std::move(starter);
}
