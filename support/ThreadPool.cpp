#include "support/ThreadPool.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>

#include "framework/ProgressState.h"
#include "testing/TestSeams.h"

namespace utils {
namespace {

// What tests bend (testing/TestSeams.h). A pool takes its copies when it is made, so a seam is
// set or cleared while no pool of the engine exists.
struct Seams {
  std::mutex m;
  ThreadStarter starter;
  std::function<void(const char*, int)> listener;
  int cpus = 0;
};
Seams& GetSeams() {
  static Seams seams;
  return seams;
}

std::thread StartThread(const char*, int, std::function<void()> body) { return std::thread(std::move(body)); }

// The affinity mask of the calling thread, in a set large enough for the machine's CPUs.
int AffinityCpus() {
  for (int cpus = 1024; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) return 0;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const int got = sched_getaffinity(0, size, set) == 0 ? CPU_COUNT_S(size, set) : -1;
    CPU_FREE(set);
    if (got >= 0) return got;
    if (errno != EINVAL) return 0;  // EINVAL: the kernel's mask is larger than the set
  }
  return 0;
}

}  // namespace

int UsableCpus() {
  {
    Seams& seams = GetSeams();
    std::lock_guard<std::mutex> g(seams.m);
    if (seams.cpus > 0) return seams.cpus;
  }
  const int cpus = AffinityCpus();
  if (cpus > 0) return cpus;
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

ThreadPool::ThreadPool(const char* step, int threads) : step_(step) {
  ThreadStarter starter;
  {
    Seams& seams = GetSeams();
    std::lock_guard<std::mutex> g(seams.m);
    starter = seams.starter;
    listener_ = seams.listener;
  }
  Start(threads, starter ? starter : ThreadStarter(StartThread));
}

ThreadPool::ThreadPool(const char* step, int threads, ThreadStarter starter) : step_(step) {
  {
    Seams& seams = GetSeams();
    std::lock_guard<std::mutex> g(seams.m);
    listener_ = seams.listener;
  }
  Start(threads, starter ? starter : ThreadStarter(StartThread));
}

void ThreadPool::Start(int threads, const ThreadStarter& starter) {
  const int helpers = std::max(threads, 1) - 1;
  // Reserved first, so that keeping a started thread cannot fail.
  crew_.threads.reserve(static_cast<std::size_t>(helpers));
  for (int h = 1; h <= helpers; ++h) {
    std::thread helper;
    try {
      helper = starter(step_, h, [this] { Loop(); });
    } catch (...) {
      return;  // the system refused: work with the helpers started so far
    }
    if (!helper.joinable()) return;
    crew_.threads.push_back(std::move(helper));
  }
}

ThreadPool::Crew::~Crew() {
  {
    std::lock_guard<std::mutex> g(pool.m_);
    pool.closing_ = true;
  }
  pool.wake_.notify_all();
  for (std::thread& t : threads) t.join();
}

void ThreadPool::Run(int chunks, const std::function<void(int)>& job) {
  if (chunks <= 0) return;
  const int helpers = static_cast<int>(crew_.threads.size());
  // A single chunk is the calling thread's alone. Decided here, not by reading busy_ again once
  // the lock is released: a woken helper may already be counting it down.
  const bool wakeHelpers = chunks > 1 && helpers > 0;
  {
    std::lock_guard<std::mutex> g(m_);
    job_ = &job;
    chunks_ = chunks;
    next_.store(0);
    stopping_.store(false);
    error_ = nullptr;
    busy_ = wakeHelpers ? helpers : 0;
    if (wakeHelpers) ++generation_;
  }
  if (wakeHelpers) wake_.notify_all();
  Work();
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> g(m_);
    done_.wait(g, [this] { return busy_ == 0; });
    job_ = nullptr;
    error = std::exchange(error_, nullptr);
  }
  if (error) std::rethrow_exception(error);
  // Stopped by a cancel that the chunk hearing it then caught: the request is used up and chunks
  // may be left undone, so the job ends as a cancelled one.
  if (stopping_.load()) throw CancelException("Cancel request");
}

void ThreadPool::Work() {
  // A cancel heard in a chunk raises the stop before it is thrown: the other threads take no
  // further chunk, however long this thread takes to unwind.
  const CancelStopScope cancelStops(&stopping_);
  while (!stopping_.load(std::memory_order_relaxed)) {
    const int c = next_.fetch_add(1);
    if (c >= chunks_) return;
    try {
      if (listener_) listener_(step_, c);
      (*job_)(c);
    } catch (...) {
      stopping_.store(true);
      std::lock_guard<std::mutex> g(m_);
      if (!error_) error_ = std::current_exception();
      return;
    }
  }
}

void ThreadPool::Loop() {
  std::uint64_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> g(m_);
      wake_.wait(g, [&] { return closing_ || generation_ != seen; });
      if (closing_) return;
      seen = generation_;
    }
    Work();
    bool last;
    {
      std::lock_guard<std::mutex> g(m_);
      last = --busy_ == 0;
    }
    if (last) done_.notify_one();
  }
}

}  // namespace utils

void testseams::SetThreadStarter(std::function<std::thread(const char*, int, std::function<void()>)> starter) {
  utils::Seams& seams = utils::GetSeams();
  std::lock_guard<std::mutex> g(seams.m);
  seams.starter = std::move(starter);
}

void testseams::SetChunkListener(std::function<void(const char*, int)> listener) {
  utils::Seams& seams = utils::GetSeams();
  std::lock_guard<std::mutex> g(seams.m);
  seams.listener = std::move(listener);
}

void testseams::SetUsableCpus(int cpus) {
  utils::Seams& seams = utils::GetSeams();
  std::lock_guard<std::mutex> g(seams.m);
  seams.cpus = cpus;
}
