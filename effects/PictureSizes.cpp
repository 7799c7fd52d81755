/*
 * Caches each picture's header size by path, stamped with stat's device, inode, length and
 * modification time; a lookup whose stamp still matches answers from the cache, and any other
 * lookup reads the header and overwrites the entry.
 */
#include "effects/PictureSizes.h"

#include <sys/stat.h>

#include "platform/win32/CodePage.h"

namespace effects {

imaging::ImageStatus PictureSizes::Read(const std::wstring& path, int* width, int* height) {
  if (!width || !height) return imaging::ImageStatus::InvalidArgument;
  struct stat info {};
  if (::stat(WideToUtf8Lossy(path).c_str(), &info) != 0) return imaging::ReadPictureSize(path, width, height);
  auto same = [&info](const Entry& e) {
    return e.device == info.st_dev && e.inode == info.st_ino && e.length == info.st_size &&
           e.modified.tv_sec == info.st_mtim.tv_sec && e.modified.tv_nsec == info.st_mtim.tv_nsec;
  };
  if (auto found = entries_.find(path); found != entries_.end() && same(found->second)) {
    if (found->second.status == imaging::ImageStatus::Ok) {
      *width = found->second.width;
      *height = found->second.height;
    }
    return found->second.status;
  }
  int w = 0, h = 0;
  const imaging::ImageStatus status = imaging::ReadPictureSize(path, &w, &h);
  // Failures are stored too, so an unchanged damaged file returns the same status without being
  // read; the outputs are written only on Ok.
  entries_[path] = Entry{info.st_dev, info.st_ino, info.st_size, info.st_mtim, status, w, h};
  if (status == imaging::ImageStatus::Ok) {
    *width = w;
    *height = h;
  }
  return status;
}

}  // namespace effects
