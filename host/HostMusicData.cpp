/*
 * Implements the music analysis object over the session's laid tracks. Per-track calls take a
 * track number and check it in Track; calls without one use the selection, which starts at -1, so
 * they give nothing until SelectTrack names a laid track. The series calls share one helper that
 * picks a MusicAnalysis member and builds a new timed-data object from the session's laid series
 * over the asked stretch.
 */
#include "host/HostMusicData.h"

#include <cmath>
#include <cstring>

#include "host/HostAudioInfo.h"
#include "host/HostTimedData.h"

HostMusicData::HostMusicData(std::shared_ptr<HostSession> session, bool hostHeld)
    : HostAnalysisObject(session->SharedControl(), "IMusicData", hostHeld), session_(std::move(session)) {}

// Returns null for any number outside the laid tracks, including the initial selection of -1.
const LaidTrack* HostMusicData::Track(int track) {
  const std::vector<LaidTrack>& laid = session_->LaidTracks();
  if (track < 0 || static_cast<size_t>(track) >= laid.size()) return nullptr;
  return &laid[static_cast<size_t>(track)];
}

void HostMusicData::Release() {
  Control().Enter("IMusicData::Release");
  ReleaseOnce();
}

float HostMusicData::GetDuration() {
  Control().Enter("IMusicData::GetDuration");
  return session_->MusicDuration();
}

void HostMusicData::SetDuration(float duration) {
  Control().Enter("IMusicData::SetDuration");
  // Negative or non-finite values are ignored, and the session keeps its previous duration.
  if (std::isfinite(duration) && duration >= 0.0f) session_->SetMusicDuration(duration);
}

void HostMusicData::SelectTrack(int track) {
  Control().Enter("IMusicData::SelectTrack");
  // Any value is stored; it is checked only when a later call passes it to Track.
  selected_ = track;
}

int HostMusicData::GetTrackCount() {
  Control().Enter("IMusicData::GetTrackCount");
  return static_cast<int>(session_->LaidTracks().size());
}

int HostMusicData::GetTrackID() {
  Control().Enter("IMusicData::GetTrackID");
  const LaidTrack* t = Track(selected_);
  return t ? t->source->Item().id : 0;
}

int HostMusicData::GetTrackNameLength(int track) {
  Control().Enter("IMusicData::GetTrackNameLength");
  const LaidTrack* t = Track(track);
  return t ? static_cast<int>(t->source->Item().file.size()) : 0;
}

void HostMusicData::GetTrackName(int track, char* name) {
  Control().Enter("IMusicData::GetTrackName");
  if (!name) return;
  const LaidTrack* t = Track(track);
  if (!t) {
    name[0] = '\0';
    return;
  }
  const std::string& file = t->source->Item().file;
  // Copies the name together with its terminator, so the buffer needs GetTrackNameLength(track) +
  // 1 bytes.
  std::memcpy(name, file.c_str(), file.size() + 1);
}

// A refused call returns null. Otherwise each call returns a new object built from LaidSeries over
// [start, end].
ITimedData* HostMusicData::Series(const char* call, TimedSeries MusicAnalysis::*which, float start, float end) {
  if (FAILED(Control().Enter(call))) return nullptr;
  return new HostTimedData(session_->SharedControl(), session_->LaidSeries(which, start, end));
}

ITimedData* HostMusicData::GetTempoSeries(float start, float end) {
  return Series("IMusicData::GetTempoSeries", &MusicAnalysis::tempoSeries, start, end);
}

float HostMusicData::GetTempo() {
  Control().Enter("IMusicData::GetTempo");
  const LaidTrack* t = Track(selected_);
  // With no valid selection the first laid track is used instead; with no tracks the tempo is 0.
  if (!t) t = Track(0);
  return t ? t->source->Item().music.tempo : 0.0f;
}

ITimedData* HostMusicData::GetBeatSeries(float start, float end) {
  return Series("IMusicData::GetBeatSeries", &MusicAnalysis::beats, start, end);
}

ITimedData* HostMusicData::GetEventSeries(float start, float end) {
  return Series("IMusicData::GetEventSeries", &MusicAnalysis::events, start, end);
}

ITimedData* HostMusicData::GetLevelSeries(float start, float end) {
  return Series("IMusicData::GetLevelSeries", &MusicAnalysis::levels, start, end);
}

IAudioInfo* HostMusicData::GetAudioInfo() {
  if (FAILED(Control().Enter("IMusicData::GetAudioInfo"))) return nullptr;
  const LaidTrack* t = Track(selected_);
  // Null when the selection is not a laid track; otherwise a new object over that track's points.
  return t ? new HostAudioInfo(session_->SharedControl(), t->points) : nullptr;
}

void HostMusicData::GetPeaks(int track, short* minimum, short* maximum) {
  Control().Enter("IMusicData::GetPeaks");
  const LaidTrack* t = Track(track);
  // Each output is optional, and an invalid track writes 0.
  if (minimum) *minimum = t ? t->source->Item().music.peakMinimum : 0;
  if (maximum) *maximum = t ? t->source->Item().music.peakMaximum : 0;
}

void HostMusicData::SetStyleValue(float value) {
  Control().Enter("IMusicData::SetStyleValue");
  styleValue_ = value;
}

void HostMusicData::ApplyOption10() { Control().Enter("IMusicData::ApplyOption10"); }
void HostMusicData::ApplyOption20() { Control().Enter("IMusicData::ApplyOption20"); }
void HostMusicData::ApplyOption100() { Control().Enter("IMusicData::ApplyOption100"); }

void HostMusicData::SetSilentDuration(float duration) {
  Control().Enter("IMusicData::SetSilentDuration");
  // Uses the same filter as SetDuration: negative or non-finite durations are ignored.
  if (std::isfinite(duration) && duration >= 0.0f) session_->SetSilentDuration(duration);
}
