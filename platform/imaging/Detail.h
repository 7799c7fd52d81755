// Internals of the picture layer shared by its sources: row sinks, the area scaler and the two
// decoders. Not for use outside platform/imaging and its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging/Imaging.h"

namespace imaging::detail {

// Throws std::bad_alloc when the test seam refuses an allocation of `bytes` for the picture read
// on this thread (testing/TestSeams.h); nothing otherwise. Called before each allocation this
// layer makes for a picture.
void RequireRoom(std::size_t bytes);
// Whether the test seam refuses such an allocation: for allocations made inside a decoder, which
// must fail the decoder's own way.
bool AllocationRefused(std::size_t bytes);

// Receives a decoded picture row by row, top to bottom. Either call may throw std::bad_alloc (and
// nothing else); the decoder then gives back what it holds and lets it pass.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Called once before the first row; a status other than Ok stops the decoding with it.
  virtual ImageStatus Begin(int width, int height, int channels) = 0;
  virtual void Row(const std::uint8_t* pixels) = 0;
};

// Collects the rows into an Image. A header may promise more rows than its data holds, so the
// room grows with the rows that arrive (doubling, up to the whole picture) instead of being taken
// for the whole picture at the start: a picture whose data stops early never costs the memory of
// what its header claimed.
class ImageSink : public RowSink {
 public:
  explicit ImageSink(Image* out) : out_(out) {}
  ImageStatus Begin(int width, int height, int channels) override;
  void Row(const std::uint8_t* pixels) override;
  // Every announced row arrived.
  bool Complete() const;

 private:
  Image* out_;
  int row_ = 0;
};

// Scales rows on the fly by exact area averaging: the weights are whole numbers (overlaps
// measured in units of 1 / (source size) of an output pixel), sums are 64-bit integers, and each
// output value is the exact mean rounded half up. Memory is one row of output sums plus the
// output, whatever the source size.
class AreaResampler : public RowSink {
 public:
  AreaResampler(int width, int height, Image* out) : outWidth_(width), outHeight_(height), out_(out) {}
  ImageStatus Begin(int width, int height, int channels) override;
  void Row(const std::uint8_t* pixels) override;
  // Writes the output; false when fewer rows than announced arrived.
  bool Finish();

 private:
  struct Axis {
    // Per source index s: its contributions entries[first[s] .. first[s + 1]) as (target, weight).
    std::vector<std::uint32_t> first;
    std::vector<std::uint32_t> target;
    std::vector<std::uint32_t> weight;
  };
  static void BuildAxis(int source, int target, Axis& axis);

  int outWidth_;
  int outHeight_;
  Image* out_;
  int inWidth_ = 0;
  int inHeight_ = 0;
  int channels_ = 0;
  int row_ = 0;
  Axis x_;
  Axis y_;
  std::vector<std::uint32_t> rowSums_;  // outWidth x channels
  std::vector<std::uint64_t> sums_;     // outHeight x outWidth x channels
};

// Whether a fatal error of the JPEG library, its message code and first number, is the system
// refusing the library memory (thrown as std::bad_alloc) rather than anything about the picture.
bool JpegSystemRefusedMemory(int messageCode, int where);

// JPEG through libjpeg-turbo. With a target size, the DCT-domain scale is the smallest of
// 1/8 .. 8/8 whose output still covers the target in both directions; without one (0, 0) the
// picture is decoded at full size. channels: 3 or 4.
ImageStatus DecodeJpeg(const std::uint8_t* data, std::size_t size, int channels, int targetWidth, int targetHeight,
                       RowSink& sink);
// Width and height from the frame header.
ImageStatus JpegSize(const std::uint8_t* data, std::size_t size, int* width, int* height);

// PNG, BMP and GIF (first frame) through stb_image, at full size.
ImageStatus DecodeStb(const std::uint8_t* data, std::size_t size, int channels, RowSink& sink);
ImageStatus StbSize(const std::uint8_t* data, std::size_t size, int* width, int* height);

}  // namespace imaging::detail
