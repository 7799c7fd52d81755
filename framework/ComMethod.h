// The edge between the engine, which reports failures by exceptions, and the host, which gets
// result codes. A COM method runs its body through RunComMethod, which answers the body's own
// result or, when an exception leaves the body, the code its ExceptionCodes give for that kind of
// exception. No exception ever crosses into the host.
//
//   return RunComMethod(kOutOfMemoryElseUnexpected, [&] { return DoTheWork(); });
//
// A body may return an HRESULT (its answer) or nothing (S_OK).
#pragma once

#include <new>
#include <type_traits>
#include <utility>

#include "framework/CancelException.h"
#include "framework/InsufficientDiskSpaceError.h"
#include "platform/com/Types.h"

// The result code for each kind of exception that can leave a method's body.
struct ExceptionCodes {
  HRESULT outOfMemory;  // std::bad_alloc
  HRESULT cancelled;    // CancelException: the host asked to stop
  HRESULT noDiskSpace;  // InsufficientDiskSpaceError: no room for scratch files
  HRESULT other;        // any other exception
};

// A failed allocation is E_OUTOFMEMORY, any other exception `other`.
constexpr ExceptionCodes OutOfMemoryElse(HRESULT other) { return {E_OUTOFMEMORY, other, other, other}; }
// Every exception gives the same code.
constexpr ExceptionCodes AnyExceptionAs(HRESULT code) { return {code, code, code, code}; }

// The codes of most methods: E_OUTOFMEMORY for a failed allocation, E_UNEXPECTED otherwise.
inline constexpr ExceptionCodes kOutOfMemoryElseUnexpected = OutOfMemoryElse(E_UNEXPECTED);
// A construction: a cancellation is S_FALSE (a normal end, not a failure), a lack of scratch disk
// space E_OUTOFMEMORY, anything else (a failed allocation too) E_UNEXPECTED.
inline constexpr ExceptionCodes kConstructionCodes{E_UNEXPECTED, S_FALSE, E_OUTOFMEMORY, E_UNEXPECTED};

template <class Body>
HRESULT RunComMethod(const ExceptionCodes& codes, Body&& body) noexcept {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
      body();
      return S_OK;
    } else {
      return body();
    }
  } catch (const CancelException&) {
    return codes.cancelled;
  } catch (const InsufficientDiskSpaceError&) {
    return codes.noDiskSpace;
  } catch (const std::bad_alloc&) {
    return codes.outOfMemory;
  } catch (...) {
    return codes.other;
  }
}
