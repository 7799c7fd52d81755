// The host's music analysis: the tracks as the host lays them on the production's timeline
// (see HostSession), their series over any stretch of it, their start and fade points and peaks.
// Track numbers count laid tracks; with no valid selection the per-track calls give 0, an empty
// name or no object.
#pragma once

#include <memory>

#include "host/HostAnalysisObject.h"
#include "host/HostSession.h"
#include "interfaces/vxhost.h"

class HostMusicData final : public IMusicData, public HostAnalysisObject {
 public:
  HostMusicData(std::shared_ptr<HostSession> session, bool hostHeld);

  void Release() override;
  float GetDuration() override;
  void SetDuration(float duration) override;
  void SelectTrack(int track) override;
  int GetTrackCount() override;
  int GetTrackID() override;
  int GetTrackNameLength(int track) override;
  void GetTrackName(int track, char* name) override;
  ITimedData* GetTempoSeries(float start, float end) override;
  float GetTempo() override;
  ITimedData* GetBeatSeries(float start, float end) override;
  ITimedData* GetEventSeries(float start, float end) override;
  ITimedData* GetLevelSeries(float start, float end) override;
  IAudioInfo* GetAudioInfo() override;
  void GetPeaks(int track, short* minimum, short* maximum) override;
  void SetStyleValue(float value) override;
  void ApplyOption10() override;
  void ApplyOption20() override;
  void ApplyOption100() override;
  void SetSilentDuration(float duration) override;

  // What the style set, for tests.
  float StyleValue() const { return styleValue_; }
  int SelectedTrack() const { return selected_; }

 private:
  ~HostMusicData() override = default;
  void Destroy() override { delete this; }
  const LaidTrack* Track(int track);
  ITimedData* Series(const char* call, TimedSeries MusicAnalysis::*which, float start, float end);

  std::shared_ptr<HostSession> session_;
  int selected_ = -1;
  float styleValue_ = 0.0f;
};
