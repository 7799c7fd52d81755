// The sounds of one effect: sound files placed relative to the span the effect covers on the
// production's timeline. Times are kept as fractions of that span (the file gives them in units
// of a time scale); AddClips turns each sound into one sound clip over the effect's actual span.
// Shared between the copies of an effect.
#pragma once

#include <string>
#include <vector>

#include "timeline/SrcClip.h"

// One sound as a reader hands it over: times in units of the time scale.
struct SoundSpec {
  const wchar_t* file = nullptr;
  float start = 0.0f;
  float fadeIn = 0.0f;
  float fadeOut = 0.0f;
  float stop = 0.0f;
  float mediaStart = 0.0f;  // seconds in the sound file
  float mediaStop = 0.0f;   // seconds in the sound file; negative: to the end of the file
  float pitch = 0.0f;       // exponent of 2 applied to the playing speed
  float gain = 1.0f;        // linear factor
};

class SoundFX {
 public:
  // One stored sound: start, fades and stop are fractions of the effect's span (0 at its start,
  // 1 at its end).
  struct Entry {
    std::wstring file;
    float start = 0.0f;
    float fadeIn = 0.0f;
    float fadeOut = 0.0f;
    float stop = 0.0f;
    float mediaStart = 0.0f;
    float mediaStop = 0.0f;
    float pitch = 0.0f;
    float gain = 1.0f;
  };

  // `directory` ends with a separator: each file name is appended to it as it stands.
  SoundFX(const wchar_t* directory, float timeScale);
  SoundFX(const std::wstring& directory, float timeScale) : SoundFX(directory.c_str(), timeScale) {}
  virtual ~SoundFX();

  // Appends `count` sounds in order (none for a count of 0 or less). A time scale of 0 or one that
  // is not a number gives no usable fraction: such a sound list is ignored.
  void AddSounds(int count, const SoundSpec* specs);

  // Appends one sound clip (kind Sound) per sound, in sound order, over the span [spanStart,
  // spanEnd] of the timeline; no clip reaches past `limit`. A sound that would start at or after
  // the limit is dropped.
  void AddClips(std::vector<destl::SrcClip>& clips, float spanStart, float spanEnd, float limit) const;

  const std::wstring& GetDirectory() const { return directory_; }
  // 1 / time scale.
  float GetScale() const { return scale_; }
  const std::vector<Entry>& GetSounds() const { return sounds_; }

 private:
  std::wstring directory_;
  float scale_;
  std::vector<Entry> sounds_;
};

// Seconds.frames at 30 frames per second to seconds: 2.15 is 2 s and 15 frames, 2.5 s.
double SmpteToSeconds(double value);
// Decibels to a linear factor: 10^(dB / 10), so +10 dB gives 10 and -6 dB about 0.251.
float DecibelsToGain(float dB);
