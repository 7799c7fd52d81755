#include "platform/crt/Crt.h"

namespace crt {
namespace {
std::uint32_t g_state = 1;  // the platform's generator starts as if seeded with 1
}

void srand(unsigned int seed) { g_state = seed; }

int rand() {
  g_state = g_state * 214013u + 2531011u;
  return static_cast<int>((g_state >> 16) & 0x7FFF);
}

std::uint32_t RandState() { return g_state; }
void SetRandState(std::uint32_t state) { g_state = state; }

}  // namespace crt
