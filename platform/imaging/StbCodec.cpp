// PNG, BMP and GIF through stb_image, compiled here for those three formats only and reading
// from memory. Its allocations go through this file, which notes when the system refuses one:
// stb reports that as a failure like any other, but it is no property of the picture and is
// thrown as std::bad_alloc.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/imaging/Detail.h"

namespace imaging::detail {
namespace {

// Set on this thread when an allocation of stb's was refused since the decoding began.
thread_local bool stbRefused = false;

void* StbMalloc(std::size_t bytes) {
  void* p = AllocationRefused(bytes) ? nullptr : std::malloc(bytes);
  if (!p && bytes != 0) stbRefused = true;
  return p;
}

void* StbRealloc(void* old, std::size_t bytes) {
  void* p = AllocationRefused(bytes) ? nullptr : std::realloc(old, bytes);
  if (!p && bytes != 0) stbRefused = true;
  return p;
}

}  // namespace
}  // namespace imaging::detail

#define STBI_MALLOC(bytes) imaging::detail::StbMalloc(bytes)
#define STBI_REALLOC(old, bytes) imaging::detail::StbRealloc(old, bytes)
#define STBI_FREE(p) std::free(p)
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

namespace imaging::detail {

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// stb reads past the end of a short BMP as zeros instead of failing; an uncompressed BMP whose
// pixel rows do not all fit in the data is truncated. Both header forms stb reads are checked:
// the old core header (12 bytes, 16-bit sizes, never compressed) and the later ones (40 bytes and
// more).
bool BmpTruncated(const std::uint8_t* data, std::size_t size) {
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return false;
  const std::uint32_t offset = Le32(data + 10);
  const std::uint32_t header = Le32(data + 14);
  std::int64_t width = 0, height = 0;
  int bpp = 0;
  if (header == 12) {
    width = data[18] | data[19] << 8;
    height = data[20] | data[21] << 8;
    bpp = data[24] | data[25] << 8;
  } else {
    if (header < 40 || size < 34) return false;  // not a header stb reads: left to stb to refuse
    width = static_cast<std::int32_t>(Le32(data + 18));
    height = static_cast<std::int32_t>(Le32(data + 22));
    bpp = data[28] | data[29] << 8;
    const std::uint32_t compression = Le32(data + 30);
    if (compression != 0 && compression != 3) return false;
  }
  if (height < 0) height = -height;
  if (width <= 0 || bpp <= 0) return false;
  const std::int64_t rowBytes = (bpp * width + 31) / 32 * 4;
  return static_cast<std::int64_t>(offset) + rowBytes * height > static_cast<std::int64_t>(size);
}

// stb reads past the end of a GIF as zeros, and a zero where the next block of image data is
// due ends the picture's data: a GIF cut short decodes without a word, with what is missing in
// the background colour. The first frame (the one stb decodes) is read here as stb reads it, up
// to the empty block that closes its image data; a file that ends before that block is
// truncated. A block stb refuses ends the walk without a verdict: stb then refuses the file.
bool GifTruncated(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kScreen = 13;  // signature, screen size, flags, background, aspect
  if (size < kScreen) return true;
  const std::uint8_t flags = data[10];
  std::size_t pos = kScreen;
  if (flags & 0x80) pos += 3 * (std::size_t{2} << (flags & 7));  // the global colour table
  // Passes over data sub-blocks up to the empty one that ends them; false when the file ends first.
  auto passSubBlocks = [&]() {
    while (pos < size) {
      const std::size_t length = data[pos++];
      if (length == 0) return true;
      if (length > size - pos) return false;
      pos += length;
    }
    return false;
  };
  while (pos < size) {
    const std::uint8_t tag = data[pos++];
    if (tag == 0x2C) {  // the image descriptor: position and size (8 bytes) and its flags
      if (size - pos < 9) return true;
      const std::uint8_t local = data[pos + 8];
      pos += 9;
      if (local & 0x80) {
        pos += 3 * (std::size_t{2} << (local & 7));  // the local colour table
      } else if (!(flags & 0x80)) {
        return false;  // no colour table at all
      }
      if (pos >= size) return true;
      ++pos;  // the LZW code size
      return !passSubBlocks();
    }
    if (tag != 0x21) return false;  // the trailer or an unknown block before any image
    if (pos >= size) return true;
    const std::uint8_t label = data[pos++];
    if (label == 0xF9) {  // graphic control: stb reads a block of 4 bytes, and skips any other
      if (pos >= size) return true;
      const std::size_t length = data[pos++];
      if (length > size - pos) return true;
      pos += length;
      if (length != 4) continue;
    }
    if (!passSubBlocks()) return true;
  }
  return true;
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

// stb allocates room for an image-data chunk by the length its header gives (up to 1 GiB) before
// it finds that the file ends first. A PNG whose chunks before the end chunk do not fit in the
// data is refused here instead, as stb would refuse it (Corrupt), without that allocation.
bool PngChunkOverruns(const std::uint8_t* data, std::size_t size) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size < 8 || std::memcmp(data, kSignature, 8) != 0) return false;
  std::size_t pos = 8;
  while (pos + 8 <= size) {
    const std::uint32_t length = Be32(data + pos);
    if (length > size - pos - 8) return true;
    if (std::memcmp(data + pos + 4, "IEND", 4) == 0) return false;
    if (size - pos - 8 - length < 4) return true;  // no room for the CRC
    pos += 12 + length;
  }
  return pos != size;  // a chunk header cut short
}

}  // namespace

ImageStatus StbSize(const std::uint8_t* data, std::size_t size, int* width, int* height) {
  if (size > static_cast<std::size_t>(INT_MAX)) return ImageStatus::TooLarge;
  int w = 0, h = 0, comp = 0;
  stbRefused = false;  // a GIF's header is read into memory stb allocates
  if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &comp) || w <= 0 || h <= 0) {
    if (stbRefused) throw std::bad_alloc();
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
  if (DetectFormat(data, size) == PictureFormat::Gif &&
      static_cast<std::int64_t>(w) * h > kMaxGifPixelsPerByte * static_cast<std::int64_t>(size)) {
    return ImageStatus::Truncated;
  }
  if (BmpTruncated(data, size)) return ImageStatus::Truncated;
  if (DetectFormat(data, size) == PictureFormat::Gif && GifTruncated(data, size)) return ImageStatus::Truncated;
  if (PngChunkOverruns(data, size)) return ImageStatus::Corrupt;
  std::vector<std::uint8_t> cleaned;
  if (WithoutEmptyImageData(data, size, &cleaned)) {
    data = cleaned.data();
    size = cleaned.size();
  }
  int comp = 0;
  stbRefused = false;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &comp, channels), stbi_image_free);
  if (!pixels) {
    if (stbRefused) throw std::bad_alloc();
    return ImageStatus::Corrupt;
  }
  const ImageStatus begun = sink.Begin(w, h, channels);
  if (begun != ImageStatus::Ok) return begun;
  const std::size_t stride = static_cast<std::size_t>(w) * static_cast<std::size_t>(channels);
  for (int y = 0; y < h; ++y) sink.Row(pixels.get() + stride * static_cast<std::size_t>(y));
  return ImageStatus::Ok;
}

}  // namespace imaging::detail
