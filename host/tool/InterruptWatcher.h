// Ctrl-C for a long command: SIGINT and SIGTERM are blocked in every thread and taken by one
// watcher thread, which asks the watched style to cancel. Nothing runs inside a signal handler, so
// the watcher may take locks and call the style.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <mutex>

#include "interfaces/vxstyle.h"

class InterruptWatcher {
 public:
  // Blocks the signals before any other thread is made (threads made later inherit the blocked
  // set), then starts the watcher.
  InterruptWatcher();
  // Stops the watcher. The signals stay blocked: the tool ends soon after, and an interrupt that
  // arrives once the outcome is settled (a movie committed, say) must not end the process by the
  // signal; one still pending at the exit is dropped.
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // The style to cancel on an interrupt (null: none). Held without a reference: the caller clears
  // it before the style goes. A style given after an interrupt is cancelled at once.
  void Watch(IVXStyle* style);
  bool Interrupted() const { return interrupted_; }

 private:
  static void* Run(void* self);

  sigset_t set_{};
  pthread_t thread_{};
  bool started_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> interrupted_{false};
  std::mutex mutex_;
  IVXStyle* style_ = nullptr;
};
