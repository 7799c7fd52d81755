#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/crt/crt.h"
#include "support/RandomSource.h"
#include "support/SecondsToRefTime.h"

namespace {

TEST(SecondsToRefTime, TruncatesTheDecimalValueTimesTenMillion) {
  const struct {
    float seconds;
    std::int64_t units;
  } cases[] = {
      {1.5f, 15000000},
      {-0.25f, -2500000},
      {0.00000005f, 0},
      {2.3f, 23000000},
      {-2.3f, -23000000},
      {0.1f, 1000000},
      {1.0f / 3.0f, 3333333},
      {0.0f, 0},
      {-0.0f, 0},
      {1e-7f, 1},
      {1.23456789e-5f, 123},
      {600.04f, 6000400000},
      {10800.25f, 108002500000},
      {16777217.0f, 167772160000000},  // the float nearest 16777217 is 16777216
      {1e12f, std::numeric_limits<std::int64_t>::max()},  // 10^19 units do not fit
      {-1e30f, std::numeric_limits<std::int64_t>::min()},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<std::int64_t>::max()},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(SecondsToRefTime(c.seconds), c.units) << c.seconds;
}

class Ran3Test : public testing::Test {
 protected:
  void SetUp() override {
    GetRan3State() = Ran3State{};
    crt::srand(1);
  }
  void TearDown() override { GetRan3State() = Ran3State{}; }

  static std::vector<double> Draws(int* seed, int n) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(Ran3(seed));
    return out;
  }
};

TEST_F(Ran3Test, ANegativeSeedSeedsTheTableAndBecomes31) {
  int seed = -1;
  const std::vector<double> first = Draws(&seed, 60);  // past one turn of the 55-entry table
  EXPECT_EQ(seed, 31);
  EXPECT_TRUE(GetRan3State().seeded);
  for (double v : first) {
    EXPECT_GE(v, 0.0);
    EXPECT_LT(v, 1.0);
  }
  // The sequence continues with seed 31; a negative seed restarts it.
  const std::vector<double> more = Draws(&seed, 5);
  EXPECT_NE(more[0], first[0]);
  seed = -1;
  EXPECT_EQ(Draws(&seed, 60), first);
  // Different seeds give different sequences.
  seed = -2;
  EXPECT_NE(Draws(&seed, 60), first);
}

TEST_F(Ran3Test, ASeedOfZeroSeedsOnlyAFreshState) {
  int zero = 0;
  const double fromFresh = Ran3(&zero);
  EXPECT_EQ(zero, 31);
  int reference = 0;
  GetRan3State() = Ran3State{};
  EXPECT_EQ(Ran3(&reference), fromFresh);

  int seeded = -5;
  const double a = Ran3(&seeded);
  int zeroAgain = 0;
  const double b = Ran3(&zeroAgain);  // continues the table seeded from -5
  EXPECT_EQ(zeroAgain, 0);
  int check = -5;
  GetRan3State() = Ran3State{};
  EXPECT_EQ(Ran3(&check), a);
  EXPECT_EQ(Ran3(&check), b);

  int lowest = std::numeric_limits<int>::min();  // its magnitude does not fit an int
  const double v = Ran3(&lowest);
  EXPECT_EQ(lowest, 31);
  EXPECT_GE(v, 0.0);
  EXPECT_LT(v, 1.0);
}

TEST_F(Ran3Test, ConstructingARandomSourceTakesExactlyFiftyPlatformDraws) {
  crt::srand(12345);
  const std::uint32_t before = crt::RandState();
  std::vector<int> expected;
  for (int i = 0; i < 50; ++i) expected.push_back(-crt::rand());
  const std::uint32_t after50 = crt::RandState();

  crt::SetRandState(before);
  const RandomSource source;
  EXPECT_EQ(crt::RandState(), after50);
  EXPECT_EQ(source.Slots(), expected);
}

TEST_F(Ran3Test, TheSameSrandGivesTheSameDraws) {
  const auto run = [](unsigned seed) {
    GetRan3State() = Ran3State{};
    crt::srand(seed);
    RandomSource source;
    std::vector<double> out;
    for (int i = 0; i < 200; ++i) out.push_back(source.Next());
    out.push_back(source.Uniform(-3.0f, 5.0f));
    return out;
  };
  const std::vector<double> a = run(7);
  EXPECT_EQ(run(7), a);
  EXPECT_NE(run(8), a);

  // Each Next takes one platform draw (the slot), and re-seeds the table the first time a slot is
  // used; the draw then comes from the shared table.
  GetRan3State() = Ran3State{};
  crt::srand(7);
  RandomSource source;
  const std::uint32_t before = crt::RandState();
  const int slot = crt::rand() % 50;
  crt::SetRandState(before);
  const int slotSeed = source.Slots()[static_cast<std::size_t>(slot)];
  source.Next();
  EXPECT_EQ(source.Slots()[static_cast<std::size_t>(slot)], slotSeed < 0 ? 31 : slotSeed);
  crt::SetRandState(before);
  crt::rand();
  const std::uint32_t afterOne = crt::RandState();
  crt::SetRandState(before);
  source.Next();
  EXPECT_EQ(crt::RandState(), afterOne);
}

TEST_F(Ran3Test, UniformStaysInItsRange) {
  crt::srand(99);
  RandomSource source;
  for (int i = 0; i < 5000; ++i) {
    const double u = source.Uniform(2.0f, 4.0f);
    ASSERT_GE(u, 2.0);
    ASSERT_LT(u, 4.0);
  }
  EXPECT_EQ(source.Uniform(1.5f, 1.5f), 1.5);
}

}  // namespace
