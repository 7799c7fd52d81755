// The video output format of a TimeLine and the DirectShow media type built from it. Width and
// height are capped at 1000 pixels. The bit rate is computed once, from the initial frame rate.
#pragma once

#include "platform/des/MediaType.h"
#include "platform/des/Des.h"
#include "timeline/Group.h"

namespace destl {

class VideoGroup : public Group {
 public:
  VideoGroup();

  void SetFrameRate(double fps) { frameRate_ = fps; }
  double GetFrameRate() const { return frameRate_; }
  void SetBitDepth(WORD bits) { bitsPerPixel_ = bits; }
  void SetWidth(WORD width) { width_ = width > 1000 ? WORD(1000) : width; }
  void SetHeight(WORD height) { height_ = height > 1000 ? WORD(1000) : height; }
  WORD GetBitDepth() const { return bitsPerPixel_; }
  WORD GetWidth() const { return width_; }
  WORD GetHeight() const { return height_; }
  int GetBitRate() const { return bitRate_; }

  // Clears the media type to the major type MEDIATYPE_Video alone.
  void SetVideoMajorType();
  // Builds the full RGB video type from frame rate, size and bits per pixel.
  void BuildVideoMediaType();
  const AM_MEDIA_TYPE& GetMediaType() const { return mediaType_.Get(); }

 private:
  int bitRate_;
  double frameRate_ = 25.0;
  WORD bitsPerPixel_ = 24;
  WORD width_ = 320;
  WORD height_ = 240;
  MediaType mediaType_;  // copies carry their own (format block included)
};

}  // namespace destl
