// Picture sizes read from the files' headers, each kept with what identifies the file's content
// on disk (device, inode, length and modification time): asked again for a file that has not
// changed, the size is given without opening the file. A picture analysis that runs more than
// once over the same pictures reads each header once.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <string>
#include <unordered_map>

#include "platform/imaging/Imaging.h"

namespace effects {

class PictureSizes {
 public:
  // As imaging::ReadPictureSize; a file that cannot even be looked up is read every time.
  imaging::ImageStatus Read(const std::wstring& path, int* width, int* height);

 private:
  struct Entry {
    dev_t device;
    ino_t inode;
    off_t length;
    timespec modified;
    imaging::ImageStatus status;
    int width, height;
  };
  std::unordered_map<std::wstring, Entry> entries_;
};

}  // namespace effects
