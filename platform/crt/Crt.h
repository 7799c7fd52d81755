// The platform C runtime's random generator. The engine's results depend on this exact sequence
// (state * 214013 + 2531011, output bits 16..30), so every draw goes through here and never
// through glibc's rand or <random>. The state is process-wide and unguarded, as on the platform:
// only the host's calling thread draws from it.
#pragma once

#include <cstdint>

namespace crt {

inline constexpr int kRandMax = 32767;

void srand(unsigned int seed);
int rand();

// For tests: the raw generator state, to check how many draws a step makes.
std::uint32_t RandState();
void SetRandState(std::uint32_t state);

}  // namespace crt
