// A guard on the stack that holds a critical section while it lives and reaches the guarded
// object through it. Leaving the scope, also by an exception, leaves the critical section.
#pragma once

#include "platform/win32/CritSec.h"

template <class T>
class LockedState {
 public:
  LockedState(T* object, CRITICAL_SECTION* lock) : object_(object), lock_(lock) { EnterCriticalSection(lock_); }
  ~LockedState() { LeaveCriticalSection(lock_); }
  LockedState(const LockedState&) = delete;
  LockedState& operator=(const LockedState&) = delete;

  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }

 private:
  T* object_;
  CRITICAL_SECTION* lock_;
};
