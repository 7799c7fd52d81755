/*
 * Keeps the process-wide code page in an atomic; a negative value is rejected and leaves it
 * unchanged.
 */
#include "platform/crt/Mbcp.h"

#include <atomic>

namespace crt {
namespace {
std::atomic<int> g_codePage{0};
}

int _getmbcp() { return g_codePage.load(std::memory_order_relaxed); }

int _setmbcp(int codePage) {
  if (codePage < 0) return -1;
  g_codePage.store(codePage, std::memory_order_relaxed);
  return 0;
}

}  // namespace crt
