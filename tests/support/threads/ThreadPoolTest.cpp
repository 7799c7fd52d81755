// The engine's thread pool: every chunk of a job runs once whatever number of helpers could be
// started, an exception in any thread reaches the caller only after every thread has left the
// job, and the pool's size follows the CPUs the process may use.
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/ProgressState.h"
#include "support/ThreadPool.h"

namespace {

using utils::ThreadPool;

enum class Refusal { SystemError, OutOfMemory, Other };

// A starter that starts helpers as std::thread does until helper `refused`, which it refuses
// the way the row says; `asked` counts the starts asked for.
utils::ThreadStarter Refusing(int refused, Refusal how, std::atomic<int>& asked) {
  return [=, &asked](const char*, int helper, std::function<void()> body) {
    ++asked;
    if (helper == refused) {
      switch (how) {
        case Refusal::SystemError:
          throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        case Refusal::OutOfMemory:
          throw std::bad_alloc();
        case Refusal::Other:
          throw 42;
      }
    }
    return std::thread(std::move(body));
  };
}

TEST(ThreadPool, EveryChunkRunsOnceWhateverHelpersStart) {
  struct Row {
    int threads;
    int refused;  // the helper whose start fails (helpers count from 1); 0 for none
    Refusal how;
    int expectThreads;  // the caller and the helpers before the refused one
  };
  const Row rows[] = {
      {1, 0, Refusal::SystemError, 1},  {4, 0, Refusal::SystemError, 4},
      {8, 1, Refusal::SystemError, 1},  {8, 4, Refusal::SystemError, 4},  {8, 7, Refusal::SystemError, 7},
      {8, 1, Refusal::OutOfMemory, 1},  {8, 4, Refusal::OutOfMemory, 4},  {8, 7, Refusal::OutOfMemory, 7},
      {3, 2, Refusal::Other, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.threads << " threads, helper " << r.refused << " refused");
    std::atomic<int> asked{0};
    ThreadPool pool("test", r.threads, Refusing(r.refused, r.how, asked));
    EXPECT_EQ(pool.Threads(), r.expectThreads);
    // No start is asked for after a refusal: the system is short of something.
    EXPECT_EQ(asked.load(), r.refused == 0 ? r.threads - 1 : r.refused);
    for (int chunks : {1, 3, 1000}) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(chunks));
      pool.Run(chunks, [&](int c) { ++runs[static_cast<std::size_t>(c)]; });
      for (int c = 0; c < chunks; ++c) ASSERT_EQ(runs[static_cast<std::size_t>(c)].load(), 1) << "chunk " << c;
    }
  }
}

TEST(ThreadPool, NoChunkRunsNothingAndOneChunkRunsOnTheCaller) {
  ThreadPool pool("test", 4);
  int calls = 0;
  pool.Run(0, [&](int) { ++calls; });
  EXPECT_EQ(calls, 0);
  std::thread::id ran;
  pool.Run(1, [&](int) { ran = std::this_thread::get_id(); });
  EXPECT_EQ(ran, std::this_thread::get_id());
}

struct Marker {
  int value;
};

// The chunks of the calling thread and of every helper but the one that throws wait, each in its
// own chunk, until the pool says it is stopping: so the throw happens while every other thread is
// inside a chunk, and Run must wait for all of them before it hands the exception on.
TEST(ThreadPool, AnExceptionInAHelperReachesTheCallerAfterEveryThreadLeft) {
  const std::thread::id caller = std::this_thread::get_id();
  for (int threads : {2, 4, 8}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    ThreadPool pool("test", threads);
    ASSERT_EQ(pool.Threads(), threads);
    std::atomic<int> inside{0}, begun{0}, throwers{0};
    bool caught = false;
    try {
      pool.Run(1000, [&](int c) {
        ++begun;
        ++inside;
        if (std::this_thread::get_id() != caller && throwers.fetch_add(1) == 0) {
          --inside;
          throw Marker{c};
        }
        while (!pool.Stopping()) std::this_thread::yield();
        --inside;
      });
    } catch (const Marker& m) {
      caught = true;
      EXPECT_GE(m.value, 0);
      EXPECT_LT(m.value, threads);  // no thread took a second chunk
      EXPECT_EQ(inside.load(), 0);  // every other thread had left its chunk
    }
    EXPECT_TRUE(caught);
    // After the throw no chunk was handed out: each thread took at most one.
    EXPECT_LE(begun.load(), threads);
    // The pool works on: the next job runs every chunk.
    std::atomic<int> runs{0};
    pool.Run(100, [&](int) { ++runs; });
    EXPECT_EQ(runs.load(), 100);
  }
}

