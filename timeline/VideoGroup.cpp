#include "timeline/VideoGroup.h"

#include <cmath>
#include <cstring>

namespace destl {

namespace {
constexpr double kInitialFrameRate = 25.0;
// One 640 x 480 frame of 24-bit pixels a second, per frame per second.
constexpr int kBitsPerFrameRate = 1843200;

// 10^7 / frame rate, truncated. A rate of 0, and a rate from the host whose frame time has no
// 64-bit value (not a number, infinite, or so close to 0 that the quotient overflows), leave it 0.
REFERENCE_TIME FrameTime(double frameRate) {
  if (frameRate == 0.0) return 0;
  const double units = 10000000.0 / frameRate;
  if (!std::isfinite(units) || units >= 9.2e18 || units <= -9.2e18) return 0;
  return static_cast<REFERENCE_TIME>(units);
}
}  // namespace

VideoGroup::VideoGroup() : bitRate_(static_cast<int>(kInitialFrameRate * kBitsPerFrameRate)) { SetVideoMajorType(); }

VideoGroup::VideoGroup(const VideoGroup& other)
    : Group(other),
      bitRate_(other.bitRate_),
      frameRate_(other.frameRate_),
      bitsPerPixel_(other.bitsPerPixel_),
      width_(other.width_),
      height_(other.height_) {
  if (FAILED(CopyMediaType(&mediaType_, &other.mediaType_))) {
    FreeMediaType(mediaType_);
    mediaType_ = AM_MEDIA_TYPE{};
    SetVideoMajorType();
  }
}

VideoGroup& VideoGroup::operator=(const VideoGroup& other) {
  if (this != &other) {
    VideoGroup copy(other);
    bitRate_ = copy.bitRate_;
    frameRate_ = copy.frameRate_;
    bitsPerPixel_ = copy.bitsPerPixel_;
    width_ = copy.width_;
    height_ = copy.height_;
    std::swap(mediaType_, copy.mediaType_);
  }
  return *this;
}

VideoGroup::~VideoGroup() { FreeMediaType(mediaType_); }

void VideoGroup::SetVideoMajorType() {
  FreeMediaType(mediaType_);
  mediaType_ = AM_MEDIA_TYPE{};
  mediaType_.bFixedSizeSamples = TRUE_;
  mediaType_.lSampleSize = 1;
  mediaType_.majortype = MEDIATYPE_Video;
}

void VideoGroup::BuildVideoMediaType() {
  SetVideoMajorType();
  switch (bitsPerPixel_) {
    case 8:
      mediaType_.subtype = MEDIASUBTYPE_RGB8;
      break;
    case 24:
      mediaType_.subtype = MEDIASUBTYPE_RGB24;
      break;
    case 32:
      mediaType_.subtype = MEDIASUBTYPE_ARGB32;
      break;
    default:
      mediaType_.subtype = MEDIASUBTYPE_RGB555;
      break;
  }
  auto* info = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
  if (!info) return;  // out of memory: the type keeps its major type and subtype only
  std::memset(info, 0, sizeof(VIDEOINFOHEADER));
  info->rcSource = RECT{0, 0, width_, height_};
  info->rcTarget = RECT{0, 0, width_, height_};
  info->dwBitRate = static_cast<DWORD>(bitRate_);
  info->dwBitErrorRate = 0;
  info->AvgTimePerFrame = FrameTime(frameRate_);
  BITMAPINFOHEADER& bmi = info->bmiHeader;
  bmi.biSize = sizeof(BITMAPINFOHEADER);
  bmi.biWidth = width_;
  bmi.biHeight = height_;
  bmi.biPlanes = 1;
  bmi.biBitCount = bitsPerPixel_;
  bmi.biSizeImage = static_cast<DWORD>((bitsPerPixel_ * width_ + 31) / 32 * 4 * height_);

  mediaType_.formattype = FORMAT_VideoInfo;
  mediaType_.cbFormat = sizeof(VIDEOINFOHEADER);
  mediaType_.pbFormat = reinterpret_cast<BYTE*>(info);
  mediaType_.bFixedSizeSamples = TRUE_;
  mediaType_.lSampleSize = bmi.biSizeImage;
}

}  // namespace destl
