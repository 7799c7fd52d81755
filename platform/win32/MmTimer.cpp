#include "platform/win32/MmTimer.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

// One timer: a thread that sleeps until each due time and calls the callback, until stopped.
struct Timer {
  UINT id = 0;
  std::chrono::milliseconds period{0};
  bool periodic = false;
  LPTIMECALLBACK callback = nullptr;
  DWORD_PTR user = 0;

  std::mutex lock;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;
};

struct TimerTable {
  std::mutex lock;
  std::map<UINT, std::shared_ptr<Timer>> timers;
  UINT nextId = 1;
};

TimerTable& Table() {
  static TimerTable* table = new TimerTable;  // never destroyed: timers may outlive static teardown
  return *table;
}

// Removes a timer from the table; null when it is not there.
std::shared_ptr<Timer> Take(UINT id) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.timers.find(id);
  if (it == t.timers.end()) return nullptr;
  auto timer = std::move(it->second);
  t.timers.erase(it);
  return timer;
}

void Run(std::shared_ptr<Timer> timer) {
  auto due = Clock::now() + timer->period;
  std::unique_lock<std::mutex> g(timer->lock);
  while (true) {
    if (timer->wake.wait_until(g, due, [&] { return timer->stop; })) return;
    // The callback runs without the lock, so that it may kill its own timer.
    g.unlock();
    timer->callback(timer->id, 0, timer->user, 0, 0);
    g.lock();
    if (timer->stop) return;
    if (!timer->periodic) break;
    due += timer->period;
    // A callback that overran a whole period skips the missed ticks instead of firing in a burst.
    auto now = Clock::now();
    if (due < now) due = now + timer->period;
  }
  g.unlock();
  // A one-shot timer that fired is over: it leaves the table by itself unless a kill took it.
  if (auto self = Take(timer->id)) self->thread.detach();
}
}  // namespace

MMRESULT timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags) {
  if (delay == 0 || !callback) return 0;
  if (flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE)) return 0;
  auto timer = std::make_shared<Timer>();
  timer->period = std::chrono::milliseconds(delay);
  timer->periodic = (flags & TIME_PERIODIC) != 0;
  timer->callback = callback;
  timer->user = user;

  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  do {
    timer->id = t.nextId++;
  } while (timer->id == 0 || t.timers.count(timer->id));
  // Started under the table lock, so the thread of a one-shot timer cannot look itself up before
  // it is in the table with its thread handle set.
  try {
    timer->thread = std::thread(Run, timer);
  } catch (const std::system_error&) {
    return 0;
  }
  t.timers.emplace(timer->id, timer);
  return timer->id;
}

MMRESULT timeKillEvent(UINT timerId) {
  auto timer = Take(timerId);
  if (!timer) return MMSYSERR_INVALPARAM;
  {
    std::lock_guard<std::mutex> g(timer->lock);
    timer->stop = true;
  }
  timer->wake.notify_all();
  if (timer->thread.get_id() == std::this_thread::get_id()) {
    // Killed from its own callback: that callback is the last one; the thread ends after it.
    timer->thread.detach();
  } else {
    timer->thread.join();
  }
  return TIMERR_NOERROR;
}
