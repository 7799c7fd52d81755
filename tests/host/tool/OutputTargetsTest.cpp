// Where `--out` may point: a new name, a regular file, symbolic links, pipes, devices and a
// folder, for `construct` and `card` alike, run as a user runs the tool. Each target keeps its
// kind; the file or the reader gets the whole document. A reader that reads slowly, stops reading
// or goes away, a pipe that takes another file's place while the tool waits, and a file-size
// limit each end the write as they should.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/ToolRun.h"
#include "tests/common/ToolText.h"
#include "tests/platform/registry/TempStore.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

using tooltest::Field;
using tooltest::kExample;
using tooltest::kExampleFolder;
using tooltest::Result;
using tooltest::Slurp;

namespace fs = std::filesystem;

// A tool that has not ended by then is killed, so that a wait that never ends fails the row.
constexpr int kToolSeconds = 60;

// What a name is, as lstat sees it: the kind of file, its link text, and a device's numbers.
struct Kind {
  mode_t type = 0;  // S_IFREG, S_IFLNK...; 0: nothing there
  std::string link;
  dev_t device = 0;
  bool operator==(const Kind&) const = default;
};

void PrintTo(const Kind& k, std::ostream* os) {
  *os << "{type " << std::oct << k.type << std::dec << ", link '" << k.link << "', device " << major(k.device) << ","
      << minor(k.device) << "}";
}

Kind KindOf(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return {};
  Kind k{st.st_mode & S_IFMT, "", 0};
  if (S_ISLNK(st.st_mode)) k.link = fs::read_symlink(path).string();
  if (S_ISCHR(st.st_mode)) k.device = st.st_rdev;
  return k;
}

