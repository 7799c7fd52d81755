// Writes that answer with an error where the system would end the process by a signal.
#pragma once

#include <signal.h>

namespace utils {

// While it lives, a write of the calling thread into a pipe whose reader has gone answers EPIPE
// (not SIGPIPE), and one past the process's file-size limit answers EFBIG (not SIGXFSZ): the
// failure can then be reported with its file's name instead of ending the process, whose
// signal dispositions are left as they are (the code may run in a host's process). The signals
// are held in the thread's mask; one that a failed write raised is taken back before the mask is
// restored, unless the thread held that signal already (then it stays the thread's to take).
class WriteSignalsAnswered {
 public:
  WriteSignalsAnswered();
  ~WriteSignalsAnswered();
  WriteSignalsAnswered(const WriteSignalsAnswered&) = delete;
  WriteSignalsAnswered& operator=(const WriteSignalsAnswered&) = delete;

  // A write (or a reservation) failed with `error`: the signal that comes with it, if any, is
  // pending now.
  void Failed(int error);

 private:
  sigset_t signals_{};
  sigset_t old_{};
  sigset_t raised_{};
  bool held_ = false;
};

}  // namespace utils
