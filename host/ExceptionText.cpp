#include "host/ExceptionText.h"

#include <any>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <variant>

namespace {

// The library's exceptions name their type ("std::bad_alloc", "bad_function_call") or the
// function that threw ("vector::reserve", "stoi"): a text of one word, or none.
bool OnlyAName(const std::string& text) { return text.find(' ') == std::string::npos; }

// The library's exceptions for a fault of the program itself: a value used as what it is not, an
// empty one read, a call of nothing, an index out of bounds.
bool AFaultOfTheProgram(const std::exception& e) {
  return dynamic_cast<const std::logic_error*>(&e) || dynamic_cast<const std::bad_cast*>(&e) ||
         dynamic_cast<const std::bad_typeid*>(&e) || dynamic_cast<const std::bad_optional_access*>(&e) ||
         dynamic_cast<const std::bad_variant_access*>(&e) || dynamic_cast<const std::bad_any_cast*>(&e) ||
         dynamic_cast<const std::bad_function_call*>(&e) || dynamic_cast<const std::bad_weak_ptr*>(&e) ||
         dynamic_cast<const std::bad_exception*>(&e);
}

}  // namespace

std::string ExceptionText(const std::exception& e) {
  const std::string what = e.what() ? e.what() : "";
  if (dynamic_cast<const std::bad_alloc*>(&e)) return OnlyAName(what) ? "out of memory" : what;
  if (dynamic_cast<const std::length_error*>(&e)) return "a size too large to hold was asked (" + what + ")";
  if (const auto* system = dynamic_cast<const std::system_error*>(&e)) {
    const std::string reason = system->code().message();
    if (OnlyAName(what)) return reason;
    return what;
  }
  if (OnlyAName(what) || AFaultOfTheProgram(e))
    return what.empty() ? "an unexpected failure" : "an unexpected failure (" + what + ")";
  return what;
}
