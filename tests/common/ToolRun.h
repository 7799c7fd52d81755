// Runs the vxhost tool as a user does, as a process of its own, and gives back its exit code and
// what it wrote on its two streams; and reads a whole file, such as a movie the tool wrote.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace tooltest {

struct Result {
  int exitCode = -1;  // 128 + the signal when one ended the tool; -1 when it could not be started
  std::string out;
  std::string err;
};

// The whole file as it is on disk; empty when it cannot be read.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The name of an environment entry "NAME=value" with its '=' ("NAME="); the whole entry when it
// has none.
inline std::string EnvironmentName(const std::string& entry) {
  const std::string::size_type equals = entry.find('=');
  return equals == std::string::npos ? entry : entry.substr(0, equals + 1);
}

// This process's environment (the registry a test set up among it) without the user's language
// (LC_ALL, LANG), so that what the tool takes from it does not depend on the machine running the
// tests, and with `extra` ("NAME=value") added. A variable of `extra` replaces the inherited one
// of the same name: a program reads the first of two, which would be the inherited one.
inline std::vector<std::string> ToolEnvironment(const std::vector<std::string>& extra) {
  const auto replaced = [&extra](const std::string& entry) {
    const std::string name = EnvironmentName(entry);
    for (const std::string& e : extra)
      if (EnvironmentName(e) == name) return true;
    return false;
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.starts_with("LC_ALL=") || entry.starts_with("LANG=") || replaced(entry)) continue;
    env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The built vxhost with `args`, in the environment above, as posix_spawn takes them: the arrays
// point into the strings kept here, so the command is neither copied nor moved.
class ToolCommand {
 public:
  ToolCommand(std::vector<std::string> args, const std::vector<std::string>& extraEnvironment)
      : args_(std::move(args)), environment_(ToolEnvironment(extraEnvironment)) {
    args_.insert(args_.begin(), std::string(VX_BIN_DIR) + "/vxhost");
    for (auto& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (auto& e : environment_) envp_.push_back(e.data());
    envp_.push_back(nullptr);
  }
  ToolCommand(const ToolCommand&) = delete;
  ToolCommand& operator=(const ToolCommand&) = delete;

  // posix_spawn's answer: 0 when the tool was started, as process `pid`, with `actions`.
  int Spawn(pid_t* pid, const posix_spawn_file_actions_t* actions,
            const posix_spawnattr_t* attributes = nullptr) const {
    return posix_spawn(pid, args_.front().c_str(), actions, attributes, argv_.data(), envp_.data());
  }

  // Becomes the tool, in a child process made by fork (execve is safe there); exit code 127 when
  // it cannot.
  [[noreturn]] void Exec() const {
    ::execve(args_.front().c_str(), argv_.data(), envp_.data());
    ::_exit(127);
  }

 private:
  std::vector<std::string> args_;
  std::vector<std::string> environment_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// Runs the built vxhost with `args` in the environment above. Its output and error streams go to
// the files "stdout" and "stderr" in `folder`, which are read back once it has ended. With
// `seconds` above 0 a tool that has not ended by then is killed (SIGKILL) and the exit code is -2,
// so that a hang fails the test instead of holding the suite.
inline Result RunToolFor(const std::string& folder, std::vector<std::string> args,
                         const std::vector<std::string>& extraEnvironment, int seconds) {
  const ToolCommand command(std::move(args), extraEnvironment);
  const std::string outPath = folder + "/stdout", errPath = folder + "/stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  Result r;
  const int rc = command.Spawn(&pid, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return r;
  bool ended = true;
  if (seconds > 0) {
    // The process's descriptor becomes readable when it ends.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      ended = ::poll(&p, 1, seconds * 1000) == 1;
      ::close(pidfd);
    }
    if (!ended) ::kill(pid, SIGKILL);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = !ended ? -2 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = Slurp(outPath);
  r.err = Slurp(errPath);
  return r;
}

inline Result RunTool(const std::string& folder, std::vector<std::string> args,
                      const std::vector<std::string>& extraEnvironment = {}) {
  return RunToolFor(folder, std::move(args), extraEnvironment, 0);
}

// As RunTool, with the tool's data (its heap and every private writable mapping: RLIMIT_DATA,
// as `ulimit -d` sets it) limited to `bytes`. A sanitizer's own mappings count against such a
// limit: a test that uses it skips itself under one (tests/common/Sanitizers.h).
inline Result RunToolWithDataLimit(const std::string& folder, std::vector<std::string> args,
                                   const std::vector<std::string>& extraEnvironment, rlim_t bytes) {
  const ToolCommand command(std::move(args), extraEnvironment);
  const std::string outPath = folder + "/stdout", errPath = folder + "/stderr";
  Result r;
  const pid_t pid = ::fork();
  if (pid < 0) return r;
  if (pid == 0) {
    // Only calls that are safe in the child of a fork, up to execve.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const rlimit limit{bytes, bytes};
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::setrlimit(RLIMIT_DATA, &limit) != 0)
      ::_exit(127);
    command.Exec();
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = Slurp(outPath);
  r.err = Slurp(errPath);
  return r;
}

// As RunTool, with the error stream on a terminal of its own (a pseudo-terminal), as a user's is:
// what the tool draws there only for a terminal (the progress bar) comes back in `err`.
inline Result RunToolOnTerminal(const std::string& folder, std::vector<std::string> args,
                                const std::vector<std::string>& extraEnvironment = {}) {
  Result r;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    if (master >= 0) ::close(master);
    return r;
  }
  const std::string terminal = ::ptsname(master);
  const ToolCommand command(std::move(args), extraEnvironment);
  const std::string outPath = folder + "/stdout";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
  pid_t pid = 0;
  const int rc = command.Spawn(&pid, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ::close(master);
    return r;
  }
  // Read while the tool runs, so that it never waits on a full terminal; the end of its output
  // is the hang-up (EIO) once its last descriptor of the terminal is closed.
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) r.err.append(buffer, static_cast<size_t>(n));
    else if (n < 0 && errno == EINTR) continue;
    else break;
  }
  ::close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = Slurp(outPath);
  return r;
}

// Registers the four built style modules in the registry the environment names; false when one
// could not be registered.
inline bool RegisterTheStyles(const std::string& folder) {
  for (const char* module : {"Y31902_Kovrid", "Y31903_Bramel", "Y31904_Zerlo", "Y31905_Wistor"}) {
    if (RunTool(folder, {"register", std::string(VX_BIN_DIR) + "/" + module + ".so"}).exitCode != 0) return false;
  }
  return true;
}

}  // namespace tooltest
