#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/InsufficientDiskSpaceError.h"
#include "support/TempFile.h"
#include "testing/TestSeams.h"

namespace fs = std::filesystem;
using utils::SeekOrigin;
using utils::TempFile;
using utils::TempName;

namespace {

// Each test gets a temporary folder of its own, so the sweep never meets the files of anything
// else running on this machine.
class TempFileTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) savedTmp_ = old;
    std::string pattern = (fs::temp_directory_path() / "scratch-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    setenv("TMPDIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    testseams::SetTempDiskFaults({}, 0);
    testseams::SetTempNameRemovalError(0);
    if (savedTmp_) {
      setenv("TMPDIR", savedTmp_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    fs::remove_all(folder_);
  }
  std::set<std::string> Names() const { return NamesIn(folder_); }
  static std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
  }

  // The files of the test's folder that the process's handles lead to, each once (a named file
  // has two handles): a file without a name shows as its former path followed by " (deleted)".
  std::vector<std::string> OpenFiles(const std::string& process = "self") const {
    std::set<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/" + process + "/fd", ec)) {
      const std::string target = fs::read_symlink(e.path(), ec).string();
      if (!ec && target.rfind(folder_.string() + "/", 0) == 0) found.insert(target);
    }
    return {found.begin(), found.end()};
  }

  fs::path folder_;
  std::optional<std::string> savedTmp_;
};