// Reads the pipe `path` on a thread of its own from the moment `ready` answers true. The pipe is
// opened without waiting for a writer and read until the tool has ended and nothing is left, so a
// tool that never opens it (or replaces it) cannot hold the test.
class PipeReader {
 public:
  PipeReader(const std::string& path, std::function<bool()> ready)
      : thread_([this, path, ready = std::move(ready)] { Read(path, ready); }) {}
  ~PipeReader() {
    if (thread_.joinable()) Finish();
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  // All that was read, once the tool has ended.
  std::string Finish() {
    ended_ = true;
    thread_.join();
    return text_;
  }
  // Waits until the pipe is open for reading, or could not be opened.
  void WaitOpened() const {
    while (state_ == kPending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

 private:
  void Read(const std::string& path, const std::function<bool()>& ready) {
    while (!ready() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    state_ = fd < 0 ? kFailed : kOpened;
    if (fd < 0) return;
    char buffer[4096];
    for (;;) {
      // Whether the tool had ended is taken before the read, so that the read sees all it wrote.
      const bool last = ended_;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        text_.append(buffer, static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (last) break;
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 10);
      // With no writer (yet, or any more) poll answers at once.
      if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
  }

  std::atomic<bool> ended_{false};
  enum State { kPending, kOpened, kFailed };
  std::atomic<State> state_{kPending};
  std::string text_;
  std::thread thread_;
};

// The names made in a folder (created or moved in) while the object lives, as the system reports
// them: a check that holds for every user, root included, where permissions cannot stop root.
class FolderWatch {
 public:
  explicit FolderWatch(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  bool Watching() const { return fd_ >= 0; }
  // The names made so far, but for the files the test itself makes (the tool's streams).
  std::vector<std::string> Made() const {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(p);
        const std::string name = event->len ? event->name : "";
        if (name != "stdout" && name != "stderr") names.push_back(name);
        p += sizeof(inotify_event) + event->len;
      }
    }
    return names;
  }

 private:
  int fd_;
};

// How a tool started with RunningTool ended.
struct Ending {
  int exitCode = -1;  // -1: ended by a signal, or not at all
  int signal = 0;     // the signal that ended it; 0: none
  bool ended = false;
  std::string out, err;
};

// The tool started as a process of its own, which the test may signal while it runs. With
// `fileSizeLimit` above 0 the tool may make no file larger than that many bytes (RLIMIT_FSIZE, as
// `ulimit -f` sets it). Its streams go to the files "stdout" and "stderr" in `folder`.
class RunningTool {
 public:
  RunningTool(const std::string& folder, std::vector<std::string> args, rlim_t fileSizeLimit = 0)
      : outPath_(folder + "/stdout"), errPath_(folder + "/stderr") {
    args.insert(args.begin(), std::string(VX_BIN_DIR) + "/vxhost");
    std::vector<std::string> environment = tooltest::ToolEnvironment({});
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    // What an earlier run wrote is not taken for this one's.
    ::unlink(outPath_.c_str());
    ::unlink(errPath_.c_str());
    pid_ = ::fork();
    if (pid_ != 0) return;
    // The child: only calls that are safe between fork and exec.
    if (fileSizeLimit > 0) {
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ~RunningTool() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  RunningTool(const RunningTool&) = delete;
  RunningTool& operator=(const RunningTool&) = delete;

  bool Started() const { return pid_ > 0; }
  void Signal(int sig) const { ::kill(pid_, sig); }
  // What the tool wrote on its error stream so far.
  std::string ErrorsSoFar() const { return Slurp(errPath_); }

  // Waits up to `seconds` for the end; a tool that has not ended by then is killed, and the
  // answer says it had not ended.
  Ending Wait(int seconds) {
    Ending e;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      e.ended = ::poll(&p, 1, seconds * 1000) == 1;
      ::close(pidfd);
    }
    if (!e.ended) ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    reaped_ = true;
    if (e.ended && WIFEXITED(status)) e.exitCode = WEXITSTATUS(status);
    if (e.ended && WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    e.out = Slurp(outPath_);
    e.err = Slurp(errPath_);
    return e;
  }

 private:
  std::string outPath_, errPath_;
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Waits up to a minute for `done`; false when it never came.
bool WaitFor(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The read end of the pipe `path`, opened before any writer (without waiting for one), with the
// pipe made as small as the system allows (a page), so that a document of a few pages fills it.
// `capacity` is then the pipe's size; -1 when the pipe cannot be opened or made smaller.
int OpenSmallPipe(const std::string& path, int& capacity) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  capacity = ::fcntl(fd, F_SETPIPE_SZ, 4096);
  if (capacity < 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// How many bytes wait in the pipe `fd` to be read.
int Waiting(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Everything the pipe `fd` holds now (its writer gone or not).
std::string ReadWhatIsThere(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  return text;
}

class OutputTargetsTest : public TempStore {
 protected:
  void SetUp() override {
    TempStore::SetUp();
    for (const char* module : {"Y39901_Plain", "Y31903_Bramel"})
      ASSERT_EQ(Run({"register", std::string(VX_BIN_DIR) + "/" + module + ".so"}, 0).exitCode, 0) << module;
    // One picture and music: a movie of 5 s, quick to make.
    project_ = dir_ + "/p.json";
    std::ofstream(project_) << R"({"preferences": {"duration": 5}, "media": [{"type": "picture", "file": ")"
                            << kExampleFolder << R"(/pictures/p01.png"}, )"
                            << R"({"type": "music", "file": "m.wav", "duration": 30, "analysis": {"tempo": 120}}]})";
  }

  Result Run(std::vector<std::string> args, int seconds = kToolSeconds) {
    return tooltest::RunToolFor(dir_, std::move(args), {}, seconds);
  }

  // The command `command` ("construct" or "card") writing to `out`.
  std::vector<std::string> Command(const std::string& command, const std::string& out) const {
    if (command == "construct") return {"construct", project_, "--style", "Plain", "--out", out};
    return {"card", project_, "--style", "Bramel", "--title", "--out", out};
  }

  std::string project_;
};

const char* const kCommands[] = {"construct", "card"};

// How the tool ended when it ran with its standard output on a descriptor of the test's.
struct OntoResult {
  int exitCode = -1;  // -1: ended by a signal, or not started
  int signal = 0;     // the signal that ended it; 0: none
  std::string out;    // what a pipe it wrote to received
  std::string err;
};

// Runs the tool with its standard output on `out` (dup'ed in as descriptor 1, as a shell's
// redirection leaves it) and its error stream in the file "stderr" in `folder`. SIGPIPE is at its
// default action, as a shell leaves it, whatever this process does with it. When `pipeReadEnd` is
// not -1, `out` is that pipe's write end: it is read until the tool has closed it.
OntoResult RunOnto(const std::string& folder, int out, std::vector<std::string> args, int pipeReadEnd = -1) {
  const tooltest::ToolCommand command(std::move(args), {});
  const std::string errPath = folder + "/stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, 1);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (pipeReadEnd >= 0) posix_spawn_file_actions_addclose(&actions, pipeReadEnd);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  const int rc = command.Spawn(&pid, &actions, &attributes);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  OntoResult r;
  if (rc != 0) return r;
  if (pipeReadEnd >= 0) {
    ::close(out);
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeReadEnd, buffer, sizeof buffer)) != 0;) {
      if (n > 0) r.out.append(buffer, static_cast<size_t>(n));
      else if (errno != EINTR) break;
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  r.err = Slurp(errPath);
  return r;
}

// Each kind of target, one row: what is there before, the name given to --out, where the document
// must arrive (a file, or a reader of a pipe), and what the name and the file it leads to are
// after. The first row's new file is the document the other rows must get byte for byte. A file
// that is there before holds an old text longer than the document, so that only a file replaced
// whole (not written over in place) holds the document alone; and it keeps its permission bits,
// which differ from row to row, where a new file's follow the umask.
TEST_F(OutputTargetsTest, EachKindOfTargetKeepsItsKindAndGetsTheDocument) {
  const std::string oldText(100000, 'o');
  const mode_t umask = ::umask(0);
  ::umask(umask);
  const std::string pipe = dir_ + "/pipe.xtl";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A pipe in a folder that takes no new file: the pipe itself is written, nothing is made beside
  // it. A user other than root would be refused a temporary file there; for every user, root too,
  // the folder is watched, and no name may be made in it.
  const std::string lockedFolder = dir_ + "/locked";
  fs::create_directory(lockedFolder);
  const std::string lockedPipe = lockedFolder + "/pipe.xtl";
  ASSERT_EQ(::mkfifo(lockedPipe.c_str(), 0600), 0);
  fs::create_directory(dir_ + "/sub");

  enum Reader { kNoReader, kReaderFirst, kReaderAfterTheWait };
  const struct Row {
    const char* what;
    std::function<void()> make;  // makes what is there before the run
    std::string out;             // the name given to --out
    std::string receiver;        // the file or pipe the document must reach; empty: refused
    Reader reader;
  } rows[] = {
      {"nothing there", [] {}, dir_ + "/new.xtl", dir_ + "/new.xtl", kNoReader},
      {"a regular file",
       [this] {
         std::ofstream(dir_ + "/old.xtl");
         ::chmod((dir_ + "/old.xtl").c_str(), 0640);
       },
       dir_ + "/old.xtl", dir_ + "/old.xtl", kNoReader},
      // The link's text is relative: it is read from the link's folder, not the tool's.
      {"a link to a regular file",
       [this] {
         std::ofstream(dir_ + "/real.xtl");
         ::chmod((dir_ + "/real.xtl").c_str(), 0755);
         fs::create_symlink("real.xtl", dir_ + "/link.xtl");
       },
       dir_ + "/link.xtl", dir_ + "/real.xtl", kNoReader},
      // chain.xtl -> sub/hop.xtl -> ../end.xtl (from sub/): every link is followed, each from its
      // own folder.
      {"a chain of links",
       [this] {
         std::ofstream(dir_ + "/end.xtl");
         ::chmod((dir_ + "/end.xtl").c_str(), 0604);
         fs::create_symlink("../end.xtl", dir_ + "/sub/hop.xtl");
         fs::create_symlink("sub/hop.xtl", dir_ + "/chain.xtl");
       },
       dir_ + "/chain.xtl", dir_ + "/end.xtl", kNoReader},
      {"a link to nothing", [this] { fs::create_symlink("sub/made.xtl", dir_ + "/dangling.xtl"); },
       dir_ + "/dangling.xtl", dir_ + "/sub/made.xtl", kNoReader},
      {"a pipe with a reader", [] {}, pipe, pipe, kReaderFirst},
      {"a pipe in a folder that takes no new file", [&] { ::chmod(lockedFolder.c_str(), 0555); }, lockedPipe,
       lockedPipe, kReaderFirst},
      {"a pipe read only once the tool waits", [] {}, pipe, pipe, kReaderAfterTheWait},
      {"a folder", [this] { fs::create_directory(dir_ + "/folder.xtl"); }, dir_ + "/folder.xtl", "", kNoReader},
  };
  std::string document[2];  // per command, from the first row
  for (const Row& row : rows) {
    row.make();
    for (int c = 0; c < 2; ++c) {
      const std::string command = kCommands[c];
      SCOPED_TRACE(std::string(row.what) + ", " + command);
      // A file there before (the second command's too) holds the old text.
      if (KindOf(row.receiver).type == S_IFREG) std::ofstream(row.receiver, std::ios::binary) << oldText;
      const Kind before = KindOf(row.out);
      const Kind receiverBefore = KindOf(row.receiver);
      struct stat receiverStat{};
      const mode_t modeBefore = ::stat(row.receiver.c_str(), &receiverStat) == 0 ? receiverStat.st_mode & 0777 : 0;
      const std::string stderrFile = dir_ + "/stderr";
      fs::remove(stderrFile);
      std::unique_ptr<PipeReader> reader;
      if (row.reader == kReaderFirst) {
        reader = std::make_unique<PipeReader>(row.receiver, [] { return true; });
        reader->WaitOpened();
      }
      if (row.reader == kReaderAfterTheWait) {
        // Opened once the tool says it waits (or after a while, so that a tool waiting in silence
        // still ends and the row fails on its words).
        const auto start = std::chrono::steady_clock::now();
        reader = std::make_unique<PipeReader>(row.receiver, [stderrFile, start] {
          return Slurp(stderrFile).find("waiting") != std::string::npos ||
                 std::chrono::steady_clock::now() - start > std::chrono::seconds(20);
        });
      }
      std::optional<FolderWatch> watch;
      if (receiverBefore.type == S_IFIFO) {
        watch.emplace(fs::path(row.receiver).parent_path().string());
        ASSERT_TRUE(watch->Watching());
      }
      const Result r = Run(Command(command, row.out));
      const std::string received = reader ? reader->Finish() : Slurp(row.receiver);
      if (watch) {
        EXPECT_THAT(watch->Made(), ::testing::IsEmpty());
      }

      EXPECT_EQ(KindOf(row.out), row.out == row.receiver && before.type == 0 ? (Kind{S_IFREG, "", 0}) : before);
      if (row.receiver.empty()) {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "vxhost: cannot write '" + row.out + "': Is a directory\n");
        EXPECT_TRUE(fs::is_empty(row.out));
        continue;
      }
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(Field(r.out, "written: "), row.out);
      if (row.reader == kReaderAfterTheWait) {
        EXPECT_EQ(r.err, "vxhost: warning: nothing reads the pipe '" + row.out + "' yet: waiting for a reader\n");
      } else {
        EXPECT_EQ(r.err, "");
      }
      // A file the links lead to is a regular file now, with the permission bits of the file it
      // replaced, else those the umask leaves; a pipe stays the pipe.
      EXPECT_EQ(KindOf(row.receiver), receiverBefore.type == S_IFIFO ? receiverBefore : (Kind{S_IFREG, "", 0}));
      if (receiverBefore.type != S_IFIFO) {
        struct stat after{};
        ASSERT_EQ(::stat(row.receiver.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 0777, receiverBefore.type == S_IFREG ? modeBefore : 0666 & ~umask)
            << std::oct << (after.st_mode & 0777);
      }
      if (document[c].empty()) {
        // The first row: a new file, which holds a whole timeline.
        EXPECT_THAT(received, StartsWith("<?xml"));
        EXPECT_THAT(received, HasSubstr("</timeline>"));
        document[c] = received;
      } else {
        EXPECT_EQ(received, document[c]);
      }
      // Nothing else is left beside the name: no temporary file.
      for (const auto& entry : fs::directory_iterator(fs::path(row.receiver).parent_path()))
        EXPECT_THAT(entry.path().filename().string(), ::testing::Not(StartsWith("."))) << entry.path();
    }
  }
  ::chmod(lockedFolder.c_str(), 0755);
}

// Every command's standard output is flushed, closed and checked before the tool ends. On a device
// that takes nothing the tool says so with the system's reason and exit code 1; `construct` and
// `card`, whose document went to its file before the summary, say where it stays. A pipe whose
// reader has gone ends the tool with exit code 1 and no word, never by SIGPIPE.
TEST_F(OutputTargetsTest, AStandardOutputThatCannotBeWrittenIsAFailure) {
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "/dev/full cannot be opened: " << std::strerror(errno);
  ::close(full);
  const std::string movie = dir_ + "/movie.xtl", card = dir_ + "/card.xtl";
  const std::string noRoom = "vxhost: cannot write the standard output: No space left on device";
  const struct {
    std::vector<std::string> args;
    std::string document;  // the file the command writes before its summary; empty: none
    std::string kept;      // what the message adds of it
  } rows[] = {
      {{"list"}, "", ""},
      {{"details", "--style", "Bramel"}, "", ""},
      {{"project", project_}, "", ""},
      {{"register", std::string(VX_BIN_DIR) + "/Y31903_Bramel.so"}, "", ""},
      {Command("construct", movie), movie, " (the movie was written to '" + movie + "')"},
      {Command("card", card), card, " (the card was written to '" + card + "')"},
      {{"--help"}, "", ""},
      {{"--version"}, "", ""},
      {{"construct", "--help"}, "", ""},
  };
  for (const auto& row : rows) {
    for (const bool readerGone : {false, true}) {
      SCOPED_TRACE(row.args.front() + " " + (row.args.size() > 1 ? row.args[1] : "") +
                   (readerGone ? ", a pipe whose reader has gone" : ", /dev/full"));
      if (!row.document.empty()) fs::remove(row.document);
      int out = -1;
      if (readerGone) {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]);
        out = ends[1];
      } else {
        out = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      }
      ASSERT_GE(out, 0);
      const OntoResult r = RunOnto(dir_, out, row.args);
      ::close(out);
      EXPECT_EQ(r.signal, 0) << ::strsignal(r.signal);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err, readerGone ? "" : noRoom + row.kept + "\n");
      if (!row.document.empty()) {
        EXPECT_THAT(Slurp(row.document), HasSubstr("</timeline>"));
      }
    }
  }
}

// A document sent to the standard output (by /dev/stdout, /dev/fd/1, /proc/self/fd/1 or the name of
// the file it is) goes through descriptor 1 as the shell left it: a pipe gets the document alone,
// a file appended to (`>>`) keeps its earlier lines before it and stays the same file, and the
// summary goes to the error stream. The document is the one the command writes into a file of its
// own. A file the tool depends on is refused there as anywhere, and stays as it was.
TEST_F(OutputTargetsTest, TheStandardOutputGetsTheDocumentAndTheErrorStreamTheSummary) {
  const std::string file = dir_ + "/out.txt";
  const std::string earlier = "an earlier line\nand another\n";
  enum Kind { kPipe, kNewFile, kAppended };
  const struct {
    const char* what;
    Kind kind;
    std::string out;        // the name given to --out
    std::string refusedAs;  // empty: written
  } rows[] = {
      {"a pipe", kPipe, "/dev/stdout", ""},
      {"a file", kNewFile, "/dev/fd/1", ""},
      {"a file appended to", kAppended, "/proc/self/fd/1", ""},
      {"a file appended to, by its own name", kAppended, file, ""},
      {"a file appended to, through a link", kAppended, dir_ + "/link.txt", ""},
      {"the registry store appended to", kAppended, "/dev/stdout", "it is the registry store"},
  };
  fs::create_symlink("out.txt", dir_ + "/link.txt");
  for (const char* command : kCommands) {
    const std::string reference = dir_ + "/reference.xtl";
    ASSERT_EQ(Run(Command(command, reference)).exitCode, 0);
    const std::string document = Slurp(reference);
    ASSERT_THAT(document, HasSubstr("</timeline>"));
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.what) + ", " + command);
      const bool store = !row.refusedAs.empty();
      const std::string target = store ? path_ : file;
      if (!store) {
        fs::remove(file);
        if (row.kind == kAppended) std::ofstream(file, std::ios::binary) << earlier;
      }
      const std::string before = Slurp(target);
      OntoResult r;
      struct stat opened {};
      if (row.kind == kPipe) {
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        r = RunOnto(dir_, ends[1], Command(command, row.out), ends[0]);
        ::close(ends[0]);
      } else {
        const int fd =
            ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (row.kind == kAppended ? O_APPEND : O_TRUNC), 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fstat(fd, &opened), 0);
        r = RunOnto(dir_, fd, Command(command, row.out));
        ::close(fd);
        r.out = Slurp(target);
        // The very file the shell opened, never a new one renamed over it.
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, opened.st_ino);
      }
      if (store) {
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, "vxhost: cannot write '" + row.out + "': " + row.refusedAs + "\n");
        EXPECT_EQ(r.out, before);
        continue;
      }
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.out, (row.kind == kAppended ? earlier : "") + document);
      // The summary, whole, on the error stream.
      EXPECT_THAT(r.err, StartsWith(std::string(command) == "construct" ? "style: " : "title card ("));
      EXPECT_EQ(Field(r.err, "written: "), row.out);
    }
  }
}

