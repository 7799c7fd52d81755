#include "host/tool/InterruptWatcher.h"

// SIGUSR1, sent to the watcher alone, ends it.
InterruptWatcher::InterruptWatcher() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGINT);
  sigaddset(&set_, SIGTERM);
  sigaddset(&set_, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  started_ = pthread_create(&thread_, nullptr, &InterruptWatcher::Run, this) == 0;
}

InterruptWatcher::~InterruptWatcher() {
  stopping_ = true;
  if (started_) {
    pthread_kill(thread_, SIGUSR1);
    pthread_join(thread_, nullptr);
  }
}

void InterruptWatcher::Watch(IVXStyle* style) {
  std::lock_guard<std::mutex> lock(mutex_);
  style_ = style;
  if (style_ && interrupted_) style_->CancelConstruction();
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
