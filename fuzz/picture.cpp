// The picture layer on any bytes: format detection, the size from the header, full decoding in both
// channel counts, thumbnails (embedded or scaled) and the EXIF thumbnail locator. Every answer that
// says Ok must hold a picture of the size it claims.
//
// The size reader and the decoder must agree: a picture that decodes is sized, with the size it
// decodes to (otherwise a picture shown in the movie would count as unreadable, or take the wrong
// orientation). The converse does not hold and is not checked: the size reader reads the header
// alone, so a file whose header is sound and whose picture data is damaged or missing has a size
// and no picture (it then shows as black, which a wrong size could not make worse).
//
// Decoding takes time in proportion to the pixels a header claims, and under the sanitizers a
// picture of a few megapixels takes seconds: a picture whose header claims more than kMaxPixels
// (64 x 64; every seed but the 320 x 240 example is smaller) is only sized here, so that the
// fuzzer's time goes to the parsers, at some 10^4 executions a second instead of 2 x 10^3 at
// 2^16. The layer's own limits on large claims (imaging::kMaxPixels, what a GIF may claim for
// its size, BMP rows, PNG chunks) are pinned by the picture tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "platform/imaging/Imaging.h"

using imaging::Image;
using imaging::ImageStatus;

namespace {

constexpr std::int64_t kMaxPixels = std::int64_t{1} << 12;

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
  if (sized == ImageStatus::Ok && static_cast<std::int64_t>(width) * height > kMaxPixels) return 0;

  for (int channels : {3, 4}) {
    Image image;
    ImageStatus st = imaging::DecodePictureMemory(data, size, channels, &image);
    CheckImage(st, image, channels);
    // A picture that decodes is sized, with the size it decodes to.
    if (st == ImageStatus::Ok && (sized != ImageStatus::Ok || image.width != width || image.height != height))
      std::abort();
  }
  Image thumb;
  CheckImage(imaging::MakeThumbnailMemory(data, size, 7, 5, &thumb), thumb, 3, 7, 5);
  return 0;
}
