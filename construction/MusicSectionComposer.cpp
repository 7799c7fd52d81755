#include "construction/MusicSectionComposer.h"

#include <algorithm>

#include "construction/AudioInfo.h"
#include "interfaces/PreferenceFlags.h"

namespace constr {

namespace {

// Whether the track of section s is the last one laid: the production ends within it (it is then
// cut at the end and faded out there) or leaves too little after its fade-out for another track.
bool FitToProductionEnd(MusicSection& s, float duration) {
  if (duration > s.fadeOutEnd.second) {
    // Less than 2 s left after this track's fade-out is not worth another track.
    return duration - s.fadeOutEnd.second < 2.0f;
  }
  // The production ends within this track: cut it at the end and fade it out there.
  const float offset = s.start.second - s.start.first;
  s.end = {duration - offset, duration};
  s.fadeOutEnd = s.end;
  const float half = (duration - s.fadeInStart.second) * 0.5f;
  const float fadeIn = s.fadeInEnd.second - s.fadeInStart.second;
  if (half < fadeIn) {
    // Too short for the whole fade-in: fade in and out around the middle of what is left.
    s.fadeInEnd = {s.fadeInStart.first + half, s.fadeInStart.second + half};
    s.fadeOutStart = s.fadeInEnd;
  } else {
    const float fadeOut = fadeIn >= 0.001f ? fadeIn : std::min(duration - s.fadeInEnd.second, 8.0f);
    s.fadeOutStart = {s.end.first - fadeOut, duration - fadeOut};
  }
  return true;
}

// The gain that brings the track's loudest peak to the common level when asked to; 1 otherwise.
float TrackGain(ULONG flags, MusicData& music, int track) {
  if (!(flags & kPrefNormaliseMusicGain)) return 1.0f;
  const std::pair<short, short> peaks = music.GetPeaks(track);
  const float peak = std::max(-static_cast<float>(peaks.first), static_cast<float>(peaks.second));
  return peak != 0.0f ? 29490.299f / peak : 1.0f;
}

}  // namespace

MusicSectionComposer::MusicSectionComposer() = default;
MusicSectionComposer::~MusicSectionComposer() = default;

void MusicSectionComposer::Compose(std::vector<MusicSection>& out, const ULONG& flags, MusicData& music) {
  const float duration = music.GetDuration();
  const int tracks = music.GetTrackCount();
  for (int i = 0; i < tracks; ++i) {
    music.SelectTrack(i);
    AudioInfo info = music.GetAudioInfo();
    MusicSection s;
    s.start = info.GetStart();
    s.fadeInStart = info.GetFadeInStart();
    s.fadeInEnd = info.GetFadeInEnd();
    // A track that would start at or after the end of the production is not laid, nor any after it.
    if (!(duration > s.start.second) || !(duration > s.fadeInStart.second)) break;
    if (i == 0) {
      // The first track does not fade in.
      s.fadeInStart = s.start;
      s.fadeInEnd = s.start;
    }
    s.fadeOutStart = info.GetFadeOutStart();
    s.fadeOutEnd = info.GetFadeOutEnd();
    s.end = info.GetEnd();

    const bool last = FitToProductionEnd(s, duration);
    s.gain = TrackGain(flags, music, i);
    s.trackIndex = i;
    s.trackID = music.GetTrackID();
    out.push_back(s);
    if (last) break;
  }
}

}  // namespace constr
