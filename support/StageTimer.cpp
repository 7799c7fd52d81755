/*
 * Stores the process's stage listener in one atomic pointer, set with release ordering and read
 * with acquire ordering.
 */
#include "support/StageTimer.h"

#include <atomic>

namespace utils {

namespace {
std::atomic<StageListener*> g_listener{nullptr};
}  // namespace

void SetStageListener(StageListener* listener) { g_listener.store(listener, std::memory_order_release); }

StageListener* GetStageListener() { return g_listener.load(std::memory_order_acquire); }

}  // namespace utils
