/*
 * Checks the process-wide progress state reached through LockProgressState, which hands out a
 * locked handle. SetProgress and ReportProgress store a value and its total. ReportProgress and
 * CheckCancel also turn a pending cancel request into one CancelException and clear it, while
 * SetProgress leaves it pending. A CancelStopScope names a flag that such a cancel raises on its
 * own thread. The fixture resets the state before and after each test, since a value or request
 * left behind would carry into the next.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/InsufficientDiskSpaceError.h"
#include "framework/ProgressState.h"

namespace {

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override { *LockProgressState() = ProgressState(); }
  void TearDown() override { *LockProgressState() = ProgressState(); }

  static int Stored() { return LockProgressState()->Progress(); }
  static void RequestCancel() { LockProgressState()->RequestCancel(); }
  static bool Pending() { return LockProgressState()->IsCancelRequested(); }
  // True when another thread can take the lock now (so no one holds it).
  static bool LockIsFree() {
    // The read runs on another thread, so a handle this thread still held would keep it waiting
    // and the five-second wait would end without a ready result.
    return std::async(std::launch::async, [] { return LockProgressState()->Total(); })
               .wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }
};

TEST_F(ProgressTest, ARisingValueIsStoredPlusOneAnyOtherAsItIs) {
  enum Op { Report, Set };
  struct Step {
    Op op;
    int value;
    int stored;
  };
  // Two constructions of a process: the pipeline's reports around the placement engine's values
  // for four sections, then a second construction that starts from what the first left behind.
  const Step steps[] = {
      {Report, 5, 6},   {Report, 10, 11}, {Set, 25, 26},   {Set, 40, 41},  {Set, 55, 56},
      {Report, 70, 71}, {Report, 75, 76}, {Report, 80, 81}, {Report, 5, 5}, {Report, 5, 5},
      {Report, 10, 11}, {Set, 10, 10},    {Set, 11, 12},    {Set, 11, 11},  {Set, 0, 0},
  };
  // Traced: after 80 is stored as 81, Report 5 is lower and stored as 5, the next 5 is equal and
  // stays 5, then 10 rises and becomes 11 while Set 10 falls back to 10.
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << (s.op == Report ? "ReportProgress(" : "SetProgress(") << s.value << ")");
    if (s.op == Report)
      ReportProgress(s.value, 100);
    else
      SetProgress(s.value, 100);
    EXPECT_EQ(Stored(), s.stored);
    EXPECT_EQ(LockProgressState()->Total(), 100);
  }
}

TEST_F(ProgressTest, ManySectionsCanRepeatOrFallBackByOne) {
  // With 100 sections the placement engine's first values are 10, 11, 11.
  ReportProgress(10, 100);
  std::vector<int> stored;
  for (int i = 1; i <= 3; ++i) {
    // By integer division the values are 10, 11, 11. 10 is below the stored 11 and kept, 11 rises
    // and becomes 12, and the repeated 11 falls back to 11.
    SetProgress(i * 60 / 100 + 10, 100);
    stored.push_back(Stored());
  }
  EXPECT_EQ(stored, (std::vector<int>{10, 12, 11}));
}

TEST_F(ProgressTest, TheTotalIsStoredAsGiven) {
  SetProgress(3, 7);
  EXPECT_EQ(LockProgressState()->Total(), 7);
  // 3 rises over the reset value 0, so it is stored as 4; the total 7 is kept, not scaled to 100.
  EXPECT_EQ(Stored(), 4);
}

TEST_F(ProgressTest, APendingCancelStoresTheProgressThenThrowsOnceAndClears) {
  ReportProgress(70, 100);
  RequestCancel();
  try {
    ReportProgress(75, 100);
    FAIL() << "no cancellation";
  } catch (const CancelException& e) {
    EXPECT_STREQ(e.what(), "Cancel request");
  }
  // The value is stored before the throw, and the lock is released by then; a handle held past the
  // throw would make LockIsFree fail.
  EXPECT_EQ(Stored(), 76);
  EXPECT_FALSE(Pending());
  EXPECT_TRUE(LockIsFree());
  EXPECT_NO_THROW(ReportProgress(80, 100));
  EXPECT_NO_THROW(CheckCancel());
}

TEST_F(ProgressTest, CheckCancelThrowsWithoutStoringAndOtherwiseChangesNothing) {
  SetProgress(40, 100);
  EXPECT_NO_THROW(CheckCancel());
  EXPECT_EQ(Stored(), 41);
  RequestCancel();
  EXPECT_THROW(CheckCancel(), CancelException);
  EXPECT_EQ(Stored(), 41);
  EXPECT_FALSE(Pending());
  EXPECT_TRUE(LockIsFree());
}

TEST_F(ProgressTest, SetProgressNeverThrowsAndLeavesTheRequestPending) {
  RequestCancel();
  EXPECT_NO_THROW(SetProgress(20, 100));
  EXPECT_TRUE(Pending());
  EXPECT_THROW(ReportProgress(30, 100), CancelException);
}

TEST_F(ProgressTest, TwoRequestsBeforeTheNextCheckGiveOneCancellation) {
  RequestCancel();
  // The request is a flag, not a count, so two requests give a single throw.
  RequestCancel();
  EXPECT_THROW(ReportProgress(5, 100), CancelException);  // a request made while nothing ran
  EXPECT_NO_THROW(ReportProgress(10, 100));
  EXPECT_NO_THROW(CheckCancel());
}

// A cancel thrown on a thread raises the flag that the thread's innermost scope names, and no
// other: not an outer scope's while an inner one lives, not another thread's, none once the
// scopes have ended; no flag is raised while no cancel is pending.
TEST_F(ProgressTest, ACancelRaisesTheStopFlagOfTheThrowingThreadsInnermostScope) {
  std::atomic<bool> outer{false}, inner{false}, other{false};
  // named makes sure the other thread's scope exists before any cancel here; finish keeps that
  // scope alive until the checks end.
  std::promise<void> named, finish;
  std::future<void> finishing = finish.get_future();
  std::thread elsewhere([&] {
    CancelStopScope scope(&other);
    named.set_value();
    finishing.wait();
  });
  named.get_future().wait();
  {
    CancelStopScope o(&outer);
    ReportProgress(10, 100);
    // No request is pending, so CheckCancel neither throws nor raises the flag.
    CheckCancel();
    EXPECT_FALSE(outer);
    {
      CancelStopScope i(&inner);
      RequestCancel();
      EXPECT_THROW(ReportProgress(20, 100), CancelException);
      EXPECT_TRUE(inner);
      EXPECT_FALSE(outer);
    }
    RequestCancel();
    EXPECT_THROW(CheckCancel(), CancelException);
    EXPECT_TRUE(outer);
    {
      // A scope with a null flag hides the outer one: the cancel is still thrown, but no flag is
      // raised.
      CancelStopScope none(nullptr);
      outer = false;
      RequestCancel();
      EXPECT_THROW(CheckCancel(), CancelException);
      EXPECT_FALSE(outer);
    }
  }
  inner = false;
  RequestCancel();
  EXPECT_THROW(CheckCancel(), CancelException);
  EXPECT_FALSE(outer);
  EXPECT_FALSE(inner);
  EXPECT_FALSE(other);
  finish.set_value();
  elsewhere.join();
  EXPECT_FALSE(Pending());
}

TEST_F(ProgressTest, ReportsFromOneThreadAndReadsFromAnotherSeeWholeValues) {
  auto reader = std::async(std::launch::async, [] {
    int last = 0;
    for (int i = 0; i < 20000; ++i) {
      auto state = LockProgressState();
      int p = state->Progress();
      // Values up to 99 are stored at most one higher, so anything outside 0..101 or a total other
      // than 100 is reported as -1.
      if (p < 0 || p > 101 || state->Total() != 100) return -1;
      last = p;
    }
    return last;
  });
  for (int i = 0; i < 20000; ++i) SetProgress(i % 100, 100);
  EXPECT_GE(reader.get(), 0);
}

TEST(ConstructionFailures, CarryTheirTextAndTheirFamily) {
  InsufficientDiskSpaceError disk("DPEngine segScoresFile");
  // InsufficientDiskSpaceError is a std::runtime_error and CancelException a std::logic_error; a
  // copy keeps the text.
  const std::runtime_error& asRuntime = disk;
  EXPECT_STREQ(asRuntime.what(), "DPEngine segScoresFile");
  CancelException cancel("Cancel request");
  const std::logic_error& asLogic = cancel;
  CancelException copy(cancel);
  EXPECT_STREQ(asLogic.what(), "Cancel request");
  EXPECT_STREQ(copy.what(), "Cancel request");
}

}  // namespace
