// Ctrl-C for a long command: SIGINT, SIGTERM and SIGHUP (a closed terminal) are blocked in every
// thread and taken by one watcher thread, which asks the watched style to cancel. Nothing runs
// inside a signal handler, so the watcher may take locks and call the style.
//
// A signal the process was started with ignored (nohup, a background job of a shell without job
// control) stays ignored: it is not watched at all.
//
// When the watcher thread cannot be started, nothing could take a blocked signal, so the signals
// are not blocked: a small handler ends the process by the signal's own default action at once,
// as if the tool had never touched it. While the outcome is being settled (Settle) the handler
// only records the signal, which Interrupted() then reports.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <mutex>

#include "interfaces/vxstyle.h"

class InterruptWatcher {
 public:
  // Blocks the signals before any other thread is made (threads made later inherit the blocked
  // set), then starts the watcher; without one, installs the handler instead.
  InterruptWatcher();
  // Stops the watcher. The signals stay blocked (or held): the tool ends soon after, and an
  // interrupt that arrives once the outcome is settled (a movie committed, say) must not end the
  // process by the signal; one still pending at the exit is dropped.
  ~InterruptWatcher();
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // The style to cancel on an interrupt (null: none). Held without a reference: the caller clears
  // it before the style goes. A style given after an interrupt is cancelled at once.
  void Watch(IVXStyle* style);
  bool Interrupted() const;

  // From here on an interrupt no longer ends the process at once: it is only recorded, for the
  // caller's last look at Interrupted() before it commits its result. Without a watcher this
  // keeps a late signal from killing the process halfway through writing the result; with one
  // the signals are recorded already.
  void Settle();

  // Whether the watcher thread runs (false: the handler stands in for it).
  bool Watching() const { return started_; }

 private:
  static void* Run(void* self);

  sigset_t watched_{};  // the interrupt signals not ignored at the start
  sigset_t set_{};      // watched_ and SIGUSR1, which ends the watcher
  sigset_t oldMask_{};
  pthread_t thread_{};
  bool started_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> interrupted_{false};
  std::mutex mutex_;
  IVXStyle* style_ = nullptr;
};
