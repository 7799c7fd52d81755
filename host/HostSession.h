// The state one host shares among its objects: the project's formats and preferences, the media
// list in order, and the production's music as the host lays it: the music tracks one after the
// other from the start, repeated in turn until the music duration is filled.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "host/HostControl.h"
#include "host/HostMediaSource.h"
#include "host/Project.h"

// One music track laid on the production's timeline.
struct LaidTrack {
  HostMediaSource* source = nullptr;  // the music source; held by the session's media list
  TrackPoints points;
};

class HostSession {
 public:
  HostSession(const Project& project, std::shared_ptr<HostControl> control);

  // The project as loaded; the media list as it is now (after any change through the
  // interfaces) is Sources().
  const Project& GetProject() const { return project_; }
  UserPreferences& Preferences() { return preferences_; }
  HostControl& Control() const { return *control_; }
  const std::shared_ptr<HostControl>& SharedControl() const { return control_; }

  // ---- The media list ----
  const std::vector<ComPtr<HostMediaSource>>& Sources() const { return sources_; }
  // Positions in the list of the sources whose type is in `mask`, in list order.
  const std::vector<size_t>& Indices(LONG mask);
  LONG CountOf(LONG mask) { return static_cast<LONG>(Indices(mask).size()); }
  // The index-th source among those of `mask`; null when there is none.
  HostMediaSource* SourceOf(LONG mask, LONG index);
  void Append(ComPtr<HostMediaSource> source);
  bool Remove(LONG mask, LONG index);
  // Moves the src-th source of `mask` to the place of the tgt-th one.
  bool Arrange(LONG mask, LONG src, LONG tgt);

  // Seconds of usable video: the usable ranges of every clip.
  float TotalVideoDuration();
  // Seconds of music: every music source's range, once each.
  float ReferenceMusicDuration();

  // ---- The laid music ----
  float MusicDuration() const { return musicDuration_; }
  void SetMusicDuration(float seconds);
  // No music at all, for a production of `seconds`.
  void SetSilentDuration(float seconds);
  const std::vector<LaidTrack>& LaidTracks();
  // A series of the laid tracks on the timeline, over [start, end]: `which` picks the series of
  // each track's analysis (media time), which is shifted to where the track lies. The tempo
  // series also has the track's tempo where a laying starts between two of its points.
  TimedSeries LaidSeries(TimedSeries MusicAnalysis::*which, float start, float end);

  // Most tracks the host lays, whatever the duration asks.
  static constexpr size_t kMaxLaidTracks = kMaxMusicLayings;

 private:
  void Changed();
  // Lays the tracks over `duration`; with duration < 0 each track once.
  std::vector<LaidTrack> Lay(float duration);

  Project project_;
  UserPreferences preferences_;
  std::shared_ptr<HostControl> control_;
  std::vector<ComPtr<HostMediaSource>> sources_;
  std::map<LONG, std::vector<size_t>> indices_;
  float musicDuration_ = 0.0f;
  bool silent_ = false;
  bool laidValid_ = false;
  std::vector<LaidTrack> laid_;
};
