#include <gtest/gtest.h>

#include <vector>

#include "platform/crt/Crt.h"

namespace {

std::vector<int> Draw(int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(crt::rand());
  return v;
}

TEST(CrtRand, ReproducesThePlatformSequence) {
  struct Case {
    unsigned seed;
    std::vector<int> first;
  };
  const Case cases[] = {
      {1, {41, 18467, 6334, 26500, 19169}},
      {0, {38, 7719, 21238}},
      {0xFFFFFFFFu, {35, 29739, 3374}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seed);
    crt::srand(c.seed);
    EXPECT_EQ(Draw(int(c.first.size())), c.first);
  }
}

TEST(CrtRand, StaysInRangeAndReseedingRepeats) {
  crt::srand(12345);
  auto a = Draw(1000);
  for (int v : a) {
    ASSERT_GE(v, 0);
    ASSERT_LE(v, crt::kRandMax);
  }
  crt::srand(12345);
  EXPECT_EQ(Draw(1000), a);
  // The state can be saved and put back, so a test can tell how many draws a step made.
  auto saved = crt::RandState();
  int next = crt::rand();
  crt::SetRandState(saved);
  EXPECT_EQ(crt::rand(), next);
  EXPECT_EQ(crt::kRandMax, 32767);
}

}  // namespace
