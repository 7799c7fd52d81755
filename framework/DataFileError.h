// Ends a construction whose style lacks a data file it cannot go without; the style answers
// E_UNEXPECTED and leaves the text, one line naming the folder or the file, for the host.
#pragma once

#include <stdexcept>
#include <string>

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