TEST_F(TempFileTest, CreatesAPrivateUniqueFileThatLivesWithTheObject) {
  std::string firstName;
  {
    TempFile a;
    TempFile b;
    EXPECT_EQ(a.GetName(), "");
    EXPECT_EQ(a.GetWideName(), L"");
    const std::int64_t none = 0;
    ASSERT_TRUE(a.Create(none, TempName::Kept));
    ASSERT_TRUE(b.Create(none, TempName::Kept));
    firstName = a.GetName();
    EXPECT_NE(a.GetName(), b.GetName());
    const fs::path p = a.GetName();
    EXPECT_EQ(p.parent_path(), folder_);
    EXPECT_EQ(p.filename().string().rfind("vxl", 0), 0u);
    EXPECT_EQ(p.extension(), ".tmp");
    EXPECT_EQ(a.GetWideName(), std::wstring(a.GetName().begin(), a.GetName().end()));
    struct stat st{};
    ASSERT_EQ(stat(a.GetName().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    a.Close();
    EXPECT_FALSE(a.IsOpen());
    EXPECT_TRUE(fs::exists(firstName));  // closing keeps the file
  }
  EXPECT_FALSE(fs::exists(firstName));  // destroying removes it
  EXPECT_TRUE(Names().empty());
}

// By default the file has no name from the moment Create returns: the folder shows nothing, the
// handle alone leads to the file, and closing the handle ends it.
TEST_F(TempFileTest, AFileWithoutANameLivesOnlyThroughItsHandle) {
  TempFile f;
  ASSERT_TRUE(f.Create());
  EXPECT_TRUE(f.IsOpen());
  EXPECT_EQ(f.GetName(), "");
  EXPECT_EQ(f.GetWideName(), L"");
  EXPECT_TRUE(Names().empty());
  const std::vector<std::string> open = OpenFiles();
  ASSERT_EQ(open.size(), 1u);
  const std::string leaf = fs::path(open[0]).filename().string();
  EXPECT_EQ(leaf.rfind("vxl", 0), 0u) << leaf;
  EXPECT_EQ(leaf.substr(leaf.size() - 14), ".tmp (deleted)") << leaf;

  const char text[] = "rows";
  const int count = 4;
  ASSERT_TRUE(f.Write(text, count));
  const std::int64_t zero = 0;
  ASSERT_EQ(f.Seek(zero, SeekOrigin::Begin), 0);
  char back[4] = {};
  ASSERT_TRUE(f.Read(back, count));
  EXPECT_EQ(std::string(back, 4), "rows");

  f.Close();
  EXPECT_FALSE(f.IsOpen());
  EXPECT_TRUE(OpenFiles().empty());
  EXPECT_TRUE(Names().empty());
}

TEST_F(TempFileTest, PreSizedFileIsReservedAndPositionedAtTheStart) {
  for (const TempName naming : {TempName::Removed, TempName::Kept}) {
    const bool kept = naming == TempName::Kept;
    SCOPED_TRACE(kept ? "name kept" : "name removed");
    TempFile f;
    const std::int64_t size = 4096;
    ASSERT_TRUE(f.Create(size, naming));
    // The file as its handle sees it, named or not.
    const std::vector<std::string> open = OpenFiles();
    ASSERT_EQ(open.size(), 1u);
    if (kept) EXPECT_EQ(open[0], f.GetName());
    else EXPECT_EQ(open[0].substr(open[0].size() - 10), " (deleted)") << open[0];
    EXPECT_EQ(Names().size(), kept ? 1u : 0u);
    std::string handle;
    for (const auto& e : fs::directory_iterator("/proc/self/fd"))
      if (fs::read_symlink(e.path()).string() == open[0]) handle = e.path().string();
    struct stat st {};
    ASSERT_EQ(stat(handle.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 4096);
    EXPECT_GE(st.st_blocks * 512, 4096);  // the space is allocated, not a hole
    const std::int64_t zero = 0;
    const SeekOrigin fromCurrent = SeekOrigin::Current;
    EXPECT_EQ(f.Seek(zero, fromCurrent), 0);
  }
  EXPECT_TRUE(Names().empty());
}

TEST_F(TempFileTest, WritesReadsAndSeeksAreCheckedAndReported) {
  TempFile f;
  const std::int64_t size = 64;
  ASSERT_TRUE(f.Create(size));
  const std::int32_t row[4] = {1, -2, 3, 400000};
  const int rowBytes = sizeof row;
  const std::int64_t at = 16;
  const SeekOrigin fromStart = SeekOrigin::Begin;
  const SeekOrigin fromEnd = SeekOrigin::End;
  ASSERT_EQ(f.Seek(at, fromStart), 16);
  ASSERT_TRUE(f.Write(row, rowBytes));
  EXPECT_TRUE(f.Flush());
  ASSERT_EQ(f.Seek(at, fromStart), 16);
  std::int32_t back[4] = {};
  ASSERT_TRUE(f.Read(back, rowBytes));
  EXPECT_EQ(std::vector<std::int32_t>(back, back + 4), std::vector<std::int32_t>(row, row + 4));

  const std::int64_t back8 = -8;
  EXPECT_EQ(f.Seek(back8, fromEnd), 56);
  EXPECT_FALSE(f.Read(back, rowBytes)) << "8 bytes left, 16 asked: a short read is a failure";
  const std::int64_t before = -1;
  const auto badMethod = static_cast<SeekOrigin>(3);  // outside the enumeration
  EXPECT_EQ(f.Seek(before, fromStart), -1);
  EXPECT_EQ(f.Seek(at, badMethod), -1);
  const int negative = -1;
  EXPECT_FALSE(f.Write(row, negative));

  f.Close();
  EXPECT_FALSE(f.Write(row, rowBytes));
  EXPECT_FALSE(f.Read(back, rowBytes));
  EXPECT_FALSE(f.Flush());
  EXPECT_EQ(f.Seek(at, fromStart), -1);

  TempFile never;
  EXPECT_FALSE(never.Write(row, rowBytes));
  const std::int64_t minus = -5;
  EXPECT_FALSE(never.Create(minus));
  EXPECT_EQ(never.GetName(), "");
}

// The sweep that every Create runs deletes only what Create itself makes: "vxl", 16 upper-case
// hexadecimal digits, ".tmp", as a regular file of this user that nobody holds locked. Every
// other entry, however its name begins, may be the user's own. Each row has a folder of its own
// holding its one entry, and one Create (whose own file keeps no name) runs over it.
TEST_F(TempFileTest, OneCreateSweepsOnlyUnlockedFilesOfTheScratchNameShape) {
  enum class Kind { File, Locked, Folder, Link, OtherUser };
  const struct {
    const char* name;
    Kind kind;
    bool deleted;
  } rows[] = {
      {"vxl0123456789ABCDEF.tmp", Kind::File, true},
      {"vxl0123456789ABCDEF.tmp", Kind::Locked, false},  // held by a live scratch file's owner
      {"vxl", Kind::File, false},
      {"vxlan-notes.txt", Kind::File, false},
      {"vxl.txt", Kind::File, false},
      {"vxl0123456789ABCDEF.tmp.bak", Kind::File, false},
      {"vxl0123456789ABCDEF.txt", Kind::File, false},
      {"avxl0123456789ABCDEF.tmp", Kind::File, false},
      {"vxl0123456789ABCDE.tmp", Kind::File, false},    // 15 digits
      {"vxl0123456789ABCDEF0.tmp", Kind::File, false},  // 17 digits
      {"vxl0123456789ABCDEG.tmp", Kind::File, false},   // G is no hexadecimal digit
      {"vxl-123456789ABCDEF.tmp", Kind::File, false},
      {"vxl0123456789abcdef.tmp", Kind::File, false},  // Create writes upper case only
      {"vxl0123456789ABCDEF.tmp", Kind::Folder, false},
      {"vxl0123456789ABCDEF.tmp", Kind::Link, false},
      {"vxl0123456789ABCDEF.tmp", Kind::OtherUser, false},
  };
  int row = 0;
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " (row " + std::to_string(row) + ")");
    const fs::path folder = folder_ / ("row" + std::to_string(row++));
    fs::create_directory(folder);
    setenv("TMPDIR", folder.c_str(), 1);
    const std::string path = (folder / r.name).string();
    std::set<std::string> others;  // what the row puts in the folder besides its entry
    int holder = -1;
    switch (r.kind) {
      case Kind::File:
      case Kind::Locked:
      case Kind::OtherUser:
        std::ofstream(path) << "the user's text";
        break;
      case Kind::Folder:
        fs::create_directory(path);
        break;
      case Kind::Link:
        std::ofstream(folder / "target") << "the user's text";
        fs::create_symlink(folder / "target", path);
        others.insert("target");
        break;
    }
    if (r.kind == Kind::Locked) {
      // flock locks belong to an open file description: a second open() holds the lock as
      // another process would, against the sweep's own open().
      holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(holder, 0);
      ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    if (r.kind == Kind::OtherUser) {
      if (geteuid() != 0) continue;  // only root can give a file to another user (CI runs as root)
      ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }

    TempFile f;
    ASSERT_TRUE(f.Create());
    std::set<std::string> expected = others;
    if (!r.deleted) expected.insert(r.name);
    EXPECT_EQ(NamesIn(folder), expected);

    if (holder >= 0) {
      // Let go, the file is stale: the next sweep deletes it.
      close(holder);
      TempFile next;
      ASSERT_TRUE(next.Create());
      EXPECT_EQ(NamesIn(folder), others) << "once nobody holds it";
    }
  }
}

TEST_F(TempFileTest, ALiveFileSurvivesTheSweepOfAnotherCreateEvenWhenClosed) {
  const std::int64_t none = 0;
  TempFile first;
  ASSERT_TRUE(first.Create(none, TempName::Kept));
  first.Close();
  TempFile second;
  ASSERT_TRUE(second.Create(none, TempName::Kept));
  utils::DeleteStaleTempFiles();
  EXPECT_TRUE(fs::exists(first.GetName()));
  EXPECT_TRUE(fs::exists(second.GetName()));
}

// Two processes each hold a live file; both run the sweep; neither loses its file.
TEST_F(TempFileTest, TwoProcessesNeverDeleteEachOthersLiveFiles) {
  int toChild[2];
  int toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(toChild[1]);
    close(toParent[0]);
    int status = 0;
    {
      TempFile mine;
      const std::int64_t size = 128;
      if (!mine.Create(size, TempName::Kept)) _exit(10);
      const std::string name = mine.GetName() + "\n";
      if (write(toParent[1], name.data(), name.size()) != static_cast<ssize_t>(name.size())) _exit(11);
      char go = 0;
      if (read(toChild[0], &go, 1) != 1) _exit(12);  // the parent has swept
      utils::DeleteStaleTempFiles();
      TempFile another;  // its Create sweeps as well
      if (!another.Create()) _exit(13);
      if (access(mine.GetName().c_str(), F_OK) != 0) status = 14;
      const char done = 'd';
      if (write(toParent[1], &done, 1) != 1) _exit(15);
      if (read(toChild[0], &go, 1) != 1) _exit(16);  // the parent has checked its file
    }
    _exit(status);
  }
  close(toChild[0]);
  close(toParent[1]);
  std::string childName;
  char c = 0;
  while (read(toParent[0], &c, 1) == 1 && c != '\n') childName += c;
  ASSERT_FALSE(childName.empty());

  TempFile mine;
  const std::int64_t none = 0;
  ASSERT_TRUE(mine.Create(none, TempName::Kept));
  utils::DeleteStaleTempFiles();
  EXPECT_TRUE(fs::exists(childName)) << "the parent's sweep removed the child's live file";
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  EXPECT_TRUE(fs::exists(mine.GetName())) << "the child's sweep removed the parent's live file";
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_FALSE(fs::exists(childName)) << "the child's file goes with the child's object";
  close(toChild[1]);
  close(toParent[0]);
}

// A process killed while it holds its scratch files: the one without a name leaves nothing, not
// even for a moment before the next sweep; a named one stays until the next Create sweeps it.
TEST_F(TempFileTest, AKilledProcessLeavesNoFileWithoutAName) {
  for (const TempName naming : {TempName::Removed, TempName::Kept}) {
    const bool kept = naming == TempName::Kept;
    SCOPED_TRACE(kept ? "name kept" : "name removed");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(ready[0]);
      TempFile mine;
      const std::int64_t size = 1 << 20;
      if (!mine.Create(size, naming)) _exit(10);
      const char row[16] = {};
      const int count = sizeof row;
      if (!mine.Write(row, count)) _exit(11);
      if (write(ready[1], "r", 1) != 1) _exit(12);
      for (;;) pause();  // until the kill
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    // The child's handle leads to its file, which is in the folder only when it kept its name.
    const std::vector<std::string> open = OpenFiles(std::to_string(pid));
    EXPECT_EQ(open.size(), 1u);
    EXPECT_EQ(Names().size(), kept ? 1u : 0u);
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Names().size(), kept ? 1u : 0u) << "after the kill";
    TempFile next;
    ASSERT_TRUE(next.Create());
    EXPECT_TRUE(Names().empty()) << "the next creation sweeps what a killed process left";
  }
}

