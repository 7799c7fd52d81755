/*
 * Builds the media type of an audio group. The constructor sets only the audio major type, and
 * BuildAudioMediaType adds a PCM wave format from the channel count, sample rate and bit depth.
 */
#include "timeline/AudioGroup.h"

#include <cstring>
#include <utility>

namespace destl {

AudioGroup::AudioGroup() { SetAudioMajorType(); }

void AudioGroup::SetAudioMajorType() {
  mediaType_.Reset();
  AM_MEDIA_TYPE& mt = mediaType_.Get();
  mt.bFixedSizeSamples = TRUE_;
  mt.lSampleSize = 1;
  mt.majortype = MEDIATYPE_Audio;
}

void AudioGroup::BuildAudioMediaType() {
  SetAudioMajorType();
  AM_MEDIA_TYPE& mt = mediaType_.Get();
  mt.subtype = MEDIASUBTYPE_PCM;
  auto* wave = static_cast<WAVEFORMATEX*>(CoTaskMemAlloc(sizeof(WAVEFORMATEX)));
  if (!wave) return;  // out of memory: the type keeps its major type and subtype only
  std::memset(wave, 0, sizeof(WAVEFORMATEX));
  wave->wFormatTag = WAVE_FORMAT_PCM;
  wave->nChannels = channels_;
  wave->nSamplesPerSec = static_cast<DWORD>(sampleRate_);
  wave->wBitsPerSample = bitsPerSample_;
  // One block holds one sample of every channel. For example, 2 channels of 16 bits give 4 bytes,
  // and at 44100 Hz that is 176400 bytes a second.
  wave->nBlockAlign = static_cast<WORD>(channels_ * bitsPerSample_ / 8);
  wave->nAvgBytesPerSec = static_cast<DWORD>(wave->nBlockAlign) * static_cast<DWORD>(sampleRate_);
  wave->cbSize = 0;

  mt.formattype = FORMAT_WaveFormatEx;
  mt.cbFormat = sizeof(WAVEFORMATEX);
  mt.pbFormat = reinterpret_cast<BYTE*>(wave);
  mt.bFixedSizeSamples = TRUE_;
  // Each sample is one block, replacing the 1 set by SetAudioMajorType.
  mt.lSampleSize = wave->nBlockAlign;
}

}  // namespace destl
