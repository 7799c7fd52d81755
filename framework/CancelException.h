// Ends a construction that the host asked to cancel; the style answers S_FALSE for it.
#pragma once

#include <stdexcept>
#include <string>

class CancelException : public std::logic_error {
 public:
  explicit CancelException(const std::string& what) : std::logic_error(what) {}
  explicit CancelException(const char* what) : std::logic_error(what) {}
  CancelException(const CancelException&) = default;
  ~CancelException() override = default;
};
