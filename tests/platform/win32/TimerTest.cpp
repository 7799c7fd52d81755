/*
 * Tests the multimedia timers made by timeSetEvent and ended by timeKillEvent. Every timer calls
 * OnTick with the address of a Ticks record, in which the callback counts its calls, tracks how
 * many are running, notes whether one ran on the test's thread and can kill its own timer. The
 * tests wait with WaitFor instead of fixed sleeps for what must happen, and use short sleeps only
 * to show that nothing more happens after a kill. Each Ticks lives on the test's stack, so every
 * test kills or outlives its timers before returning.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/Win32.h"

namespace {
using namespace std::chrono_literals;

// What a timer's callbacks saw.
struct Ticks {
  // Calls started so far; read by the tests while callbacks update it.
  std::atomic<int> count{0};
  std::atomic<int> inside{0};  // callbacks running now
  // Stays true unless a callback runs on the thread that built the record.
  std::atomic<bool> otherThread{true};
  // The thread that built the record, the test's own, to tell callbacks on another thread apart.
  std::thread::id caller = std::this_thread::get_id();
  // How long each callback sleeps, to keep one running while the test acts.
  std::chrono::milliseconds work{0};
  int killAt = 0;  // kill the own timer at this tick (0: never)
  // Declared but not set by OnTick or the tests.
  std::atomic<UINT> id{0};
  // All bits set means no kill has been made yet; the tests wait for it to change.
  std::atomic<MMRESULT> killResult{~0u};
};

// Counts the call and, while sleeping for work, keeps inside above 0, so a test can see a callback
// in progress.
void OnTick(UINT timerId, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
  auto* t = reinterpret_cast<Ticks*>(user);
  ++t->inside;
  if (std::this_thread::get_id() == t->caller) t->otherThread = false;
  int n = ++t->count;
  if (t->work.count()) std::this_thread::sleep_for(t->work);
  --t->inside;
  // Publishing the kill's result is the last touch of *t: the test may end right after it.
  if (n == t->killAt) t->killResult = timeKillEvent(timerId);
}

// Waits (for a generous while, sanitizer builds are slow) until the predicate holds.
template <class P>
bool WaitFor(P p, std::chrono::milliseconds limit = 5000ms) {
  // The deadline is on the steady clock, so changes of the wall clock cannot stretch or cut the
  // wait.
  auto end = std::chrono::steady_clock::now() + limit;
  while (!p()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(Timer, TicksPeriodicallyOnAnotherThreadAndNeverAfterTheKill) {
  Ticks t;
  // TIME_KILL_SYNCHRONOUS is asked for, so once timeKillEvent returns no callback may still be
  // running, checked by inside being 0.
  UINT id = timeSetEvent(10, 5, OnTick, reinterpret_cast<DWORD_PTR>(&t), TIME_PERIODIC | TIME_KILL_SYNCHRONOUS);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WaitFor([&] { return t.count >= 3; }));
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  EXPECT_TRUE(t.otherThread);
  EXPECT_EQ(t.inside, 0);
  int after = t.count;
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(t.count, after);
  // A second kill of the same id is refused: the id is gone after the first.
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);  // already gone
}

TEST(Timer, KillWaitsForARunningCallback) {
  Ticks t;
  t.work = 80ms;
  // With a 5 ms period and 80 ms of work in each call, the test can catch a callback while it
  // runs.
  UINT id = timeSetEvent(5, 0, OnTick, reinterpret_cast<DWORD_PTR>(&t), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WaitFor([&] { return t.inside > 0; }));
  EXPECT_EQ(timeKillEvent(id), TIMERR_NOERROR);
  // timeKillEvent returned only after that callback finished, even without TIME_KILL_SYNCHRONOUS.
  EXPECT_EQ(t.inside, 0);  // the callback that was running has finished
  int after = t.count;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(t.count, after);
}

TEST(Timer, ACallbackMayKillItsOwnTimer) {
  Ticks t;
  t.killAt = 3;
  UINT id = timeSetEvent(5, 0, OnTick, reinterpret_cast<DWORD_PTR>(&t), TIME_PERIODIC);
  ASSERT_NE(id, 0u);
  // Waiting on killResult, not count, because it is the last thing the callback writes.
  ASSERT_TRUE(WaitFor([&] { return t.killResult != ~0u; }));
  EXPECT_EQ(t.killResult, TIMERR_NOERROR);
  std::this_thread::sleep_for(60ms);
  // The kill at the third tick stopped the timer, so the count stays at exactly 3.
  EXPECT_EQ(t.count, 3);
  EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(Timer, AOneShotTimerFiresOnce) {
  Ticks t;
  UINT id = timeSetEvent(5, 0, OnTick, reinterpret_cast<DWORD_PTR>(&t), TIME_ONESHOT);
  ASSERT_NE(id, 0u);
  ASSERT_TRUE(WaitFor([&] { return t.count >= 1; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(t.count, 1);
  // Its id is over once it has fired.
  EXPECT_TRUE(WaitFor([&] { return timeKillEvent(id) == MMSYSERR_INVALPARAM; }));
}

TEST(Timer, SeveralTimersRunIndependently) {
  Ticks a, b;
  UINT ia = timeSetEvent(5, 0, OnTick, reinterpret_cast<DWORD_PTR>(&a), TIME_PERIODIC);
  UINT ib = timeSetEvent(5, 0, OnTick, reinterpret_cast<DWORD_PTR>(&b), TIME_PERIODIC);
  ASSERT_NE(ia, 0u);
  ASSERT_NE(ib, 0u);
  // Two live timers get different ids.
  EXPECT_NE(ia, ib);
  ASSERT_TRUE(WaitFor([&] { return a.count >= 2 && b.count >= 2; }));
  EXPECT_EQ(timeKillEvent(ia), TIMERR_NOERROR);
  int bBefore = b.count;
  // Killing one timer leaves the other ticking.
  ASSERT_TRUE(WaitFor([&] { return b.count > bBefore; }));  // b still ticks
  EXPECT_EQ(timeKillEvent(ib), TIMERR_NOERROR);
}

TEST(Timer, RefusesWhatItCannotDo) {
  Ticks t;
  auto user = reinterpret_cast<DWORD_PTR>(&t);
  // Refused: a delay of 0, a null callback and the event-setting mode; each gives 0 and never runs
  // the callback.
  EXPECT_EQ(timeSetEvent(0, 0, OnTick, user, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(10, 0, nullptr, user, TIME_PERIODIC), 0u);
  EXPECT_EQ(timeSetEvent(10, 0, OnTick, user, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET), 0u);
  EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
  // An id that was never handed out is refused like 0.
  EXPECT_EQ(timeKillEvent(0xFFFFFFF0u), MMSYSERR_INVALPARAM);
  EXPECT_EQ(t.count, 0);
}

}  // namespace