TEST_F(TempFileTest, AFullDiskFailsAtCreateAndLeavesNothing) {
  // What the placement engine does with the two answers: a lack of space ends the construction.
  const auto engineStep = [](std::int64_t needed) {
    if (static_cast<std::uint64_t>(needed) > utils::GetTempDiskFreeSpace())
      throw InsufficientDiskSpaceError("DPEngine segScoresFile");
    TempFile file;
    if (!file.Create(needed)) throw InsufficientDiskSpaceError("DPEngine prvStartsFile");
  };

  EXPECT_GT(utils::GetTempDiskFreeSpace(), 0u);
  testseams::SetTempDiskFaults(1000, 0);
  EXPECT_EQ(utils::GetTempDiskFreeSpace(), 1000u);
  EXPECT_THROW(
      {
        try {
          engineStep(4096);
        } catch (const InsufficientDiskSpaceError& e) {
          EXPECT_STREQ(e.what(), "DPEngine segScoresFile");
          throw;
        }
      },
      InsufficientDiskSpaceError);

  // The free space looked sufficient but the disk fills up before the reservation.
  testseams::SetTempDiskFaults(1u << 30, ENOSPC);
  for (const TempName naming : {TempName::Removed, TempName::Kept}) {
    TempFile f;
    const std::int64_t size = 4096;
    errno = 0;
    EXPECT_FALSE(f.Create(size, naming));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(f.GetName(), "");
    EXPECT_TRUE(Names().empty()) << "a failed creation leaves no file behind";
    EXPECT_TRUE(OpenFiles().empty()) << "nor a handle";
  }
  EXPECT_THROW(
      {
        try {
          engineStep(4096);
        } catch (const InsufficientDiskSpaceError& e) {
          EXPECT_STREQ(e.what(), "DPEngine prvStartsFile");
          throw;
        }
      },
      InsufficientDiskSpaceError);

  testseams::SetTempDiskFaults({}, 0);
  EXPECT_NO_THROW(engineStep(4096));
  EXPECT_TRUE(Names().empty());
}

