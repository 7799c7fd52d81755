#include "framework/ComMethod.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>

namespace {

// Four distinct codes, so a code answered for the wrong kind of exception shows.
constexpr ExceptionCodes kDistinct{MakeHResult(0x80040001u), MakeHResult(0x80040002u), MakeHResult(0x80040003u),
                                   MakeHResult(0x80040004u)};

TEST(RunComMethod, EachKindOfExceptionGivesItsOwnCode) {
  const struct {
    const char* what;
    std::function<void()> body;
    HRESULT expected;
  } cases[] = {
      {"bad_alloc", [] { throw std::bad_alloc(); }, kDistinct.outOfMemory},
      {"cancel", [] { throw CancelException("Cancel request"); }, kDistinct.cancelled},
      {"disk space", [] { throw InsufficientDiskSpaceError("DPEngine segScoresFile"); }, kDistinct.noDiskSpace},
      // The two engine exceptions derive from logic_error and runtime_error: those bases alone
      // are "other".
      {"logic_error", [] { throw std::logic_error("x"); }, kDistinct.other},
      {"runtime_error", [] { throw std::runtime_error("x"); }, kDistinct.other},
      {"not an exception class", [] { throw 42; }, kDistinct.other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunComMethod(kDistinct, c.body), c.expected);
  }
}

TEST(RunComMethod, AnswersTheBodysResultWhenNothingIsThrown) {
  EXPECT_EQ(RunComMethod(kDistinct, [] { return E_POINTER; }), E_POINTER);
  EXPECT_EQ(RunComMethod(kDistinct, [] { return S_FALSE; }), S_FALSE);
  int runs = 0;
  EXPECT_EQ(RunComMethod(kDistinct, [&] { ++runs; }), S_OK);  // a body without a result
  EXPECT_EQ(runs, 1);
}

}  // namespace
