#include "effects/SoundFX.h"

#include <cmath>

#include "support/SecondsToRefTime.h"

SoundFX::SoundFX(const wchar_t* directory, float timeScale)
    : directory_(directory ? directory : L""), scale_(1.0f / timeScale) {}

SoundFX::~SoundFX() = default;

void SoundFX::AddSounds(int count, const SoundSpec* specs) {
  // A time scale of 0 (or not a number) leaves no finite fraction to place a sound by.
  if (count <= 0 || !specs || !std::isfinite(scale_)) return;
  sounds_.reserve(sounds_.size() + static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const SoundSpec& s = specs[i];
    Entry e;
    e.file = s.file ? s.file : L"";
    e.start = s.start * scale_;
    e.fadeIn = s.fadeIn * scale_;
    e.fadeOut = s.fadeOut * scale_;
    e.stop = s.stop * scale_;
    e.mediaStart = s.mediaStart;
    e.mediaStop = s.mediaStop;
    e.pitch = s.pitch;
    e.gain = s.gain;
    sounds_.push_back(std::move(e));
  }
}

void SoundFX::AddClips(std::vector<destl::SrcClip>& clips, float spanStart, float spanEnd, float limit) const {
  if (clips.capacity() < sounds_.size()) clips.reserve(sounds_.size());
  const float span = spanEnd - spanStart;
  for (const Entry& e : sounds_) {
    const float mediaLength = e.mediaStop - e.mediaStart;
    const float s = spanStart + span * e.start;
    float f = spanStart + span * e.stop;
    if (e.stop < e.start) f = s + mediaLength;
    // A sound never lasts longer on the timeline than its piece of media.
    if (e.mediaStop >= 0.0f && f - s > mediaLength) f = s + mediaLength;
    if (f > limit) f = limit;
    const float length = f - s;
    // A sound that starts at or after the limit (or whose piece of media has no length) would
    // become a clip of no or negative length: it is left out.
    if (!(length > 0.0f)) continue;
    // So is one whose times a damaged file put where no timeline can hold them.
    const float mediaStop = e.mediaStart + std::exp2(e.pitch) * length;
    if (!FitsTimeline(s) || !FitsTimeline(f) || !FitsTimeline(e.mediaStart) || !FitsTimeline(mediaStop)) continue;

    destl::SrcClip clip((directory_ + e.file).c_str(), e.mediaStart, mediaStop, s, f);
    clip.SetKind(destl::ClipKind::Sound);

    float fadeIn = span * e.fadeIn;
    float fadeOut = span * e.fadeOut;
    if (fadeIn + fadeOut > length) {
      const float k = length / (fadeIn + fadeOut);
      fadeIn *= k;
      fadeOut *= k;
    }
    clip.SetFadeInStart(0.0f);
    clip.SetFadeInEnd(fadeIn);
    clip.SetFadeOutStart(length - fadeOut);
    clip.SetFadeOutEnd(length);
    clip.SetGain(e.gain);
    clips.push_back(clip);
  }
}

double SmpteToSeconds(double value) {
  const double whole = std::floor(value);
  return whole + (value - whole) * 3.333333333333;
}

float DecibelsToGain(float dB) {
  static const float k = std::log(10.0f) / 10.0f;
  return std::exp(dB * k);
}
