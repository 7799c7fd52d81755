/*
 * Builds the one-line texts that tell the host a data folder is missing or a data file cannot be
 * read, and the text of DataFileOutOfMemory; each shows the wide path converted lossily to UTF-8.
 */
#include "framework/DataFileError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win32/CodePage.h"

namespace {

std::string Shown(const std::wstring& path) { return WideToUtf8Lossy(path); }

}  // namespace

DataFileOutOfMemory::DataFileOutOfMemory(const char* kind, const std::wstring& path)
    : OutOfMemoryIn("out of memory while a data file was read"),
      text_("out of memory while the " + std::string(kind) + " '" + Shown(path) + "' was read") {}

std::string MissingDataFolder(const std::wstring& folder) {
  // Trailing separators are dropped, so "/s/data//" is checked and shown as "/s/data", while a
  // lone "/" stays because the loop stops at one character.
  std::wstring shown = folder;
  while (shown.size() > 1 && (shown.back() == L'/' || shown.back() == L'\\')) shown.pop_back();
  struct stat info {};
  if (stat(Shown(shown).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "";
  return "the style's data folder '" + Shown(shown) + "' is missing";
}

std::string UnreadableDataFile(const std::wstring& path) {
  const std::string narrow = Shown(path);
  // Opened without blocking, so a pipe or device put in the file's place does not hold the style.
  const int fd = ::open(narrow.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    struct stat info {};
    // Only a regular file counts: a folder or device that opens still gets the error line.
    const bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (regular) return "";
  }
  return "'" + narrow + "' cannot be read";
}
