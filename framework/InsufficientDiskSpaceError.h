// Ends a construction that has no room for its scratch data; the style answers E_OUTOFMEMORY.
// The text names the step that lacked space.
#pragma once

#include <stdexcept>
#include <string>

class InsufficientDiskSpaceError : public std::runtime_error {
 public:
  explicit InsufficientDiskSpaceError(const std::string& what) : std::runtime_error(what) {}
  explicit InsufficientDiskSpaceError(const char* what) : std::runtime_error(what) {}
  InsufficientDiskSpaceError(const InsufficientDiskSpaceError&) = default;
  ~InsufficientDiskSpaceError() override = default;
};