TEST(ThreadPool, OnOneThreadAThrowEndsTheJobAtThatChunk) {
  std::atomic<int> asked{0};
  ThreadPool pool("test", 4, Refusing(1, Refusal::SystemError, asked));
  ASSERT_EQ(pool.Threads(), 1);
  std::vector<int> ran;
  EXPECT_THROW(pool.Run(10,
                        [&](int c) {
                          ran.push_back(c);
                          if (c == 3) throw std::bad_alloc();
                        }),
               std::bad_alloc);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
}

// A cancel seen by a helper: CancelException on the caller, and the request used up.
TEST(ThreadPool, ACancelSeenInAHelperEndsTheJobOnTheCaller) {
  const std::thread::id caller = std::this_thread::get_id();
  ThreadPool pool("test", 4);
  ASSERT_GT(pool.Threads(), 1);
  LockProgressState()->RequestCancel();
  EXPECT_THROW(pool.Run(1000,
                        [&](int) {
                          if (std::this_thread::get_id() != caller) {
                            CheckCancel();
                            return;
                          }
                          while (!pool.Stopping()) std::this_thread::yield();
                        }),
               CancelException);
  EXPECT_FALSE(LockProgressState()->IsCancelRequested());
}

// Runs `then` when it goes out of scope, also while an exception unwinds past it.
struct OnLeaving {
  std::function<void()> then;
  ~OnLeaving() { then(); }
};

// The thread that hears a cancel is held while its exception unwinds (by a local's destructor in
// the chunk); the other threads' chunks never look at the request. The pool must be stopping by
// then, so the other threads end the chunk they were taking and begin no more. Were the stop only
// set when the exception reaches the pool, they would run on while the thread is held.
TEST(ThreadPool, ACancelHeardInAChunkStopsTheOtherThreadsBeforeItHasUnwound) {
  ThreadPool pool("test", 4);
  ASSERT_EQ(pool.Threads(), 4);
  std::atomic<bool> heard{false}, stoppingWhileUnwinding{false};
  std::atomic<int> begunAfter{0};
  EXPECT_THROW(pool.Run(100000,
                        [&](int c) {
                          if (heard) ++begunAfter;
                          if (c != 0) return;
                          OnLeaving hold{[&] {
                            heard = true;
                            // Long enough for the others to take a chunk each and more, unless
                            // they were stopped; bounded should they have finished the job.
                            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                            while (!pool.Stopping() && begunAfter < 4 && std::chrono::steady_clock::now() < until)
                              std::this_thread::yield();
                            stoppingWhileUnwinding = pool.Stopping();
                          }};
                          LockProgressState()->RequestCancel();
                          CheckCancel();
                        }),
               CancelException);
  EXPECT_TRUE(stoppingWhileUnwinding);
  // Each of the 3 other threads may have been between its look at the stop and its chunk.
  EXPECT_LE(begunAfter.load(), 3);
  EXPECT_FALSE(LockProgressState()->IsCancelRequested());
}

// A chunk that catches the cancel it heard: the stop was raised and the request used up, so the
// job ends as a cancelled one rather than returning with chunks undone. On the calling thread
// alone the chunks run in order, so chunk 0 is the only one run.
TEST(ThreadPool, ACancelCaughtInsideAChunkStillEndsTheJobAsCancelled) {
  ThreadPool pool("test", 1);
  std::vector<int> ran;
  EXPECT_THROW(pool.Run(10,
                        [&](int c) {
                          ran.push_back(c);
                          LockProgressState()->RequestCancel();
                          try {
                            CheckCancel();
                          } catch (const CancelException&) {
                          }
                        }),
               CancelException);
  EXPECT_EQ(ran, (std::vector<int>{0}));
  EXPECT_FALSE(LockProgressState()->IsCancelRequested());
  // The next job is not stopped by it.
  std::atomic<int> runs{0};
  pool.Run(100, [&](int) { ++runs; });
  EXPECT_EQ(runs.load(), 100);
}

// The pool's size source: the calling thread's affinity mask, narrowed here to one and two of
// the CPUs it has (on a thread of the test's own, so the rest of the process keeps its CPUs).
TEST(ThreadPool, UsableCpusFollowTheAffinityMask) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> mine;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &all)) mine.push_back(cpu);
  ASSERT_FALSE(mine.empty());
  for (std::size_t keep : {std::size_t(1), std::size_t(2)}) {
    if (keep > mine.size()) continue;
    int seen = -1;
    std::thread([&] {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (std::size_t k = 0; k < keep; ++k) CPU_SET(mine[k], &set);
      if (sched_setaffinity(0, sizeof set, &set) == 0) seen = utils::UsableCpus();
    }).join();
    EXPECT_EQ(seen, static_cast<int>(keep));
  }
}

}  // namespace
