// Writers for the small picture files the tests need: PNG (stb_image_write), 24-bit BMP and GIF
// (written by hand), and JPEG from the benchmark's generator.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "bench/bench_thumbnails/SyntheticJpeg.h"
#include "platform/imaging/Imaging.h"
#include "tests/common/TempFolder.h"

namespace testpics {

// stb_image_write hands the encoded PNG to the sink in pieces, and the sink appends each piece to
// out. The row stride width * channels assumes the pixel rows are packed with no padding.
inline std::vector<std::uint8_t> EncodePng(const imaging::Image& img) {
  std::vector<std::uint8_t> out;
  // The lambda captures nothing, so it converts to the plain function pointer stb expects; the
  // vector travels through the context pointer instead.
  auto sink = [](void* context, void* data, int size) {
    auto* v = static_cast<std::vector<std::uint8_t>*>(context);
    v->insert(v->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  };
  stbi_write_png_to_func(sink, &out, img.width, img.height, img.channels, img.pixels.data(),
                         img.width * img.channels);
  return out;
}

// 24-bit bottom-up BMP.
inline std::vector<std::uint8_t> EncodeBmp(const imaging::Image& img) {
  // BMP rows are padded to a multiple of 4 bytes; a width of 5 gives 15 bytes, rounded up to 16.
  const int rowBytes = (img.width * 3 + 3) / 4 * 4;
  const std::uint32_t dataSize = static_cast<std::uint32_t>(rowBytes * img.height);
  std::vector<std::uint8_t> out;
  auto put16 = [&](std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  out.push_back('B');
  out.push_back('M');
  // The 54 bytes are the 14-byte file header plus the 40-byte info header, and the pixel data
  // starts right after them.
  put32(54 + dataSize);
  put32(0);
  put32(54);
  put32(40);
  put32(static_cast<std::uint32_t>(img.width));
  // A positive height marks rows as stored bottom-up, which is why the loop below starts at the
  // last row.
  put32(static_cast<std::uint32_t>(img.height));
  put16(1);
  put16(24);
  // Compression 0 means uncompressed; 2835 pixels per metre is about 72 dpi.
  put32(0);
  put32(dataSize);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  for (int y = img.height - 1; y >= 0; --y) {
    for (int x = 0; x < img.width; ++x) {
      // Reads p[0..2] as red, green and blue and writes them reversed, because BMP stores blue
      // first; the image needs at least three channels.
      const std::uint8_t* p = img.Pixel(x, y);
      out.push_back(p[2]);
      out.push_back(p[1]);
      out.push_back(p[0]);
    }
    for (int pad = img.width * 3; pad < rowBytes; ++pad) out.push_back(0);
  }
  return out;
}

// A GIF of up to four colours (indices into `palette`, 4 RGB entries). The LZW stream restarts
// with a clear code every two pixels so every code stays 3 bits wide.
inline std::vector<std::uint8_t> EncodeGif(int width, int height, const std::uint8_t (&palette)[12],
                                           const std::vector<std::uint8_t>& indices) {
  std::vector<std::uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  auto put16 = [&](int v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  put16(width);
  put16(height);
  // 0x81 sets the global-table flag, with 1 in the size field, giving 2^(1+1) = 4 entries; the
  // next bytes are background index 0 and no aspect ratio.
  out.push_back(0x81);  // global colour table of 4 entries
  out.push_back(0);
  out.push_back(0);
  out.insert(out.end(), palette, palette + 12);
  // The image descriptor starts at origin (0,0) and covers the whole screen; the 0 after it means
  // no local table and no interlacing.
  out.push_back(0x2C);
  put16(0);
  put16(0);
  put16(width);
  put16(height);
  out.push_back(0);
  // Code size 2 makes clear = 4, end = 5 and codes 3 bits wide. After a clear, the second pixel
  // adds table entry 6; a third would add 7 and widen codes to 4 bits.
  out.push_back(2);  // minimum code size
  std::vector<std::uint8_t> codes;
  std::uint32_t bits = 0;
  int count = 0;
  // Packs 3-bit codes least significant bit first. For example, emit(4) then emit(1) leaves bits =
  // 12 and count = 6, with no byte written yet.
  auto emit = [&](std::uint32_t code) {
    bits |= code << count;
    count += 3;
    while (count >= 8) {
      codes.push_back(static_cast<std::uint8_t>(bits));
      bits >>= 8;
      count -= 8;
    }
  };
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (i % 2 == 0) emit(4);  // clear
    // Indices must be below 4 to fit 3 bits and name a palette entry.
    emit(indices[i]);
  }
  emit(5);  // end
  // Flushes the last partial byte.
  if (count > 0) codes.push_back(static_cast<std::uint8_t>(bits));
  // The data goes out in sub-blocks of at most 255 bytes, each preceded by its length.
  for (std::size_t at = 0; at < codes.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, codes.size() - at);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), codes.begin() + static_cast<std::ptrdiff_t>(at),
               codes.begin() + static_cast<std::ptrdiff_t>(at + n));
  }
  // A zero-length block ends the data, and 0x3B ends the file.
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}

class TempFolder : public testfs::TempFolder {
 public:
  TempFolder() : testfs::TempFolder("vx_imaging") {}
};

}  // namespace testpics