// Without any test seam: a file-size limit makes the kernel refuse the reservation, and a write
// past it, with EFBIG and the signal SIGXFSZ, whose default action ends the process. The child
// keeps that default disposition, as a host may: it must live on, with the thread's signal mask
// as it was and no SIGXFSZ left pending.
TEST_F(TempFileTest, TheFileSizeLimitFailsTheCallAndNeverEndsTheProcess) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const rlimit limit{1 << 16, 1 << 16};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    const auto signalState = [](bool& blocked, bool& pending) {
      sigset_t mask;
      sigset_t waiting;
      if (pthread_sigmask(SIG_BLOCK, nullptr, &mask) != 0 || sigpending(&waiting) != 0) _exit(11);
      blocked = sigismember(&mask, SIGXFSZ) == 1;
      pending = sigismember(&waiting, SIGXFSZ) == 1;
    };
    bool blocked = true;
    bool pending = true;
    for (const TempName naming : {TempName::Removed, TempName::Kept}) {
      TempFile big;
      const std::int64_t size = 1 << 20;
      errno = 0;
      if (big.Create(size, naming)) _exit(12);
      if (errno != EFBIG) _exit(13);
      signalState(blocked, pending);
      if (blocked || pending) _exit(14);

      // A file that fits, then a write that would carry it past the limit.
      TempFile small;
      const std::int64_t fits = 1 << 12;
      if (!small.Create(fits, naming)) _exit(15);
      const std::int64_t nearEnd = (1 << 16) - 2;
      if (small.Seek(nearEnd, SeekOrigin::Begin) != nearEnd) _exit(16);
      const char row[16] = {};
      const int count = sizeof row;
      errno = 0;
      if (small.Write(row, count)) _exit(17);
      if (errno != EFBIG) _exit(18);
      signalState(blocked, pending);
      if (blocked || pending) _exit(19);
    }
    // A thread that holds SIGXFSZ itself keeps it held, and the signal stays its own to take.
    sigset_t xfsz;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    if (pthread_sigmask(SIG_BLOCK, &xfsz, nullptr) != 0) _exit(20);
    {
      TempFile big;
      const std::int64_t size = 1 << 20;
      if (big.Create(size) || errno != EFBIG) _exit(21);
    }
    signalState(blocked, pending);
    if (!blocked || !pending) _exit(22);
    const timespec now{};
    if (sigtimedwait(&xfsz, nullptr, &now) != SIGXFSZ) _exit(23);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "");
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Names().empty());
}

