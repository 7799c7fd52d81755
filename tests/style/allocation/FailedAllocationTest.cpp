// A style object whose allocations fail part-way through a call: the call reports
// E_OUTOFMEMORY and hands out nothing (the sanitizer build also sees that nothing leaks).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/style/object/StyleFixture.h"

namespace {
// Allocations left before the one that fails; below 0: none fails.
std::atomic<long> g_allocationsBeforeFailure{-1};

void* Allocate(std::size_t size) {
  if (g_allocationsBeforeFailure.load() >= 0 && g_allocationsBeforeFailure.fetch_sub(1) == 0) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Every plain form, so that what one allocates another frees the same way.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace style::test {
namespace {

class FailedAllocation : public StyleFixture {};

// Fails the first allocation of the call, then the second, and so on until the call has made
// all it needs: each failure gives E_OUTOFMEMORY with every text output null.
TEST_F(FailedAllocation, StyleDetailsAreAllOrNothing) {
  int failures = 0;
  for (long n = 0; n < 1000; ++n) {
    UINT id = 7;
    BSTR texts[5] = {};
    g_allocationsBeforeFailure = n;
    const HRESULT hr = styleItf->GetStyleDetails(&id, &texts[0], &texts[1], &texts[2], &texts[3], &texts[4]);
    const bool failed = g_allocationsBeforeFailure.load() < 0;
    g_allocationsBeforeFailure = -1;
    if (!failed) {
      ASSERT_EQ(hr, S_OK);
      EXPECT_EQ(id, 31903u);
      for (BSTR& t : texts) {
        EXPECT_NE(t, nullptr);
        SysFreeString(t);
      }
      break;
    }
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    ++failures;
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(id, 7u);  // untouched
    for (BSTR& t : texts) {
      EXPECT_EQ(t, nullptr);
      SysFreeString(t);
    }
  }
  // The name, the folder and the two paths each take memory of their own.
  EXPECT_GE(failures, 3);
}

}  // namespace
}  // namespace style::test
