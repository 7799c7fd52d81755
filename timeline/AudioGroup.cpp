#include "timeline/AudioGroup.h"

#include <cstring>
#include <utility>

namespace destl {

AudioGroup::AudioGroup() { SetAudioMajorType(); }

AudioGroup::AudioGroup(const AudioGroup& other)
    : Group(other), sampleRate_(other.sampleRate_), channels_(other.channels_), bitsPerSample_(other.bitsPerSample_) {
  if (FAILED(CopyMediaType(&mediaType_, &other.mediaType_))) {
    FreeMediaType(mediaType_);
    mediaType_ = AM_MEDIA_TYPE{};
    SetAudioMajorType();
  }
}

AudioGroup& AudioGroup::operator=(const AudioGroup& other) {
  if (this != &other) {
    AudioGroup copy(other);
    sampleRate_ = copy.sampleRate_;
    channels_ = copy.channels_;
    bitsPerSample_ = copy.bitsPerSample_;
    std::swap(mediaType_, copy.mediaType_);
  }
  return *this;
}

AudioGroup::~AudioGroup() { FreeMediaType(mediaType_); }

void AudioGroup::SetAudioMajorType() {
  FreeMediaType(mediaType_);
  mediaType_ = AM_MEDIA_TYPE{};
  mediaType_.bFixedSizeSamples = TRUE_;
  mediaType_.lSampleSize = 1;
  mediaType_.majortype = MEDIATYPE_Audio;
}

void AudioGroup::BuildAudioMediaType() {
  SetAudioMajorType();
  mediaType_.subtype = MEDIASUBTYPE_PCM;
  auto* wave = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
  if (!wave) return;  // out of memory: the type keeps its major type and subtype only
  std::memset(wave, 0, sizeof(WAVEFORMATEX));
  wave->wFormatTag = WAVE_FORMAT_PCM;
  wave->nChannels = channels_;
  wave->nSamplesPerSec = static_cast<DWORD>(sampleRate_);
  wave->wBitsPerSample = bitsPerSample_;
  wave->nBlockAlign = static_cast<WORD>(channels_ * bitsPerSample_ / 8);
  wave->nAvgBytesPerSec = static_cast<DWORD>(wave->nBlockAlign) * static_cast<DWORD>(sampleRate_);
  wave->cbSize = 0;

  mediaType_.formattype = FORMAT_WaveFormatEx;
  mediaType_.cbFormat = sizeof(WAVEFORMATEX);
  mediaType_.pbFormat = reinterpret_cast<BYTE*>(wave);
  mediaType_.bFixedSizeSamples = TRUE_;
  mediaType_.lSampleSize = wave->nBlockAlign;
}

}  // namespace destl
