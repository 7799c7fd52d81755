// Internals of the picture layer shared by its sources: row sinks, the area scaler and the two
// decoders. Not for use outside platform/imaging.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging/Imaging.h"

namespace imaging::detail {

// Receives a decoded picture row by row, top to bottom.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Called once before the first row; a status other than Ok stops the decoding with it. Must not
  // throw.
  virtual ImageStatus Begin(int width, int height, int channels) noexcept = 0;
  virtual void Row(const std::uint8_t* pixels) noexcept = 0;
};

// Collects the rows into an Image.
class ImageSink : public RowSink {
 public:
  explicit ImageSink(Image* out) : out_(out) {}
  ImageStatus Begin(int width, int height, int channels) noexcept override;
  void Row(const std::uint8_t* pixels) noexcept override;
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
  ImageStatus Begin(int width, int height, int channels) noexcept override;
  void Row(const std::uint8_t* pixels) noexcept override;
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
