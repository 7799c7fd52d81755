// Ends a construction whose style lacks a data file it cannot go without; the style answers
// E_UNEXPECTED and leaves the text, one line naming the folder or the file, for the host.
#pragma once

#include <new>
#include <stdexcept>
#include <string>

#include "framework/EngineFailure.h"

class DataFileError : public std::runtime_error {
 public:
  explicit DataFileError(const std::string& what) : std::runtime_error(what) {}
  DataFileError(const DataFileError&) = default;
  ~DataFileError() override = default;
};

// Empty when `folder` is a folder; otherwise the line "the style's data folder '<folder>' is
// missing" (the folder shown without its last separator).
std::string MissingDataFolder(const std::wstring& folder);

// Empty when `path` is a file this process can open for reading; otherwise the line "'<path>'
// cannot be read".
std::string UnreadableDataFile(const std::wstring& path);

// Memory that ran out while a data file of the style was read (opened, descrambled, parsed or its
// values taken): an OutOfMemoryIn whose text names the file ("out of memory while the text-style
// file '/s/Y31903_Bramel/Y31903_Bramel_Credits.xml' was read"). It says nothing of the file: a
// reader that catches it never takes the file for damaged or missing.
class DataFileOutOfMemory : public OutOfMemoryIn {
 public:
  // `kind` names the sort of file ("text-style file", "data file").
  DataFileOutOfMemory(const char* kind, const std::wstring& path);
  const char* what() const noexcept override { return text_.what(); }

 private:
  std::runtime_error text_;  // copied without allocating, as an exception must be
};

// Runs `body`, the reading of the data file `path`, and gives its result; a std::bad_alloc that
// leaves it becomes DataFileOutOfMemory(kind, path). The text is made after the body has let go
// of what it held. When even that text cannot be made, the plain std::bad_alloc passes on.
template <class Body>
decltype(auto) ReadingDataFile(const char* kind, const std::wstring& path, Body&& body) {
  try {
    return body();
  } catch (const DataFileOutOfMemory&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw DataFileOutOfMemory(kind, path);
  }
}
