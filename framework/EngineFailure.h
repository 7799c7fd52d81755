// Failures of a construction that carry a reason for the user: the style hands their text to the
// host as its error information, and the host shows it as the reason the construction failed.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

// A failure inside the engine, said in words a user understands ("the placement's scratch file
// in the temporary folder '/tmp' was damaged while in use"); the construction answers
// E_UNEXPECTED for it, as for any failure that is neither a cancel nor a lack of disk space.
class EngineFailure : public std::runtime_error {
 public:
  explicit EngineFailure(const std::string& reason) : std::runtime_error(reason) {}
  EngineFailure(const EngineFailure&) = default;
  ~EngineFailure() override = default;
};

// Memory ran out in a named step of the engine. It is a std::bad_alloc, so every handler of one
// treats it as such (the construction answers E_UNEXPECTED); what() is the reason for the user
// ("out of memory while the pictures were read"). It holds a static text only: nothing is
// allocated to make it while memory is short.
class OutOfMemoryIn : public std::bad_alloc {
 public:
  explicit OutOfMemoryIn(const char* reason) noexcept : reason_(reason) {}
  const char* what() const noexcept override { return reason_; }

 private:
  const char* reason_;
};

// Runs `body` and gives its result; a std::bad_alloc that leaves it becomes OutOfMemoryIn(reason),
// unless it already names the inner step where it happened.
template <class Body>
decltype(auto) NamingOutOfMemory(const char* reason, Body&& body) {
  try {
    return body();
  } catch (const OutOfMemoryIn&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryIn(reason);
  }
}