// Devices made in the test's folder: a null device takes the document and stays a device; a full
// device refuses it, and the tool says so with exit 1. Where devices cannot be made (no
// privilege) or used (a file system mounted without devices), the test skips itself.
TEST_F(OutputTargetsTest, DevicesAreWrittenInPlace) {
  const std::string null = dir_ + "/null", full = dir_ + "/full";
  if (::mknod(null.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0 ||
      ::mknod(full.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0)
    GTEST_SKIP() << "devices cannot be made here: " << std::strerror(errno);
  if (const int fd = ::open(null.c_str(), O_WRONLY); fd < 0) {
    GTEST_SKIP() << "devices cannot be used here: " << std::strerror(errno);
  } else {
    ::close(fd);
  }
  const struct {
    std::string out;
    dev_t device;
    int exitCode;
    std::string err;
  } rows[] = {
      {null, ::makedev(1, 3), 0, ""},
      {full, ::makedev(1, 7), 1, "vxhost: cannot write '" + full + "': No space left on device\n"},
  };
  for (const auto& row : rows) {
    for (const char* command : kCommands) {
      SCOPED_TRACE(row.out + ", " + command);
      const Result r = Run(Command(command, row.out));
      EXPECT_EQ(r.exitCode, row.exitCode);
      EXPECT_EQ(r.err, row.err);
      if (row.exitCode == 0) EXPECT_EQ(Field(r.out, "written: "), row.out);
      else EXPECT_EQ(r.out, "");
      EXPECT_EQ(KindOf(row.out), (Kind{S_IFCHR, "", row.device}));
    }
  }
  // Nothing was made beside the devices.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(dir_))
    entries += entry.path().filename().string().starts_with(".");
  EXPECT_EQ(entries, 0);
}

// The example's movie made into a regular file: a document of several pages, more than the
// smallest pipe holds, so that a write into such a pipe must wait for room.
class StalledPipeTest : public OutputTargetsTest {
 protected:
  void SetUp() override {
    OutputTargetsTest::SetUp();
    ASSERT_EQ(Run({"construct", kExample, "--style", "Plain", "--out", dir_ + "/movie.xtl"}).exitCode, 0);
    document_ = Slurp(dir_ + "/movie.xtl");
    pipe_ = dir_ + "/pipe.xtl";
    ASSERT_EQ(::mkfifo(pipe_.c_str(), 0600), 0);
  }
  void TearDown() override {
    if (reader_ >= 0) ::close(reader_);
    OutputTargetsTest::TearDown();
  }

  // Opens the pipe for reading, made small, then starts `construct` into it and waits until the
  // pipe is full: the tool's write waits for room from then on.
  std::unique_ptr<RunningTool> StartIntoAFullPipe() {
    int capacity = 0;
    reader_ = OpenSmallPipe(pipe_, capacity);
    if (reader_ < 0) {
      ADD_FAILURE() << "the pipe cannot be opened or made smaller: " << std::strerror(errno);
      return nullptr;
    }
    capacity_ = static_cast<size_t>(capacity);
    EXPECT_GT(document_.size(), 2 * capacity_);
    auto tool = std::make_unique<RunningTool>(dir_, std::vector<std::string>{"construct", kExample, "--style", "Plain",
                                                                             "--out", pipe_});
    EXPECT_TRUE(tool->Started());
    EXPECT_TRUE(WaitFor([this] { return Waiting(reader_) >= static_cast<int>(capacity_); }));
    return tool;
  }

  std::string document_;
  std::string pipe_;
  int reader_ = -1;
  size_t capacity_ = 0;
};

// A reader that opens the pipe and then reads nothing (a pager not scrolled, a stopped process)
// holds the write once the pipe is full. Each interrupt ends that wait as it ends the tool's other
// waits: exit 130 at once, nothing more written, and the tool says the movie was written in part.
TEST_F(StalledPipeTest, AnInterruptEndsAWriteThatWaitsForAReaderWhoDoesNotRead) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    std::unique_ptr<RunningTool> tool = StartIntoAFullPipe();
    ASSERT_TRUE(tool);
    tool->Signal(sig);
    const auto signalled = std::chrono::steady_clock::now();
    const Ending e = tool->Wait(20);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    ASSERT_TRUE(e.ended) << "still running 20 s after the interrupt";
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ(e.exitCode, 130);
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(e.err, "vxhost: interrupted: only part of the movie was written to '" + pipe_ + "'\n");
    // What the reader finds is the beginning of the document, as much as the pipe held.
    EXPECT_EQ(ReadWhatIsThere(reader_), document_.substr(0, capacity_));
    EXPECT_EQ(KindOf(pipe_).type, static_cast<mode_t>(S_IFIFO));
    ::close(reader_);
    reader_ = -1;
  }
}

