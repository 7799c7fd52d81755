// Exceptions named in words: the library's own say little more than their type.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "host/ExceptionText.h"
#include "host/ProjectReader.h"

namespace {

// The message of what `fn` throws.
std::string TextOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return ExceptionText(e);
  }
  return "(nothing thrown)";
}

TEST(ExceptionTextTest, TheLibrarysExceptionsAreNamedInWords) {
  const struct {
    const char* what;
    std::function<void()> thrown;
    std::string said;
  } cases[] = {
      {"memory refused", [] { throw std::bad_alloc(); }, "out of memory"},
      {"an array size beyond any", [] { throw std::bad_array_new_length(); }, "out of memory"},
      // A bad_alloc that says what ran out keeps its words.
      {"memory refused while a project was read", [] { throw ProjectOutOfMemory("p.json"); },
       "out of memory while the project file 'p.json' was read"},
      {"a size beyond a vector's", [] { std::vector<int>().reserve(std::vector<int>().max_size() + 1); },
       "a size too large to hold was asked (vector::reserve)"},
      // The system's reason; a text of the library's own is kept where it says more.
      {"a system call refused", [] { throw std::system_error(EAGAIN, std::generic_category()); },
       std::error_code(EAGAIN, std::generic_category()).message()},
      {"a system error with its own words", [] { throw std::system_error(ENOENT, std::generic_category(), "cannot open 'x'"); },
       "cannot open 'x': " + std::error_code(ENOENT, std::generic_category()).message()},
      {"an optional read empty", [] { (void)std::optional<int>().value(); }, "an unexpected failure (bad optional access)"},
      {"a call of nothing", [] { std::function<void()>()(); }, "an unexpected failure (bad_function_call)"},
      {"an index beyond a string", [] { (void)std::string("ab").at(5); },
       "an unexpected failure (basic_string::at: __n (which is 5) >= this->size() (which is 2))"},
      {"a number of no digits", [] { (void)std::stoi("x"); }, "an unexpected failure (stoi)"},
      // An exception in words of its own is given as it is.
      {"a failure in words", [] { throw std::runtime_error("the store is damaged"); }, "the store is damaged"},
  };
  for (const auto& c : cases) EXPECT_EQ(TextOf(c.thrown), c.said) << c.what;
}

}  // namespace
