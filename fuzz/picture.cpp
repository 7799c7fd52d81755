// The picture layer on any bytes: format detection, the size from the header, full decoding in both
// channel counts, thumbnails (embedded or scaled) and the EXIF thumbnail locator. Every answer that
// says Ok must hold a picture of the size it claims.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "platform/imaging/imaging.h"

using imaging::Image;
using imaging::ImageStatus;

namespace {

void CheckImage(ImageStatus status, const Image& image, int channels, int width = 0, int height = 0) {
  if (status != ImageStatus::Ok) {
    if (!image.pixels.empty()) std::abort();  // a failure leaves the output empty
    return;
  }
  if (image.width <= 0 || image.height <= 0 || image.channels != channels) std::abort();
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * channels) std::abort();
  if (width && (image.width != width || image.height != height)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  imaging::DetectFormat(data, size);
  std::size_t offset = 0, length = 0;
  if (imaging::FindExifThumbnail(data, size, &offset, &length) && (offset > size || length > size - offset))
    std::abort();

  std::string path = fuzz::Scratch::Write("picture", data, size);
  int width = 0, height = 0;
  ImageStatus sized = imaging::ReadPictureSize(path, &width, &height);

  for (int channels : {3, 4}) {
    Image image;
    ImageStatus st = imaging::DecodePictureMemory(data, size, channels, &image);
    CheckImage(st, image, channels);
    // A picture that decodes has the size its header gives.
    if (st == ImageStatus::Ok && sized == ImageStatus::Ok && (image.width != width || image.height != height))
      std::abort();
  }
  Image thumb;
  CheckImage(imaging::MakeThumbnailMemory(data, size, 7, 5, &thumb), thumb, 3, 7, 5);
  return 0;
}
