// The scratch-file side of the placement program: the free-space check and its errors, the
// cancel check, the progress it reports, and that no scratch file outlives Solve.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "construction/DPEngine.h"
#include "framework/CancelException.h"
#include "framework/InsufficientDiskSpaceError.h"
#include "framework/ProgressState.h"
#include "platform/crt/Crt.h"
#include "support/TempFile.h"
#include "testing/TestSeams.h"

namespace fs = std::filesystem;

namespace {

using constr::DPEngine;
using constr::TimeSegment;

class DPEngineSolve : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dpengine-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    const char* old = std::getenv("TMPDIR");
    oldTmp_ = old ? old : "";
    hadTmp_ = old != nullptr;
    ::setenv("TMPDIR", dir_.c_str(), 1);
    SetProgress(0, 100);
  }
  void TearDown() override {
    testseams::SetTempDiskFaults({}, 0);
    testseams::SetTempNameRemovalError(0);
    testseams::SetChunkListener({});
    if (LockProgressState()->IsCancelRequested()) {
      try {
        CheckCancel();
      } catch (const CancelException&) {
      }
    }
    if (hadTmp_)
      ::setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
    fs::remove_all(dir_);
  }

  // Four sections of 2 ticks on 40 ticks: slack 32, so the program needs its scratch file.
  void Setup(DPEngine& e) {
    std::vector<TimeSegment> media(4, TimeSegment(0.0f, 0.5f, -1));
    crt::srand(3);
    e.Setup(media, 10.0f, {0.0f}, {{0.5f, 0.5f, 0.9f, 0.5f, 0.5f}}, {}, {}, std::vector<std::vector<float>>(4),
            std::vector<std::vector<float>>(4));
  }

  std::size_t FilesLeft() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  // The process's handles that lead to a file of the folder that no longer has a name.
  std::size_t UnnamedFilesHeld() const {
    std::size_t held = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
      const std::string target = fs::read_symlink(e.path(), ec).string();
      if (!ec && target.rfind((dir_ / "vxl").string(), 0) == 0 && target.ends_with(" (deleted)")) ++held;
    }
    return held;
  }

  fs::path dir_;
  std::string oldTmp_;
  bool hadTmp_ = false;
};

TEST_F(DPEngineSolve, ReportsProgressPerSectionAndLeavesNoFile) {
  DPEngine e;
  Setup(e);
  std::vector<int> starts;
  e.Solve(starts);
  EXPECT_EQ(starts.size(), 4u);
  // Sections 1..3 of 4 report 25, 40 and 55; a rising value is stored one higher.
  EXPECT_EQ(LockProgressState()->Progress(), 56);
  EXPECT_EQ(FilesLeft(), 0u);
}

// While the rows stream through the scratch file the folder shows nothing: the file has no name
// from its creation on, so a construction killed at any moment leaves no file behind.
TEST_F(DPEngineSolve, TheScratchFileHasNoNameWhileTheRowsAreWritten) {
  std::atomic<int> chunks = 0;
  std::atomic<std::size_t> visible = 0;
  std::atomic<std::size_t> held = 0;
  testseams::SetChunkListener([&](const char* step, int) {
    if (std::string_view(step) != "placement") return;
    ++chunks;
    visible += FilesLeft();
    held += UnnamedFilesHeld();
  });
  struct ListenerOff {
    ~ListenerOff() { testseams::SetChunkListener({}); }
  } off;
  DPEngine e;
  Setup(e);
  std::vector<int> starts;
  e.Solve(starts);
  EXPECT_EQ(starts.size(), 4u);
  ASSERT_GT(chunks.load(), 0);
  EXPECT_EQ(visible.load(), 0u);
  EXPECT_EQ(held.load(), static_cast<std::size_t>(chunks.load())) << "every chunk runs while the file is held";
  EXPECT_EQ(UnnamedFilesHeld(), 0u) << "the file ends with the solve";
}

