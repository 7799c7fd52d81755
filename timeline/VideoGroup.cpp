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

void VideoGroup::SetVideoMajorType() {
  mediaType_.Reset();
  AM_MEDIA_TYPE& mt = mediaType_.Get();
  mt.bFixedSizeSamples = TRUE_;
  mt.lSampleSize = 1;
  mt.majortype = MEDIATYPE_Video;
}

void VideoGroup::BuildVideoMediaType() {
  SetVideoMajorType();
  AM_MEDIA_TYPE& mt = mediaType_.Get();
  switch (bitsPerPixel_) {
    case 8:
      mt.subtype = MEDIASUBTYPE_RGB8;
      break;
    case 24:
      mt.subtype = MEDIASUBTYPE_RGB24;
      break;
    case 32:
      mt.subtype = MEDIASUBTYPE_ARGB32;
      break;
    default:
      mt.subtype = MEDIASUBTYPE_RGB555;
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

  mt.formattype = FORMAT_VideoInfo;
  mt.cbFormat = sizeof(VIDEOINFOHEADER);
  mt.pbFormat = reinterpret_cast<BYTE*>(info);
  mt.bFixedSizeSamples = TRUE_;
  mt.lSampleSize = bmi.biSizeImage;
}

}  // namespace destl
