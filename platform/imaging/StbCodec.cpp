// PNG, BMP and GIF through stb_image, compiled here for those three formats only and reading
// from memory.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 65535
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb_image.h>
#pragma GCC diagnostic pop

#include "platform/imaging/detail.h"

namespace imaging::detail {

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// stb reads past the end of a short BMP as zeros instead of failing; an uncompressed BMP whose
// pixel rows do not all fit in the data is truncated.
bool BmpTruncated(const std::uint8_t* data, std::size_t size) {
  if (size < 30 || data[0] != 'B' || data[1] != 'M') return false;
  const std::uint32_t offset = Le32(data + 10);
  const std::uint32_t header = Le32(data + 14);
  if (header < 40 || size < 34) return false;  // old core headers: left to stb
  const std::int64_t width = static_cast<std::int32_t>(Le32(data + 18));
  std::int64_t height = static_cast<std::int32_t>(Le32(data + 22));
  const int bpp = data[28] | data[29] << 8;
  const std::uint32_t compression = Le32(data + 30);
  if (compression != 0 && compression != 3) return false;
  if (height < 0) height = -height;
  if (width <= 0 || bpp <= 0) return false;
  const std::int64_t rowBytes = (bpp * width + 31) / 32 * 4;
  return static_cast<std::int64_t>(offset) + rowBytes * height > static_cast<std::int64_t>(size);
}

std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

// stb copies each image-data chunk of a PNG into a buffer it allocates at the first chunk with
// data; an empty chunk before that one is copied to a null pointer (memcpy(NULL, ..., 0), which
// is undefined even for no bytes). Empty chunks carry nothing: a copy of the file without them
// decodes the same. False (and `out` untouched) when the file has none.
bool WithoutEmptyImageData(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>* out) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return false;
  auto emptyImageData = [&](std::size_t pos) { return Be32(data + pos) == 0 && std::memcmp(data + pos + 4, "IDAT", 4) == 0; };
  // Chunks: length (4 bytes), type (4), data, CRC (4). A chunk that does not fit ends the walk:
  // the rest is left as it is, for stb to refuse.
  bool any = false;
  for (std::size_t pos = 8; pos + 12 <= size && Be32(data + pos) <= size - pos - 12; pos += 12 + Be32(data + pos)) {
    any = any || emptyImageData(pos);
  }
  if (!any) return false;
  out->clear();
  out->insert(out->end(), data, data + 8);
  std::size_t pos = 8;
  for (; pos + 12 <= size && Be32(data + pos) <= size - pos - 12; pos += 12 + Be32(data + pos)) {
    if (!emptyImageData(pos)) out->insert(out->end(), data + pos, data + pos + 12 + Be32(data + pos));
  }
  out->insert(out->end(), data + pos, data + size);
  return true;
}

}  // namespace

ImageStatus StbSize(const std::uint8_t* data, std::size_t size, int* width, int* height) {
  if (size > static_cast<std::size_t>(INT_MAX)) return ImageStatus::TooLarge;
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp) || w <= 0 || h <= 0) {
    return ImageStatus::Corrupt;
  }
  *width = w;
  *height = h;
  return ImageStatus::Ok;
}

ImageStatus DecodeStb(const std::uint8_t* data, std::size_t size, int channels, RowSink& sink) {
  if (channels != 3 && channels != 4) return ImageStatus::InvalidArgument;
  int w = 0, h = 0;
  const ImageStatus info = StbSize(data, size, &w, &h);
  if (info != ImageStatus::Ok) return info;
  if (static_cast<std::int64_t>(w) * h > kMaxPixels) return ImageStatus::TooLarge;
  if (BmpTruncated(data, size)) return ImageStatus::Truncated;
  std::vector<std::uint8_t> cleaned;
  if (WithoutEmptyImageData(data, size, &cleaned)) {
    data = cleaned.data();
    size = cleaned.size();
  }
  int comp = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, channels), stbi_image_free);
  if (!pixels) return ImageStatus::Corrupt;
  const ImageStatus begun = sink.Begin(w, h, channels);
  if (begun != ImageStatus::Ok) return begun;
  const std::size_t stride = static_cast<std::size_t>(w) * static_cast<std::size_t>(channels);
  for (int y = 0; y < h; ++y) sink.Row(pixels.get() + stride * static_cast<std::size_t>(y));
  return ImageStatus::Ok;
}

}  // namespace imaging::detail
