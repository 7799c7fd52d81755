/*
 * Backs each critical section with a heap-allocated recursive mutex; Delete frees it and nulls the
 * pointer.
 */
#include "platform/win32/CritSec.h"

void InitializeCriticalSection(CRITICAL_SECTION* cs) { cs->lock = new std::recursive_mutex; }

void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->lock->lock(); }

void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->lock->unlock(); }

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
  delete cs->lock;
  cs->lock = nullptr;
}
