/*
 * Checks names taken from data files for any way out of the data folder and joins the accepted
 * ones onto the folder, splitting on both separators. ResolveDataPath always runs LeavesDataFolder
 * first, so it only ever joins a name that passed the check.
 */
#include "support/DataPath.h"

#include <cwctype>

namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

}  // namespace

bool LeavesDataFolder(const std::wstring& relative) {
  if (!relative.empty() && IsSeparator(relative.front())) return true;
  // "C:" and "C:\..." name another drive on the system the data files were written for.
  if (relative.size() >= 2 && relative[1] == L':' && std::iswalpha(relative[0])) return true;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !IsSeparator(relative[end])) ++end;
    // Only a component of exactly ".." is refused: "a\..\b" is refused, while "..." and "a..b"
    // pass.
    if (relative.compare(start, end - start, L"..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

bool ResolveDataPath(const std::wstring& folder, const std::wstring& relative, std::wstring* out) {
  if (LeavesDataFolder(relative)) return false;
  std::wstring path = folder;
  if (!path.empty() && !IsSeparator(path.back())) path += L'/';
  // first stays true until a component is appended. The trailing-separator check reads back() only
  // when first is false, so an empty name never reaches that read.
  bool first = true;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t end = start;
    while (end < relative.size() && !IsSeparator(relative[end])) ++end;
    const std::size_t length = end - start;
    // Empty and "." components are skipped: folder "/d" with "x\.\\y.avi" gives "/d/x/y.avi".
    if (length != 0 && !(length == 1 && relative[start] == L'.')) {
      if (!first) path += L'/';
      path.append(relative, start, length);
      first = false;
    }
    start = end + 1;
  }
  // A name that ended with a separator still names a folder.
  if (!first && IsSeparator(relative.back())) path += L'/';
  *out = std::move(path);
  return true;
}
