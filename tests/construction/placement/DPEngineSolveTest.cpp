// The scratch-file side of the placement program: the free-space check and its errors, the
// cancel check, the progress it reports, and that no scratch file outlives Solve.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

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

TEST_F(DPEngineSolve, FailuresEndTheSolveWithoutLeavingAFile) {
  struct Row {
    const char* name;
    std::optional<std::uint64_t> freeSpace;
    int createError;
  };
  const Row rows[] = {
      {"too little free space", std::uint64_t{100}, 0},
      {"the scratch file cannot be made", std::nullopt, ENOSPC},
  };
  // The file holds (slack + 1) x sections ticks of 4 bytes: 33 x 4 x 4 = 528 bytes, which is
  // 1 MB in whole megabytes rounded up. The folder is named as the user gave it (TMPDIR).
  const std::string said = "no room for the placement's scratch file of 1 MB in the temporary folder '" +
                           dir_.string() + "'";
  for (const Row& r : rows) {
    testseams::SetTempDiskFaults(r.freeSpace, r.createError);
    DPEngine e;
    Setup(e);
    std::vector<int> starts;
    try {
      e.Solve(starts);
      ADD_FAILURE() << r.name << ": no error";
    } catch (const InsufficientDiskSpaceError& err) {
      EXPECT_EQ(err.what(), said) << r.name;
    }
    EXPECT_EQ(FilesLeft(), 0u) << r.name;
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
