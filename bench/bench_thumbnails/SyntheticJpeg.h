// Makes JPEG files for measurements and tests: photo-like pictures, JPEG encoding through
// libjpeg-turbo, and an EXIF block carrying an embedded JPEG thumbnail as cameras write it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "platform/imaging/Imaging.h"

namespace synthetic {

// A uniformly coloured RGB picture.
inline imaging::Image Uniform(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  imaging::Image img;
  img.width = width;
  img.height = height;
  img.channels = 3;
  img.pixels.resize(static_cast<std::size_t>(width) * height * 3);
  for (std::size_t i = 0; i < img.pixels.size(); i += 3) {
    img.pixels[i] = r;
    img.pixels[i + 1] = g;
    img.pixels[i + 2] = b;
  }
  return img;
}

// A photo-like RGB picture: smooth colour gradients and broad shapes with fine texture and a little
// sensor-like noise, so that it compresses about as a camera picture does.
inline imaging::Image PhotoLike(int width, int height, std::uint32_t seed) {
  imaging::Image img;
  img.width = width;
  img.height = height;
  img.channels = 3;
  img.pixels.resize(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t state = seed * 2654435761u + 12345u;
  auto noise = [&state]() {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>(state >> 28) - 8;  // -8 .. 7
  };
  // Every term is a product of a function of x and one of y, so tables per column and per row do.
  const double fx = 6.2831853 / width;
  const double fy = 6.2831853 / height;
  const double phase = (seed % 97) * 0.1;
  std::vector<double> broadX(width), sinAx(width), cosAx(width), sinBx(width), cosBx(width);
  for (int x = 0; x < width; ++x) {
    broadX[x] = std::sin(x * fx * 1.5 + phase);
    sinAx[x] = std::sin(x * 0.37);
    cosAx[x] = std::cos(x * 0.37);
    sinBx[x] = std::sin(-x * 0.07);
    cosBx[x] = std::cos(-x * 0.07);
  }
  for (int y = 0; y < height; ++y) {
    const double broadY = std::cos(y * fy * 2.0 - phase);
    const double sinAy = std::sin(y * 0.11), cosAy = std::cos(y * 0.11);
    const double sinBy = std::sin(y * 0.29), cosBy = std::cos(y * 0.29);
    for (int x = 0; x < width; ++x) {
      const double broad = broadX[x] * broadY;
      // sin(0.37x + 0.11y) x sin(0.29y - 0.07x)
      const double texture = (sinAx[x] * cosAy + cosAx[x] * sinAy) * (sinBy * cosBx[x] + cosBy * sinBx[x]);
      const int base = static_cast<int>(110 + 70 * broad + 22 * texture);
      int rgb[3] = {base + static_cast<int>(60.0 * x / width), base + static_cast<int>(30.0 * y / height),
                    base - static_cast<int>(40 * broad)};
      std::uint8_t* p = img.Pixel(x, y);
      for (int c = 0; c < 3; ++c) {
        const int v = rgb[c] + noise();
        p[c] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
      }
    }
  }
  return img;
}

// Encodes an RGB picture as a baseline JPEG (4:2:0). `app1`, when given, is written as the first
// segment after the JFIF header (its bytes without marker and length).
inline std::vector<std::uint8_t> EncodeJpeg(const imaging::Image& img, int quality,
                                            const std::vector<std::uint8_t>* app1 = nullptr) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(img.width);
  cinfo.image_height = static_cast<JDIMENSION>(img.height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  if (app1) {
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1->data(), static_cast<unsigned int>(app1->size()));
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(img.width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    std::memcpy(row.data(), img.Pixel(0, static_cast<int>(cinfo.next_scanline)), row.size());
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  return out;
}

// The payload of an EXIF APP1 segment ("Exif\0\0" and a TIFF block) whose second
// IFD points at `thumbnail`, as a camera writes it. The offsets can be overridden to make broken
// blocks: a thumbnail offset or length of 0xFFFFFFFF means "use the right one".
inline std::vector<std::uint8_t> ExifWithThumbnail(const std::vector<std::uint8_t>& thumbnail,
                                                   std::uint32_t offsetOverride = 0xFFFFFFFFu,
                                                   std::uint32_t lengthOverride = 0xFFFFFFFFu,
                                                   bool bigEndian = false) {
  std::vector<std::uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
  const std::size_t tiff = out.size();
  auto put16 = [&](std::uint16_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * (bigEndian ? 1 - i : i))));
  };
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * (bigEndian ? 3 - i : i))));
  };
  auto entry = [&](std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
    put16(tag);
    put16(type);
    put32(count);
    // A SHORT value sits in the first two bytes of the value field.
    if (type == 3) {
      put16(static_cast<std::uint16_t>(value));
      put16(0);
    } else {
      put32(value);
    }
  };
  out.push_back(bigEndian ? 'M' : 'I');
  out.push_back(bigEndian ? 'M' : 'I');
  put16(42);
  put32(8);  // IFD0 right after the header
  // IFD0: one entry (orientation 1), then the offset of IFD1.
  put16(1);
  entry(0x0112, 3, 1, 1);
  const std::uint32_t ifd1 = 8 + 2 + 12 + 4;
  put32(ifd1);
  // IFD1: compression 6 (JPEG), the thumbnail's offset and length; no next IFD.
  const std::uint32_t data = ifd1 + 2 + 3 * 12 + 4;
  put16(3);
  entry(0x0103, 3, 1, 6);
  entry(0x0201, 4, 1, offsetOverride != 0xFFFFFFFFu ? offsetOverride : data);
  entry(0x0202, 4, 1, lengthOverride != 0xFFFFFFFFu ? lengthOverride : static_cast<std::uint32_t>(thumbnail.size()));
  put32(0);
  if (out.size() - tiff != data) throw std::logic_error("EXIF layout");
  out.insert(out.end(), thumbnail.begin(), thumbnail.end());
  return out;
}

inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + path);
  const std::size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  if (written != bytes.size()) throw std::runtime_error("cannot write " + path);
}

}  // namespace synthetic
