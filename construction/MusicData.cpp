/*
 * Forwards each call to the host's music analysis object and gives a neutral result when there is
 * none. The non-const calls go through Get(). The const readers look only at object_.get(), so
 * they never obtain an object and only read one already held.
 */
#include "construction/MusicData.h"

#include "construction/HostLists.h"
#include "construction/InterfaceFactory.h"

namespace constr {

float MusicData::GetDuration() {
  IMusicData* m = Get();
  return m ? m->GetDuration() : 0.0f;
}

int MusicData::GetTrackCount() {
  IMusicData* m = Get();
  return m ? m->GetTrackCount() : 0;
}

int MusicData::GetTrackID() {
  IMusicData* m = Get();
  return m ? m->GetTrackID() : 0;
}

void MusicData::SelectTrack(int track) {
  // The composer calls this before reading a track's audio info and track ID, so those readings
  // follow the track selected last.
  if (IMusicData* m = Get()) m->SelectTrack(track);
}

void MusicData::SetStyleValue(float value) {
  if (IMusicData* m = Get()) m->SetStyleValue(value);
}

void MusicData::ApplyOption10() {
  if (IMusicData* m = Get()) m->ApplyOption10();
}

void MusicData::ApplyOption20() {
  if (IMusicData* m = Get()) m->ApplyOption20();
}

void MusicData::ApplyOption100() {
  if (IMusicData* m = Get()) m->ApplyOption100();
}

// Gives an empty string when nothing is held. Otherwise ReadName gets the host's name length for
// this track and a callback that lets the host write the name into the buffer.
std::string MusicData::GetTrackName(int track) const {
  IMusicData* m = object_.get();
  if (!m) return {};
  return hostlists::ReadName(m->GetTrackNameLength(track), [&](char* buf) { m->GetTrackName(track, buf); });
}

AudioInfo MusicData::GetAudioInfo() const {
  IMusicData* m = object_.get();
  return m ? AudioInfo(m->GetAudioInfo()) : AudioInfo();
}

TimedData MusicData::GetTempoSeries(float start, float end) const {
  IMusicData* m = object_.get();
  return m ? TimedData(m->GetTempoSeries(start, end)) : TimedData();
}

TimedData MusicData::GetBeatSeries(float start, float end) const {
  IMusicData* m = object_.get();
  return m ? TimedData(m->GetBeatSeries(start, end)) : TimedData();
}

TimedData MusicData::GetLevelSeries(float start, float end) const {
  IMusicData* m = object_.get();
  return m ? TimedData(m->GetLevelSeries(start, end)) : TimedData();
}

std::pair<short, short> MusicData::GetPeaks(int track) const {
  std::pair<short, short> peaks{0, 0};
  // The host writes the minimum into first and the maximum into second. TrackGain turns the larger
  // magnitude of the two into a gain.
  if (IMusicData* m = object_.get()) m->GetPeaks(track, &peaks.first, &peaks.second);
  return peaks;
}

}  // namespace constr
