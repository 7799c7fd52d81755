// The platform's critical section: a lock that the owning thread may enter again (each Enter is
// matched by a Leave). Initialize before the first use and Delete after the last.
#pragma once

#include <mutex>

struct CRITICAL_SECTION {
  std::recursive_mutex* lock = nullptr;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