// A temporary folder that removes no name (an append-only folder): the solve works as anywhere
// else, its file stays under its name emptied, and the engine has one line for the user that
// counts the empty scratch files left there, this one's included. Where names go, it says nothing.
TEST_F(DPEngineSolve, AFolderThatKeepsNamesGetsEmptyFilesAndOneLine) {
  DPEngine plain;
  Setup(plain);
  std::vector<int> expected;
  plain.Solve(expected);
  EXPECT_EQ(plain.ScratchFolderNotice(), "");
  testseams::SetTempNameRemovalError(EPERM, true);
  const std::string folder = "the temporary folder '" + dir_.string() + "' does not let files be removed: ";
  const std::string way = " there; TMPDIR can name another folder";
  for (const char* left : {"1 empty scratch file stays", "2 empty scratch files stay"}) {
    SCOPED_TRACE(left);
    DPEngine e;
    Setup(e);
    std::vector<int> starts;
    e.Solve(starts);
    EXPECT_EQ(starts, expected);
    EXPECT_EQ(e.ScratchFolderNotice(), folder + left + way);
  }
  EXPECT_EQ(FilesLeft(), 2u);
  for (const auto& f : fs::directory_iterator(dir_)) EXPECT_EQ(f.file_size(), 0u) << f.path();
}

TEST_F(DPEngineSolve, FailuresEndTheSolveWithoutLeavingAFile) {
  struct Row {
    const char* name;
    std::optional<std::uint64_t> freeSpace;
    int createError;
    std::string reason;  // what follows the folder's name; empty when the engine gives none
  };
  // A failed call is named by the system's reason; a lack of space only when space was lacking.
  // Where the free space alone said no, the folder is left to the host to look at.
  const Row rows[] = {
      {"too little free space", std::uint64_t{100}, 0, ""},
      {"the disk full at the reservation", std::uint64_t{2'400'000}, ENOSPC, ": too little free space (2 MB free)"},
      {"the file-size limit", std::nullopt, EFBIG, ": File too large"},
      {"a quota", std::nullopt, EDQUOT, ": Disk quota exceeded"},
      {"a folder refusing the file", std::nullopt, EACCES, ": it cannot be written (Permission denied)"},
      {"a read-only folder", std::nullopt, EROFS, ": it cannot be written (Read-only file system)"},
      {"a folder removed meanwhile", std::nullopt, ENOENT, ": it does not exist"},
  };
  // The file holds (slack + 1) x sections ticks of 4 bytes: 33 x 4 x 4 = 528 bytes, which is
  // 1 KB in whole kilobytes rounded up. The folder is named as the user gave it (TMPDIR).
  const std::string said =
      "no room for the placement's scratch file of 1 KB in the temporary folder '" + dir_.string() + "'";
  for (const Row& r : rows) {
    testseams::SetTempDiskFaults(r.freeSpace, r.createError);
    DPEngine e;
    Setup(e);
    std::vector<int> starts;
    try {
      e.Solve(starts);
      ADD_FAILURE() << r.name << ": no error";
    } catch (const InsufficientDiskSpaceError& err) {
      EXPECT_EQ(err.what(), said + r.reason) << r.name;
    }
    EXPECT_EQ(FilesLeft(), 0u) << r.name;
  }
}

