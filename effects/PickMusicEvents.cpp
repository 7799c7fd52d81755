#include "effects/PickMusicEvents.h"

#include <algorithm>
#include <cmath>

#include "construction/MusicData.h"
#include "construction/TimedData.h"
#include "framework/ProgressState.h"
#include "platform/crt/Crt.h"

namespace effects {

namespace {

// rand() x this is a jitter from 0 to 0.001 that breaks ties between equal strengths.
constexpr float kJitter = 3.051851e-8f;

// The series of the kind over [0, duration], held so it is given back once.
constr::TimedData SeriesOf(IMusicData* music, int kind, float duration) {
  switch (kind) {
    case MusicEventKind_Beats:
      return constr::TimedData(music->GetBeatSeries(0.0f, duration));
    case MusicEventKind_Levels:
      return constr::TimedData(music->GetLevelSeries(0.0f, duration));
    default:
      return constr::TimedData(music->GetEventSeries(0.0f, duration));
  }
}

// True when no neighbour within the window outweighs the event: an earlier one of equal or
// greater strength, or a later one of greater strength. Ties favour the earlier event.
bool IsLocalMaximum(const std::vector<MusicEvent>& v, std::size_t w, float window) {
  const float t = v[w].time;
  const float s = v[w].strength;
  for (std::size_t j = w; j-- > 0;) {
    if (!(v[j].time > t - window)) break;
    if (v[j].strength >= s) return false;
  }
  for (std::size_t j = w + 1; j < v.size(); ++j) {
    if (!(v[j].time < t + window)) break;
    if (v[j].strength > s) return false;
  }
  return true;
}

}  // namespace

void PickMusicEvents(IVXAppInfo* appInfo, int kind, float eventsPerMinute, float window, std::vector<MusicEvent>& out) {
  out.clear();
  if (!appInfo) return;

  constr::MusicData music;
  {
    ComPtr<IVXMediaData> media;
    if (FAILED(appInfo->GetMediaData(media.ReleaseAndGetAddressOf())) || !media) return;
    ULONG_PTR handle = 0;
    if (FAILED(media->GetMusicDPHandle(&handle))) return;
    // The music object is one reference of the host's: the holder gives it back once.
    music.Reset(reinterpret_cast<IMusicData*>(handle));
  }
  IMusicData* m = music.GetPointer();
  if (!m) return;

  const float duration = m->GetDuration();
  std::vector<MusicEvent> v;
  {
    constr::TimedData series = SeriesOf(m, kind, duration);
    // A host that gives no series gives no event.
    ITimedData* points = series.GetPointer();
    if (!points) return;
    const int count = points->GetCount();
    if (count > 0) v.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      if (i % 1024 == 0) CheckCancel();
      float time = 0.0f, value = 0.0f;
      points->GetPoint(i, &time, &value);
      const float strength = value + static_cast<float>(crt::rand()) * kJitter;
      v.push_back({time, strength});
    }
  }  // the series goes back to the host here, also when it held no point
  if (v.empty()) return;

  for (std::size_t w = 0; w < v.size(); ++w)
    if (IsLocalMaximum(v, w, window)) out.push_back(v[w]);
  if (out.empty()) return;

  // How many of the kept events the rate allows, at least one.
  const float span = out.back().time - out.front().time;
  const float wanted = span * eventsPerMinute * (1.0f / 60.0f);
  std::size_t c = 1;
  if (wanted >= static_cast<float>(out.size()))
    c = out.size();
  else if (wanted >= 1.0f)
    c = static_cast<std::size_t>(wanted);

  // Strongest first; equal strengths keep their time order, so exact ties are deterministic.
  std::stable_sort(out.begin(), out.end(), [](const MusicEvent& a, const MusicEvent& b) { return a.strength > b.strength; });
  out.resize(c);
  std::stable_sort(out.begin(), out.end(), [](const MusicEvent& a, const MusicEvent& b) { return a.time < b.time; });
}

}  // namespace effects
