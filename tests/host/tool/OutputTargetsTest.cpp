// Where `--out` may point: a new name, a regular file, symbolic links, pipes, devices and a
// folder, for `construct` and `card` alike, run as a user runs the tool. Each target keeps its
// kind; the file or the reader gets the whole document.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// Each kind of target, one row: what is there before, the name given to --out, where the document
// must arrive (a file, or a reader of a pipe), and what the name and the file it leads to are
// after. The first row's new file is the document the other rows must get byte for byte.
TEST_F(OutputTargetsTest, EachKindOfTargetKeepsItsKindAndGetsTheDocument) {
  const std::string pipe = dir_ + "/pipe.xtl";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // A pipe in a folder that takes no new file: the pipe itself is written, nothing is made beside
  // it (a user other than root would be refused a temporary file there).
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
      {"a regular file", [this] { std::ofstream(dir_ + "/old.xtl") << "old text"; }, dir_ + "/old.xtl",
       dir_ + "/old.xtl", kNoReader},
      // The link's text is relative: it is read from the link's folder, not the tool's.
      {"a link to a regular file",
       [this] {
         std::ofstream(dir_ + "/real.xtl") << "old text";
         fs::create_symlink("real.xtl", dir_ + "/link.xtl");
       },
       dir_ + "/link.xtl", dir_ + "/real.xtl", kNoReader},
      // chain.xtl -> sub/hop.xtl -> ../end.xtl (from sub/): every link is followed, each from its
      // own folder.
      {"a chain of links",
       [this] {
         std::ofstream(dir_ + "/end.xtl") << "old text";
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
      const Kind before = KindOf(row.out);
      const Kind receiverBefore = KindOf(row.receiver);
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
      const Result r = Run(Command(command, row.out));
      const std::string received = reader ? reader->Finish() : Slurp(row.receiver);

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
      // A file the links lead to is a regular file now; a pipe stays the pipe.
      EXPECT_EQ(KindOf(row.receiver), receiverBefore.type == S_IFIFO ? receiverBefore : (Kind{S_IFREG, "", 0}));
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

}  // namespace