// The room the file needs is named rounded up: in kilobytes (10^3 bytes) below a megabyte, else
// in megabytes (10^6 bytes). One section of one tick (0.25 s) on a movie of T seconds leaves
// slack T / 0.25 - 1, so the file holds T / 0.25 ticks of 4 bytes: 16 x T bytes.
TEST_F(DPEngineSolve, TheRoomNeededIsNamedInKilobytesBelowAMegabyte) {
  const struct {
    float seconds;
    const char* size;
  } rows[] = {
      {2812.5f, "45 KB"},    // 45,000 bytes
      {2812.75f, "46 KB"},   // 45,004 bytes: 45.004 KB rounded up
      {62437.5f, "999 KB"},  // 999,000 bytes
      {62437.75f, "1 MB"},   // 999,004 bytes: 1000 KB rounded up, which is 1 MB
      {62500.0f, "1 MB"},    // 1,000,000 bytes
      {62500.25f, "2 MB"},   // 1,000,004 bytes: 1.000004 MB rounded up
  };
  testseams::SetTempDiskFaults(std::uint64_t{100}, 0);  // refused before any file is made
  for (const auto& r : rows) {
    SCOPED_TRACE(r.seconds);
    DPEngine e;
    crt::srand(3);
    e.Setup({TimeSegment(0.0f, 0.25f, -1)}, r.seconds, {0.0f}, {{0.5f, 0.5f, 0.9f, 0.5f, 0.5f}}, {}, {},
            std::vector<std::vector<float>>(1), std::vector<std::vector<float>>(1));
    std::vector<int> starts;
    try {
      e.Solve(starts);
      ADD_FAILURE() << "no error";
    } catch (const InsufficientDiskSpaceError& err) {
      EXPECT_EQ(err.what(), "no room for the placement's scratch file of " + std::string(r.size) +
                                " in the temporary folder '" + dir_.string() + "'");
    }
  }
}

TEST_F(DPEngineSolve, PendingCancelStopsAtTheFirstSectionBoundary) {
  DPEngine e;
  Setup(e);
  LockProgressState()->RequestCancel();
  std::vector<int> starts;
  EXPECT_THROW(e.Solve(starts), CancelException);
  EXPECT_EQ(FilesLeft(), 0u);
  EXPECT_EQ(LockProgressState()->Progress(), 0) << "the cancel check comes before the progress";
}

// A cancel requested while a row is scanned ends the scan within a few chunks rather than at the
// next section. Three sections of 2, 3 and 1 s (8 + 12 + 4 = 24 ticks) on 2,000 s (8,000 ticks)
// on one thread: slack 7,976, so each row has 7,977 offsets, 63 chunks of 128 (62 x 128 = 7,936).
// Only a row's scan has four chunks or more; the first row's are numbered from 0 (no earlier row
// is written beside it). The request comes as chunk 3 of that row begins, its fourth: 59 chunks of
// the row are left.
TEST_F(DPEngineSolve, ACancelDuringARowsScanEndsItWithinAFewChunks) {
  DPEngine e;
  e.SetThreadCount(1);
  std::vector<TimeSegment> media = {TimeSegment(0.0f, 2.0f, -1), TimeSegment(0.0f, 3.0f, -1),
                                    TimeSegment(0.0f, 1.0f, -1)};
  crt::srand(7);
  e.Setup(media, 2000.0f, {0.0f}, {{0.5f, 0.5f, 0.9f, 0.5f, 0.5f}}, {}, {}, std::vector<std::vector<float>>(3),
          std::vector<std::vector<float>>(3));
  ASSERT_EQ(e.Slack(), 7976);
  int after = -1;  // chunks begun after the request
  testseams::SetChunkListener([&](const char* step, int chunk) {
    if (std::string(step) != "placement") return;
    if (after >= 0) {
      ++after;
    } else if (chunk == 3) {
      LockProgressState()->RequestCancel();
      after = 0;
    }
  });
  std::vector<int> starts;
  EXPECT_THROW(e.Solve(starts), CancelException);
  ASSERT_GE(after, 0) << "the request was never made";
  EXPECT_LE(after, 10) << "of the 59 left in the row";
  EXPECT_EQ(FilesLeft(), 0u);
}

TEST_F(DPEngineSolve, SlackZeroNeedsNoScratchFile) {
  testseams::SetTempDiskFaults(std::uint64_t{0}, ENOSPC);  // any scratch file would fail
  DPEngine e;
  std::vector<TimeSegment> media(2, TimeSegment(0.0f, 1.0f, -1));
  crt::srand(1);
  e.Setup(media, 2.0f, {0.0f}, {{0, 0, 1, 0, 0}}, {}, {}, {{}, {}}, {{}, {}});
  std::vector<int> starts;
  e.Solve(starts);
  EXPECT_EQ(starts, (std::vector<int>{0, 4}));
}

}  // namespace
