// The audio output format of a TimeLine and the DirectShow PCM media type built from it.
#pragma once

#include "platform/des/MediaType.h"
#include "platform/des/Des.h"
#include "timeline/Group.h"

namespace destl {

class AudioGroup : public Group {
 public:
  AudioGroup();

  void SetSampleRate(int rate) { sampleRate_ = rate; }
  void SetChannels(WORD channels) { channels_ = channels; }
  void SetBitsPerSample(WORD bits) { bitsPerSample_ = bits; }
  int GetSampleRate() const { return sampleRate_; }
  WORD GetChannels() const { return channels_; }
  WORD GetBitsPerSample() const { return bitsPerSample_; }

  // Clears the media type to the major type MEDIATYPE_Audio alone.
  void SetAudioMajorType();
  // Builds the full PCM type from sample rate, channels and bits per sample.
  void BuildAudioMediaType();
  const AM_MEDIA_TYPE& GetMediaType() const { return mediaType_.Get(); }

 private:
  int sampleRate_ = 44100;
  WORD channels_ = 2;
  WORD bitsPerSample_ = 16;
  MediaType mediaType_;  // copies carry their own (format block included)
};

}  // namespace destl
