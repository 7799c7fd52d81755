// Count-and-fill reading of host lists, shared by the analysis holders.
#pragma once

#include <cstring>
#include <string>
#include <vector>

namespace constr::hostlists {

// Asks for the count, allocates exactly that many elements and calls the fill once, also for a
// count of 0. A negative count is read as 0.
template <class E, class CountFn, class FillFn>
std::vector<E> Read(CountFn count, FillFn fill) {
  int n = count();
  std::vector<E> buffer(n > 0 ? static_cast<size_t>(n) : 0u);
  fill(buffer.data());
  return buffer;
}

// A zero-terminated name of the given length: a buffer of length + 1 bytes, filled once. The
// result stops at the first zero and never reads past the buffer.
template <class FillFn>
std::string ReadName(int length, FillFn fill) {
  size_t size = (length > 0 ? static_cast<size_t>(length) : 0u) + 1;
  std::vector<char> buffer(size, '\0');
  fill(buffer.data());
  return std::string(buffer.data(), strnlen(buffer.data(), size));
}

}  // namespace constr::hostlists
