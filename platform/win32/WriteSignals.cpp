/*
 * Blocks SIGPIPE and SIGXFSZ in the calling thread while the object lives, records through Failed
 * which of them a failed write raised, and on destruction takes those pending signals back before
 * restoring the earlier mask.
 */
#include "platform/win32/WriteSignals.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>
#include <initializer_list>

namespace utils {

WriteSignalsAnswered::WriteSignalsAnswered() {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGPIPE);
  sigaddset(&signals_, SIGXFSZ);
  sigemptyset(&raised_);
  // When blocking fails, held_ stays false and the destructor changes nothing.
  held_ = pthread_sigmask(SIG_BLOCK, &signals_, &old_) == 0;
}

WriteSignalsAnswered::~WriteSignalsAnswered() {
  if (!held_) return;
  // Saved so that the calls below leave the caller's errno unchanged.
  const int saved = errno;
  for (int sig : {SIGPIPE, SIGXFSZ}) {
    if (!sigismember(&raised_, sig) || sigismember(&old_, sig)) continue;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    // A zero timeout makes sigtimedwait take the pending signal without waiting; the loop retries
    // only when it was interrupted.
    const timespec now{};
    while (sigtimedwait(&one, nullptr, &now) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  errno = saved;
}

void WriteSignalsAnswered::Failed(int error) {
  if (error == EPIPE) sigaddset(&raised_, SIGPIPE);
  if (error == EFBIG) sigaddset(&raised_, SIGXFSZ);
}

}  // namespace utils
