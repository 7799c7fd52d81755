// Holder of the host's music analysis: the tracks of the production and their series.
#pragma once

#include <string>
#include <utility>

#include "construction/AnalysisHolder.h"
#include "construction/AudioInfo.h"
#include "construction/TimedData.h"
#include "interfaces/vxhost.h"

namespace constr {

class MusicData : public FactoryHolder<IMusicData, &IVXInterfaceObjectFactory::CreateMusicData> {
 public:
  MusicData() = default;

  // Lazy forwarders: they work on Get(); with no object to be had they do nothing and return
  // 0 or 0.0.
  float GetDuration();
  int GetTrackCount();
  int GetTrackID();
  void SelectTrack(int track);
  void SetStyleValue(float value);
  void ApplyOption10();
  void ApplyOption20();
  void ApplyOption100();

  // Existing-only forwarders: empty results when the holder is empty.
  std::string GetTrackName(int track) const;
  AudioInfo GetAudioInfo() const;  // of the selected track
  TimedData GetTempoSeries(float start, float end) const;
  TimedData GetBeatSeries(float start, float end) const;
  TimedData GetLevelSeries(float start, float end) const;
  // (minimum, maximum) 16-bit sample values, (0, 0) when the holder is empty.
  std::pair<short, short> GetPeaks(int track) const;
};

}  // namespace constr
