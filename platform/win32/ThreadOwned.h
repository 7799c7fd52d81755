// One object of type T for each thread that asks for it, made on the thread's first Get and
// destroyed when the thread ends.
//
// A thread_local object with a destructor would do the same, but the C library registers such a
// destructor on the thread's first use of the object, allocating as it does so, and ends the
// process when that allocation fails. Here the object is made with new and kept under a thread
// key: running out of memory is a std::bad_alloc that the caller handles like any other.
//
// Keep an instance as a function-local static: it is made on first use whatever the order in
// which the library's objects are made, and it has no destructor to run at exit, while threads
// may still end.
#pragma once

#include <pthread.h>

#include <memory>
#include <new>

template <class T>
class ThreadOwned {
 public:
  ThreadOwned() noexcept : made_(pthread_key_create(&key_, &Destroy) == 0) {}
  ThreadOwned(const ThreadOwned&) = delete;
  ThreadOwned& operator=(const ThreadOwned&) = delete;

  // The calling thread's object, made (value-initialised) when it has none yet. Throws
  // std::bad_alloc when it cannot be made or kept.
  T& Get() {
    if (T* own = Find()) return *own;
    if (!made_) throw std::bad_alloc();
    auto fresh = std::make_unique<T>();
    if (pthread_setspecific(key_, fresh.get()) != 0) throw std::bad_alloc();
    return *fresh.release();
  }

  // The calling thread's object, or null when it has none yet; allocates nothing.
  T* Find() const noexcept { return made_ ? static_cast<T*>(pthread_getspecific(key_)) : nullptr; }

 private:
  static void Destroy(void* own) { delete static_cast<T*>(own); }

  pthread_key_t key_{};
  bool made_;
};
