// How vxhost takes an interrupt (SIGINT, SIGTERM, SIGHUP): its watcher driven in a process of its
// own (a death test's child), with its thread and without one; and the tool interrupted while it
// reads a large project.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "host/tool/InterruptWatcher.h"
#include "testing/TestSeams.h"
#include "tests/common/ToolRun.h"
#include "tests/common/ToolText.h"
#include "tests/platform/registry/TempStore.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const struct {
  int number;
  const char* name;
} kInterrupts[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

// The watcher's thread refused, as pthread_create refuses one at the process limit.
struct RefuseTheWatcher {
  RefuseTheWatcher() {
    testseams::SetInterruptWatcherStarter([](pthread_t*, void* (*)(void*), void*) { return EAGAIN; });
  }
  ~RefuseTheWatcher() { testseams::SetInterruptWatcherStarter({}); }
};

// Waits up to ten seconds for `done`; a signal that is acted on ends the wait long before.
template <typename Done>
void WaitFor(Done done) {
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// In the child, the exit code 0 when `ok`; otherwise `what` on the error stream and exit 1.
[[noreturn]] void ExitChecked(bool ok, const char* what) {
  if (!ok) std::fprintf(stderr, "failed: %s\n", what);
  std::fflush(stderr);
  _exit(ok ? 0 : 1);
}

class InterruptsTest : public TempStore {};

// Without its thread nothing would take a blocked signal: each interrupt ends the process at once
// by its own default action, before the run gets to write its output.
TEST_F(InterruptsTest, WithoutItsThreadEachInterruptEndsTheRunBeforeItsOutput) {
  for (const auto& s : kInterrupts) {
    SCOPED_TRACE(s.name);
    const std::string output = dir_ + "/movie-" + s.name;
    EXPECT_EXIT(
        {
          RefuseTheWatcher refuse;
          InterruptWatcher watcher;
          if (watcher.Watching()) ExitChecked(false, "the watcher runs although its thread was refused");
          kill(getpid(), s.number);
          WaitFor([] { return false; });
          std::ofstream(output) << "movie";
          _exit(0);
        },
        ::testing::KilledBySignal(s.number), "");
    EXPECT_FALSE(fs::exists(output));
  }
}

// Once the run settles its outcome (it writes and commits its output), an interrupt without the
// thread is only recorded, for the last look before the commit; after the watcher is gone (the
// tool's exit) it changes nothing.
TEST_F(InterruptsTest, WithoutItsThreadASettledRunOnlyRecordsTheInterrupt) {
  EXPECT_EXIT(
      {
        RefuseTheWatcher refuse;
        InterruptWatcher watcher;
        if (watcher.Interrupted()) ExitChecked(false, "interrupted before any signal");
        watcher.Settle();
        kill(getpid(), SIGTERM);
        ExitChecked(watcher.Interrupted(), "the interrupt was not recorded");
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        RefuseTheWatcher refuse;
        { InterruptWatcher watcher; }
        kill(getpid(), SIGTERM);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// With its thread each interrupt, SIGHUP (a closed terminal) as well, is taken by the watcher and
// reported; the process goes on to end the run in order.
TEST_F(InterruptsTest, WithItsThreadEachInterruptIsTaken) {
  for (const auto& s : kInterrupts) {
    SCOPED_TRACE(s.name);
    EXPECT_EXIT(
        {
          InterruptWatcher watcher;
          if (!watcher.Watching()) ExitChecked(false, "no watcher");
          kill(getpid(), s.number);
          WaitFor([&] { return watcher.Interrupted(); });
          ExitChecked(watcher.Interrupted(), "the interrupt was not taken");
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A signal ignored when the tool starts (nohup) is neither blocked nor handled, with or without
// the thread: it stays ignored, and sending it changes nothing. The others are watched still.
TEST_F(InterruptsTest, AnInterruptIgnoredAtTheStartStaysIgnored) {
  for (const bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "without the thread" : "with the thread");
    EXPECT_EXIT(
        {
          struct sigaction ignore{};
          ignore.sa_handler = SIG_IGN;
          sigaction(SIGTERM, &ignore, nullptr);
          std::optional<RefuseTheWatcher> refuse;
          if (refused) refuse.emplace();
          InterruptWatcher watcher;
          struct sigaction now{};
          sigaction(SIGTERM, nullptr, &now);
          if (now.sa_handler != SIG_IGN) ExitChecked(false, "SIGTERM is no longer ignored");
          sigset_t blocked;
          pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
          if (sigismember(&blocked, SIGTERM)) ExitChecked(false, "SIGTERM is blocked");
          sigaction(SIGINT, nullptr, &now);
          const bool intWatched = refused ? now.sa_handler != SIG_DFL : sigismember(&blocked, SIGINT) == 1;
          if (!intWatched) ExitChecked(false, "SIGINT is not watched");
          kill(getpid(), SIGTERM);
          sigset_t pending;
          sigpending(&pending);
          if (sigismember(&pending, SIGTERM)) ExitChecked(false, "SIGTERM waits to be taken");
          ExitChecked(!watcher.Interrupted(), "SIGTERM was taken as an interrupt");
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// SIGTERM among the blocked signals of process `pid`: the tool's watcher is in place, and the
// construction goes on to read the project.
bool WatchesForInterrupts(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigBlk:")) return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
  return false;
}

struct TimedRun {
  int exitCode = -1;
  double seconds = 0;  // from the moment the tool watched for interrupts to its end
  std::string err;
};

// `vxhost construct project` with a style no registry holds, so that a run not interrupted ends
// as soon as the project is read and checked; with `interrupt`, SIGTERM is sent as soon as the
// tool watches for it.
TimedRun ConstructInterrupted(const std::string& folder, const std::string& project, bool interrupt) {
  const tooltest::ToolCommand command({"construct", project, "--style", "Nosuch", "--out", folder + "/m.xtl"}, {});
  const std::string errPath = folder + "/stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  TimedRun run;
  const int rc = command.Spawn(&pid, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return run;
  int status = 0;
  bool ended = false;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  while (!WatchesForInterrupts(pid) && Clock::now() < deadline) {
    if ((ended = waitpid(pid, &status, WNOHANG) == pid)) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  const auto start = Clock::now();
  if (!ended) {
    if (interrupt) kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
  }
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = tooltest::Slurp(errPath);
  return run;
}

// A project of ten thousand pictures takes a while to read and check. An interrupt just after the
// start ends the reading at once: exit 130, nothing written, in a small part of the time the
// whole reading takes.
TEST_F(InterruptsTest, AnInterruptWhileTheProjectIsReadEndsTheReadingAtOnce) {
  std::string media;
  for (int i = 0; i < 10000; ++i) {
    char item[48];
    std::snprintf(item, sizeof item, "/pictures/p%02d.png\"}, ", i % 12 + 1);
    media += R"({"type": "picture", "file": ")" + tooltest::kExampleFolder + item;
  }
  const std::string project = dir_ + "/large.json";
  std::ofstream(project) << R"({"media": [)" + media +
                                R"({"type": "music", "file": "m.wav", "duration": 60, "analysis": {"tempo": 120}}]})";

  const TimedRun whole = ConstructInterrupted(dir_, project, false);
  ASSERT_EQ(whole.exitCode, 1) << whole.err;
  EXPECT_THAT(whole.err, ::testing::HasSubstr("no registered style is named 'Nosuch'"));

  const TimedRun interrupted = ConstructInterrupted(dir_, project, true);
  EXPECT_EQ(interrupted.exitCode, 130);
  EXPECT_EQ(interrupted.err, "vxhost: interrupted while the project was read: no movie was written\n");
  EXPECT_LT(interrupted.seconds, whole.seconds / 4) << "the whole reading took " << whole.seconds << " s";
  EXPECT_FALSE(fs::exists(dir_ + "/m.xtl"));
}

}  // namespace