// A reader that reads slowly, once the pipe is full, gets the whole document: the tool waits for
// room as long as the reader takes, and ends as it does for a file.
TEST_F(StalledPipeTest, AReaderThatReadsSlowlyGetsTheWholeDocument) {
  std::unique_ptr<RunningTool> tool = StartIntoAFullPipe();
  ASSERT_TRUE(tool);
  std::string received;
  char buffer[256];
  // A small part at a time, until the tool has closed its end and all is read.
  for (;;) {
    const ssize_t n = ::read(reader_, buffer, sizeof buffer);
    if (n > 0) received.append(buffer, static_cast<size_t>(n));
    if (n == 0 || received.size() > document_.size()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  const Ending e = tool->Wait(60);
  EXPECT_EQ(e.exitCode, 0) << e.err;
  EXPECT_EQ(e.err, "");
  EXPECT_EQ(Field(e.out, "written: "), pipe_);
  EXPECT_EQ(received, document_);
}

// A reader that goes away before the whole document is read ends the write with the pipe's own
// failure, named: exit 1 and "Broken pipe", never the end of the tool by SIGPIPE.
TEST_F(StalledPipeTest, AReaderThatGoesAwayIsABrokenPipe) {
  std::unique_ptr<RunningTool> tool = StartIntoAFullPipe();
  ASSERT_TRUE(tool);
  ::close(reader_);
  reader_ = -1;
  const Ending e = tool->Wait(60);
  EXPECT_EQ(e.signal, 0) << ::strsignal(e.signal);
  EXPECT_EQ(e.exitCode, 1);
  EXPECT_EQ(e.out, "");
  EXPECT_EQ(e.err, "vxhost: cannot write '" + pipe_ + "': Broken pipe\n");
}

// Ctrl-C while the tool waits for a reader of its pipe ends the wait: `construct` says so and
// answers 130 with nothing written; `card`, which watches for no interrupt, ends by the signal
// itself. Either way the pipe stays the pipe.
TEST_F(OutputTargetsTest, CtrlCEndsTheWaitForAReader) {
  const std::string pipe = dir_ + "/pipe.xtl";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string waiting = "vxhost: warning: nothing reads the pipe '" + pipe + "' yet: waiting for a reader\n";
  const struct {
    const char* command;
    int exitCode, signal;
    std::string err;
  } rows[] = {
      {"construct", 130, 0, waiting + "vxhost: interrupted: no movie was written\n"},
      {"card", -1, SIGINT, waiting},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    RunningTool tool(dir_, Command(row.command, pipe));
    ASSERT_TRUE(tool.Started());
    ASSERT_TRUE(WaitFor([&tool] { return tool.ErrorsSoFar().find("waiting") != std::string::npos; }));
    tool.Signal(SIGINT);
    const Ending e = tool.Wait(20);
    ASSERT_TRUE(e.ended) << "still waiting 20 s after Ctrl-C";
    EXPECT_EQ(e.exitCode, row.exitCode);
    EXPECT_EQ(e.signal, row.signal);
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(e.err, row.err);
    EXPECT_EQ(KindOf(pipe).type, static_cast<mode_t>(S_IFIFO));
  }
}

// A pipe that another file takes the place of while the tool waits for its reader is not what the
// tool looked at: the file that took its name is refused, whatever it is, and stays as it was.
TEST_F(OutputTargetsTest, AFileThatTakesAPipesNameDuringTheWaitIsRefused) {
  const std::string pipe = dir_ + "/pipe.xtl";
  const std::string other = dir_ + "/other.txt";
  std::ofstream(other, std::ios::binary) << std::string(200000, 'x');
  const struct {
    const char* what;
    std::function<void()> swap;  // puts the other file in the pipe's place
    std::string kept;            // a file that must stay as it was
  } rows[] = {
      // Written in place, its old tail would stay.
      {"a regular file", [&] { fs::rename(other, pipe); }, pipe},
      {"a link to the registry store", [&] { fs::create_symlink(path_, pipe); }, path_},
      // One whose reader is not the one the tool waits for.
      {"another pipe", [&] { ::mkfifo(pipe.c_str(), 0600); }, ""},
  };
  for (const auto& row : rows) {
    for (const char* command : kCommands) {
      SCOPED_TRACE(std::string(row.what) + ", " + command);
      if (fs::symlink_status(pipe).type() == fs::file_type::regular) fs::rename(pipe, other);
      fs::remove(pipe);
      ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
      RunningTool tool(dir_, Command(command, pipe));
      ASSERT_TRUE(tool.Started());
      ASSERT_TRUE(WaitFor([&tool] { return tool.ErrorsSoFar().find("waiting") != std::string::npos; }));
      fs::remove(pipe);
      row.swap();
      // Compared by a digest: the regular file is too long to print when it differs.
      const size_t kept = std::hash<std::string>{}(row.kept.empty() ? "" : Slurp(row.kept));
      const Kind swapped = KindOf(pipe);
      const Ending e = tool.Wait(20);
      ASSERT_TRUE(e.ended) << "still waiting 20 s after the pipe was replaced";
      EXPECT_EQ(e.exitCode, 1);
      EXPECT_EQ(e.out, "");
      EXPECT_EQ(e.err, "vxhost: warning: nothing reads the pipe '" + pipe + "' yet: waiting for a reader\n" +
                           "vxhost: cannot write '" + pipe +
                           "': another file took the pipe's name while the tool waited for its reader\n");
      EXPECT_EQ(KindOf(pipe), swapped);
      if (!row.kept.empty()) {
        EXPECT_EQ(std::hash<std::string>{}(Slurp(row.kept)), kept);
      }
    }
  }
}

// Under a limit on the size of the files the tool makes (`ulimit -f`, as a quota meets a user),
// the write past it is a failure with its reason, never the end of the tool by SIGXFSZ: exit 1,
// "File too large", the file there before kept as it was and no temporary file left. (`card`
// alone: a construction's scratch file would meet the limit first.)
TEST_F(OutputTargetsTest, AFileSizeLimitIsAFailureWithItsReason) {
  const std::string out = dir_ + "/out.xtl";
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "a file there before" : "a new file");
    fs::remove(out);
    if (existing) std::ofstream(out) << "the old card";
    // Far less than a card's document, which is a few kilobytes.
    RunningTool tool(dir_, Command("card", out), 1024);
    ASSERT_TRUE(tool.Started());
    const Ending e = tool.Wait(kToolSeconds);
    EXPECT_EQ(e.signal, 0) << ::strsignal(e.signal);
    EXPECT_EQ(e.exitCode, 1);
    EXPECT_EQ(e.out, "");
    EXPECT_EQ(e.err, "vxhost: cannot write '" + out + "': File too large\n");
    EXPECT_EQ(fs::exists(out), existing);
    if (existing) {
      EXPECT_EQ(Slurp(out), "the old card");
    }
    for (const auto& entry : fs::directory_iterator(dir_))
      EXPECT_THAT(entry.path().filename().string(), ::testing::Not(StartsWith("."))) << entry.path();
  }
}

}  // namespace
