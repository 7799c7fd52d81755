// The one small thread pool of the engine's parallel steps: a job over numbered chunks runs on the
// calling thread and the pool's helper threads at once, and returns when every chunk is done.
//
// A style lives in its host's process, so the pool is built so that it cannot hang or abort it:
// - a helper that cannot be started (a memory or thread limit; any exception from the start) is
//   left out: the pool works with the helpers it has, down to the calling thread alone, and a job
//   runs every chunk whatever the number of threads;
// - a chunk that throws ends the handing out of chunks; Run returns only once every thread has
//   left the job, then rethrows the first exception on the calling thread (std::bad_alloc,
//   CancelException, InsufficientDiskSpaceError, anything); a long chunk may poll Stopping();
// - a cancel heard in a chunk (framework/ProgressState.h) stops the handing out before it is
//   thrown, so the other threads end the chunk they are in however long the exception takes to
//   reach the pool; a job whose chunk catches that cancel ends with CancelException all the same;
// - only helpers actually started take part in a job or are waited for, and they are joined by a
//   member that the pool destroys before anything they use, also when its constructor is left by
//   an exception.
//
//   utils::ThreadPool pool("thumbnails", threads);
//   pool.Run(count, [&](int i) { Analyse(i); });
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace utils {

// The CPUs this process may run on (its affinity mask, as nproc counts them), at least 1. Unlike
// std::thread::hardware_concurrency() it leaves out the CPUs a `taskset` or a container's CPU set
// keeps the process off.
int UsableCpus();

// Starts one helper thread running `body`, or throws when it cannot (std::system_error, as
// std::thread does, or anything else). `step` names the pool, `helper` counts its helpers from 1.
using ThreadStarter = std::function<std::thread(const char* step, int helper, std::function<void()> body)>;

class ThreadPool {
 public:
  // A pool of `threads` threads in all, the calling thread included: up to threads - 1 helpers
  // are started. `step` names the work (a string literal) for the process's test seams.
  ThreadPool(const char* step, int threads);
  // The same with a starter of the caller's own instead of the process's.
  ThreadPool(const char* step, int threads, ThreadStarter starter);
  ~ThreadPool() = default;
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // The threads that take part in a job: the calling thread and the helpers that started.
  int Threads() const { return static_cast<int>(crew_.threads.size()) + 1; }

  // Calls job(chunk) for every chunk of [0, chunks), each once, chunks handed out in ascending
  // order to whichever thread is free, and returns when every thread has left the job. When a
  // call throws or hears a cancel, no further chunk is handed out and the first exception is
  // rethrown here after every thread has stopped. Called from one thread at a time, never from
  // inside a job.
  void Run(int chunks, const std::function<void(int)>& job);

  // True from the first exception of the running job (or a cancel heard in one of its chunks)
  // until the next Run: a long chunk may return early, as its result is no longer wanted.
  bool Stopping() const { return stopping_.load(std::memory_order_relaxed); }

 private:
  // The started helpers. Declared last, so it is destroyed first: it tells the helpers to leave
  // and joins them while the state they use still lives.
  struct Crew {
    explicit Crew(ThreadPool& pool) : pool(pool) {}
    ~Crew();
    ThreadPool& pool;
    std::vector<std::thread> threads;
  };

  void Start(int threads, const ThreadStarter& starter);
  void Work();
  void Loop();

  const char* step_;
  std::mutex m_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* job_ = nullptr;
  int chunks_ = 0;
  std::atomic<int> next_{0};
  std::atomic<bool> stopping_{false};
  std::exception_ptr error_;  // the first exception of the running job
  int busy_ = 0;              // helpers still in the running job
  std::uint64_t generation_ = 0;
  bool closing_ = false;
  std::function<void(const char*, int)> listener_;  // the tests' listener, when one was set
  Crew crew_{*this};
};

}  // namespace utils
