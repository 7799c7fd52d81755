#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/crt/Crt.h"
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

// The subtractive generator written out afresh from its published description, kept apart from
// the code under test: 55 numbers below 10^9 made from the seed (the seed's complement to
// 161803398 placed at 55, then 1, the difference, ... scattered at positions 21 i mod 55),
// stirred four times (each entry less the one 31 places on, cyclically), then every draw is the
// entry at one cursor less the entry 31 places on, stored back. Modular arithmetic is done with
// a non-negative remainder in 64 bits instead of the conditional add.
class SubtractiveReference {
 public:
  explicit SubtractiveReference(long long seed) {
    const long long m = 1000000000;
    auto mod = [m](long long v) { return ((v % m) + m) % m; };
    long long prior = mod(161803398 - (seed < 0 ? -seed : seed));
    v_[55] = prior;
    long long current = 1;
    for (int i = 1; i < 55; ++i) {
      const int at = (21 * i) % 55;
      v_[at] = current;
      const long long nextValue = mod(prior - current);
      prior = current;
      current = nextValue;
    }
    for (int round = 0; round < 4; ++round)
      for (int i = 1; i <= 55; ++i) v_[i] = mod(v_[i] - v_[1 + (i + 30) % 55]);
  }

  // The draw as an integer below 10^9 (the generator returns it times 10^-9).
  long long Next() {
    a_ = a_ % 55 + 1;
    b_ = b_ % 55 + 1;
    v_[a_] = (((v_[a_] - v_[b_]) % 1000000000) + 1000000000) % 1000000000;
    return v_[a_];
  }

 private:
  long long v_[56] = {};
  int a_ = 0, b_ = 31;
};

// The platform rand, written out afresh too: x = x x 214013 + 2531011 (mod 2^32), draw bits 16..30.
class PlatformRandReference {
 public:
  explicit PlatformRandReference(unsigned seed) : x_(seed) {}
  int Next() {
    x_ = x_ * 214013u + 2531011u;
    return static_cast<int>((x_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t x_;
};

TEST_F(Ran3Test, FirstDrawsMatchTheSubtractiveGenerator) {
  // First draws of the reference for two seeds (as integers below 10^9), checked here so that the
  // reference itself is pinned: seed -1: 298227348, 715119168, 33021107, 874393600, 534194424;
  // seed -123456: 386572938, 700230243, 362181802, 253844915, 773588254.
  struct Row {
    int seed;
    std::vector<long long> first;
  };
  const Row rows[] = {
      {-1, {298227348, 715119168, 33021107, 874393600, 534194424}},
      {-123456, {386572938, 700230243, 362181802, 253844915, 773588254}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.seed);
    SubtractiveReference reference(r.seed);
    for (long long expected : r.first) EXPECT_EQ(reference.Next(), expected);

    // Ran3 gives the same numbers times 10^-9, well past one turn of the table.
    GetRan3State() = Ran3State{};
    SubtractiveReference again(r.seed);
    int seed = r.seed;
    for (int i = 0; i < 120; ++i) {
      const double draw = Ran3(&seed);
      ASSERT_EQ(draw, static_cast<double>(again.Next()) * 1e-9) << "draw " << i;
    }
  }
}

TEST_F(Ran3Test, RandomSourceDrawsMatchTheReferenceGenerators) {
  // A fresh state and srand(seed): the slots are the negated platform draws; every Next picks a
  // slot by a platform draw mod 50 and, the first time a slot is used, re-seeds the shared table
  // from it (the slot becomes 31). A slot that was 0 only continues the table once it is seeded.
  for (unsigned srandSeed : {1u, 2024u}) {
    SCOPED_TRACE(srandSeed);
    PlatformRandReference platform(srandSeed);
    std::vector<int> slots(50);
    for (int& slot : slots) slot = -platform.Next();
    const std::vector<int> initialSlots = slots;
    std::unique_ptr<SubtractiveReference> table;
    std::vector<double> expected;
    for (int i = 0; i < 300; ++i) {
      int& slot = slots[static_cast<std::size_t>(platform.Next() % 50)];
      if (slot < 0 || !table) {
        table = std::make_unique<SubtractiveReference>(slot);
        slot = 31;
      }
      expected.push_back(static_cast<double>(table->Next()) * 1e-9);
    }

    GetRan3State() = Ran3State{};
    crt::srand(srandSeed);
    RandomSource source;
    EXPECT_EQ(source.Slots(), initialSlots);
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(source.Next(), expected[i]) << "draw " << i;
  }
}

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
