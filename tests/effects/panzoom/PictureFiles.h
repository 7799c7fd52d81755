// Small picture files for the pan and zoom tests, written into a fresh folder per test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/common/TempFolder.h"

namespace panzoomtest {

// A 24-bit BMP of the given size. With `withPixels` false only the 54-byte header is written: the
// file states its size but holds no picture, so only a reader that stops at the header gets it.
inline std::vector<std::uint8_t> Bmp(int width, int height, bool withPixels = true) {
  const std::uint32_t rowBytes = static_cast<std::uint32_t>((width * 3 + 3) / 4 * 4);
  const std::uint32_t dataSize = rowBytes * static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> out;
  auto put16 = [&](std::uint32_t v) {
    for (int i = 0; i < 2; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  out.push_back('B');
  out.push_back('M');
  put32(54 + dataSize);
  put32(0);
  put32(54);
  put32(40);
  put32(static_cast<std::uint32_t>(width));
  put32(static_cast<std::uint32_t>(height));
  put16(1);
  put16(24);
  put32(0);
  put32(dataSize);
  put32(2835);
  put32(2835);
  put32(0);
  put32(0);
  if (withPixels) out.resize(out.size() + dataSize, 0x80);
  return out;
}

// Bytes that begin like a PNG and then make no sense.
inline std::vector<std::uint8_t> CorruptPng() {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (int i = 0; i < 64; ++i) out.push_back(static_cast<std::uint8_t>(i * 37 + 11));
  return out;
}

class TempFolder : public testfs::TempFolder {
 public:
  TempFolder() : testfs::TempFolder("vx_panzoom") {}
};

}  // namespace panzoomtest