// A folder that lets a file be made but not its name removed (append-only; some network and FUSE
// file systems refuse to remove an open file): the file keeps its name, held locked as a named
// file is, and serves; it goes with the object.
TEST_F(TempFileTest, WhereTheNameCannotBeRemovedTheFileKeepsItLockedAndServes) {
  for (const int refused : {EPERM, EBUSY, EACCES}) {
    SCOPED_TRACE(std::strerror(refused));
    testseams::SetTempNameRemovalError(refused);
    std::string name;
    {
      TempFile f;
      const std::int64_t size = 4096;
      ASSERT_TRUE(f.Create(size));
      name = f.GetName();
      ASSERT_FALSE(name.empty());
      EXPECT_EQ(fs::path(name).parent_path(), folder_);
      EXPECT_EQ(Names(), (std::set<std::string>{fs::path(name).filename().string()}));
      EXPECT_EQ(fs::file_size(name), 4096u);
      const char text[] = "rows";
      const int count = 4;
      ASSERT_TRUE(f.Write(text, count));
      const std::int64_t zero = 0;
      ASSERT_EQ(f.Seek(zero, SeekOrigin::Begin), 0);
      char back[4] = {};
      ASSERT_TRUE(f.Read(back, count));
      EXPECT_EQ(std::string(back, 4), "rows");

      // Held locked, also after Close: another holder cannot lock it and no sweep takes it.
      f.Close();
      const int other = open(name.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(other, 0);
      EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
      close(other);
      TempFile second;
      ASSERT_TRUE(second.Create());
      utils::DeleteStaleTempFiles();
      EXPECT_TRUE(fs::exists(name));
    }
    EXPECT_FALSE(fs::exists(name)) << "the name goes with the object";
    EXPECT_TRUE(Names().empty());
  }
}

// A folder that removes no name at all, as an append-only folder: a file's data goes when it ends
// and its name stays on an empty file; the sweep empties a stale file of the user's it cannot
// remove, and leaves alone a live one, one of another name and what it can remove.
TEST_F(TempFileTest, WhereNoNameCanBeRemovedAnEndedFileIsLeftEmpty) {
  testseams::SetTempNameRemovalError(EPERM, true);
  const auto size = [](const fs::path& p) { return fs::file_size(p); };
  // Left by a killed run: a stale file of the name shape, full; one of another shape. Held by a
  // live process: one full, one as empty as an ended file.
  const fs::path stale = folder_ / "vxl00000000000000AB.tmp";
  const fs::path other = folder_ / "vxl-mine.tmp";
  const fs::path held = folder_ / "vxl00000000000000CD.tmp";
  const fs::path heldEmpty = folder_ / "vxl00000000000000EF.tmp";
  for (const fs::path& p : {stale, other, held}) std::ofstream(p) << std::string(3000, 'x');
  std::ofstream{heldEmpty};
  int holders[2];
  for (int i = 0; i < 2; ++i) {
    holders[i] = open((i == 0 ? held : heldEmpty).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holders[i], 0);
    ASSERT_EQ(flock(holders[i], LOCK_EX), 0);
  }

  std::string removed, kept;
  {
    TempFile r;
    TempFile k;
    const std::int64_t bytes = 4096;
    ASSERT_TRUE(r.Create(bytes));  // its sweep meets the three files
    EXPECT_EQ(size(stale), 0u) << "the stale file is emptied";
    EXPECT_EQ(size(other), 3000u);
    EXPECT_EQ(size(held), 3000u);
    ASSERT_TRUE(k.Create(bytes, TempName::Kept));
    removed = r.GetName();
    kept = k.GetName();
    ASSERT_FALSE(removed.empty()) << "the folder refused to remove the name";
    const char text[] = "rows";
    const int count = 4;
    ASSERT_TRUE(r.Write(text, count));
    ASSERT_TRUE(k.Write(text, count));
    EXPECT_EQ(size(removed), 4096u);
    EXPECT_EQ(utils::CountEmptyStaleTempFiles(), 1u) << "the live files are not counted";
    EXPECT_FALSE(k.Discard()) << "a name stays";
    EXPECT_EQ(size(kept), 0u);
  }
  EXPECT_EQ(size(removed), 0u) << "emptied when the object went";
  EXPECT_EQ(Names(), (std::set<std::string>{fs::path(removed).filename().string(), fs::path(kept).filename().string(),
                                            stale.filename().string(), other.filename().string(),
                                            held.filename().string(), heldEmpty.filename().string()}));
  // The two ended files and the stale one; not the held ones, nor one of another name.
  EXPECT_EQ(utils::CountEmptyStaleTempFiles(), 3u);
  const int ended = open(removed.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(ended, 0);
  EXPECT_EQ(flock(ended, LOCK_EX | LOCK_NB), 0) << "no longer held: stale for a later sweep";
  close(ended);

  // Once the folder removes names again, the first sweep takes every stale file; a file without
  // a name ends leaving no name.
  testseams::SetTempNameRemovalError(0);
  for (const int holder : holders) close(holder);
  TempFile next;
  ASSERT_TRUE(next.Create());
  EXPECT_EQ(Names(), (std::set<std::string>{other.filename().string()}));
  EXPECT_TRUE(next.Discard());
  EXPECT_EQ(utils::CountEmptyStaleTempFiles(), 0u);
}

// The same with a real append-only folder, where the system allows one (root, and a file system
// with the attribute). There the name outlives the object too, on an empty file, and the sweep
// empties a full stale file it cannot remove; unlocked, they are stale, and the first sweep that
// can remove them does.
TEST_F(TempFileTest, AnAppendOnlyFolderStillGivesAScratchFile) {
  const fs::path folder = folder_ / "append-only";
  fs::create_directory(folder);
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dir, 0);
  int flags = 0;
  if (ioctl(dir, FS_IOC_GETFLAGS, &flags) != 0) {
    close(dir);
    GTEST_SKIP() << "the file system keeps no attributes: " << std::strerror(errno);
  }
  const int plain = flags;
  flags |= FS_APPEND_FL;
  if (ioctl(dir, FS_IOC_SETFLAGS, &flags) != 0) {
    close(dir);
    GTEST_SKIP() << "the folder cannot be made append-only here: " << std::strerror(errno);
  }
  struct Restore {
    int dir;
    int flags;
    ~Restore() {
      ioctl(dir, FS_IOC_SETFLAGS, &flags);
      close(dir);
    }
  } restore{dir, plain};
  setenv("TMPDIR", folder.c_str(), 1);
  // Left by a killed run before the folder was made append-only (a new file may still be made in
  // it; only removing one is refused).
  const fs::path stale = folder / "vxl00000000000000AB.tmp";
  std::ofstream(stale) << std::string(3000, 'x');

  std::string name;
  {
    TempFile f;
    const std::int64_t size = 4096;
    ASSERT_TRUE(f.Create(size)) << std::strerror(errno);
    EXPECT_EQ(fs::file_size(stale), 0u) << "the sweep empties what it cannot remove";
    name = f.GetName();
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(NamesIn(folder), (std::set<std::string>{fs::path(name).filename().string(), stale.filename().string()}));
    const char text[] = "rows";
    const int count = 4;
    EXPECT_TRUE(f.Write(text, count));
    const int other = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "held locked while it lives";
    close(other);
  }
  EXPECT_EQ(fs::file_size(name), 0u) << "emptied when the object went";
  EXPECT_EQ(utils::CountEmptyStaleTempFiles(), 2u);
  ASSERT_EQ(ioctl(dir, FS_IOC_SETFLAGS, &plain), 0);
  TempFile next;
  ASSERT_TRUE(next.Create());
  EXPECT_TRUE(NamesIn(folder).empty()) << "the stale name is swept once the folder allows it";
}

TEST_F(TempFileTest, MissingFolderFailsCleanly) {
  setenv("TMPDIR", (folder_ / "does-not-exist").c_str(), 1);
  TempFile f;
  EXPECT_FALSE(f.Create());
  EXPECT_EQ(f.GetName(), "");
  EXPECT_EQ(utils::GetTempDiskFreeSpace(), 0u);
  utils::DeleteStaleTempFiles();  // nothing to do, no failure
}

}  // namespace
