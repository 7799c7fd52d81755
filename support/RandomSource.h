// Random streams: 50 seed slots over one shared subtractive generator (Knuth's, in the ran3 form
// with the seed reset to 31). The draws depend on the platform C runtime's rand (which slot, the
// slots' initial seeds) and on the order of every draw in the process.
#pragma once

#include <vector>

// The one generator state of this module, shared by every RandomSource; not guarded by a lock
// (used on the host's calling thread only). Index 0 of the table is not used.
struct Ran3State {
  int table[56] = {};
  int next = 0;
  int nextp = 0;
  bool seeded = false;
};

// The module's shared state (tests reset it by assigning Ran3State{}).
Ran3State& GetRan3State();

// One draw in [0, 1) from the shared state. A negative *seed, or a state never seeded, (re)seeds
// the table from |*seed| and sets *seed to 31; a seed of 0 therefore seeds only a fresh state.
double Ran3(int* seed);

class RandomSource {
 public:
  static constexpr int kSlots = 50;

  // Slot k = -crt::rand(), drawn in slot order (exactly 50 draws of the platform rand).
  RandomSource();

  // Ran3 on the slot chosen by crt::rand() mod 50 (one platform draw per call).
  double Next();

  // a + Next() x (b - a), in double: in [a, b) for a < b (b - a is taken in float).
  double Uniform(float a, float b);

  const std::vector<int>& Slots() const { return slots_; }

 private:
  std::vector<int> slots_;
};
