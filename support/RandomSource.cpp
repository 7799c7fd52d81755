/*
 * Runs one shared subtractive generator and the slot-based RandomSource on top of it. Every slot
 * draws from the one g_state table, so a reseed through any slot restarts the sequence for all
 * slots.
 */
#include "support/RandomSource.h"

#include <cstdint>

#include "platform/crt/Crt.h"

namespace {

constexpr int kMBig = 1000000000;
constexpr int kMSeed = 161803398;

Ran3State g_state;

}  // namespace

Ran3State& GetRan3State() { return g_state; }

double Ran3(int* seed) {
  Ran3State& s = g_state;
  if (*seed < 0 || !s.seeded) {
    s.seeded = true;
    // |seed| taken in 64 bits so the most negative int has a magnitude; the difference is then
    // read as an unsigned 32-bit number, as the generator always did.
    const std::int64_t magnitude = *seed < 0 ? -static_cast<std::int64_t>(*seed) : *seed;
    // A seed of -5 gives start 161803393, which is below kMBig, so mj begins at 161803393.
    const auto start = static_cast<std::uint32_t>(static_cast<std::int64_t>(kMSeed) - magnitude);
    int mj = static_cast<int>(start % static_cast<std::uint32_t>(kMBig));
    s.table[55] = mj;
    int mk = 1;
    for (int i = 1; i <= 54; ++i) {
      const int ii = (21 * i) % 55;
      s.table[ii] = mk;
      mk = mj - mk;
      if (mk < 0) mk += kMBig;
      mj = s.table[ii];
    }
    for (int k = 1; k <= 4; ++k) {
      for (int i = 1; i <= 55; ++i) {
        s.table[i] -= s.table[1 + (i + 30) % 55];
        if (s.table[i] < 0) s.table[i] += kMBig;
      }
    }
    s.next = 0;
    s.nextp = 31;
    *seed = 31;
  }
  if (++s.next == 56) s.next = 1;
  if (++s.nextp == 56) s.nextp = 1;
  int mj = s.table[s.next] - s.table[s.nextp];
  if (mj < 0) mj += kMBig;
  s.table[s.next] = mj;
  // mj is at most kMBig - 1, so the result stays below 1.
  return mj * 1e-9;
}

RandomSource::RandomSource() : slots_(kSlots) {
  // The negative seeds make each slot's first draw reseed the shared table. That draw sets the
  // slot to 31, so later draws through the same slot do not reseed.
  for (int& slot : slots_) slot = -crt::rand();
}

double RandomSource::Next() { return Ran3(&slots_[crt::rand() % kSlots]); }

double RandomSource::Uniform(float a, float b) { return a + Next() * (b - a); }
