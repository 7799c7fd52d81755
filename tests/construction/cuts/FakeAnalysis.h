// Small scripted stand-ins for the host's analysis objects: a test writes the music, its series
// and the video items as plain values, and the holders read them through the host interfaces.
#pragma once

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "construction/MusicData.h"
#include "construction/VideoData.h"
#include "interfaces/vxhost.h"

namespace cutstest {

// A series that holds each value from its time up to the next point (the first value before
// the first point, 0 without points).
struct Series {
  // times and values are parallel: entry i of values belongs to entry i of times. At and GetPoint
  // index values with positions taken from times, so values needs at least as many entries.
  std::vector<float> times;
  std::vector<float> values;

  // The one point at 0 becomes the front value, so At returns v for every t, negative ones
  // included.
  static Series Constant(float v) { return Series{{0.0f}, {v}}; }
  // Scans all points and keeps the last one in list order whose time is at or below t. With times
  // {0,1,2} and values {5,6,7}, At(1.5) gives 6 and At(-1) gives the front value 5.
  float At(float t) const {
    if (times.empty()) return 0.0f;
    float v = values.front();
    for (size_t i = 0; i < times.size(); ++i)
      if (times[i] <= t) v = values[i];
    return v;
  }
};

class FakeTimedData final : public ITimedData {
 public:
  explicit FakeTimedData(Series s) : s_(std::move(s)) {}
  // The music fake creates these with new on each request, so whoever receives one frees it with
  // Release.
  void Release() override { delete this; }
  float ValueAt(float t) override { return s_.At(t); }
  // index is not checked; it must lie in [0, GetCount()).
  void GetPoint(int index, float* time, float* value) override {
    *time = s_.times[index];
    *value = s_.values[index];
  }
  int GetCount() override { return static_cast<int>(s_.times.size()); }
  // Writes GetCount() floats, so the caller's buffer must hold that many.
  void GetTimes(float* times) override { std::copy(s_.times.begin(), s_.times.end(), times); }
  void GetValues(float* values) override { std::copy(s_.values.begin(), s_.values.end(), values); }

 private:
  Series s_;
};

struct TrackScript {
  using Pair = std::pair<float, float>;  // (media, timeline)
  Pair start, fadeInStart, fadeInEnd, fadeOutStart, fadeOutEnd, end;
  // GetPeaks reads these by the track index it is passed, not by the selected track.
  short peakMin = 0, peakMax = 0;
  int id = 0;
};

class FakeAudioInfo final : public IAudioInfo {
 public:
  explicit FakeAudioInfo(const TrackScript& t) : t_(t) {}
  void Release() override { delete this; }
  void GetStart(float* m, float* t) override { Put(t_.start, m, t); }
  void GetFadeInStart(float* m, float* t) override { Put(t_.fadeInStart, m, t); }
  void GetFadeInEnd(float* m, float* t) override { Put(t_.fadeInEnd, m, t); }
  void GetFadeOutStart(float* m, float* t) override { Put(t_.fadeOutStart, m, t); }
  void GetFadeOutEnd(float* m, float* t) override { Put(t_.fadeOutEnd, m, t); }
  void GetEnd(float* m, float* t) override { Put(t_.end, m, t); }

 private:
  static void Put(const TrackScript::Pair& p, float* m, float* t) {
    *m = p.first;
    *t = p.second;
  }
  TrackScript t_;
};

// With only duration set, the level is 0.5 and the tempo 120 everywhere, and the empty beat series
// reads as 0 at every time.
struct MusicScript {
  float duration = 0.0f;
  Series beats;  // times and strengths
  Series levels = Series::Constant(0.5f);
  Series tempos = Series::Constant(120.0f);
  std::vector<TrackScript> tracks;
};

class FakeMusicData final : public IMusicData {
 public:
  explicit FakeMusicData(MusicScript s) : s_(std::move(s)) {}
  void Release() override { delete this; }
  float GetDuration() override { return s_.duration; }
  void SetDuration(float d) override { s_.duration = d; }
  // The index is stored unchecked. GetTrackID and GetAudioInfo use at(), so an out-of-range
  // selection throws std::out_of_range only when those are called.
  void SelectTrack(int track) override { selected_ = track; }
  int GetTrackCount() override { return static_cast<int>(s_.tracks.size()); }
  int GetTrackID() override { return s_.tracks.at(selected_).id; }
  int GetTrackNameLength(int) override { return 0; }
  // Writes only the terminator, matching the name length of 0.
  void GetTrackName(int, char* name) override { name[0] = '\0'; }
  // The time range is ignored: each call returns a new copy of the whole scripted series, to be
  // released by the caller.
  ITimedData* GetTempoSeries(float, float) override { return new FakeTimedData(s_.tempos); }
  // The value at time 0: that of the last point at or before 0, or the first value if every point
  // lies later.
  float GetTempo() override { return s_.tempos.At(0.0f); }
  ITimedData* GetBeatSeries(float, float) override { return new FakeTimedData(s_.beats); }
  // Always empty, so its count is 0 and ValueAt gives 0.
  ITimedData* GetEventSeries(float, float) override { return new FakeTimedData(Series{}); }
  ITimedData* GetLevelSeries(float, float) override { return new FakeTimedData(s_.levels); }
  IAudioInfo* GetAudioInfo() override { return new FakeAudioInfo(s_.tracks.at(selected_)); }
  void GetPeaks(int track, short* minimum, short* maximum) override {
    *minimum = s_.tracks.at(track).peakMin;
    *maximum = s_.tracks.at(track).peakMax;
  }
  // These setters discard their input, so nothing the fake reports changes.
  void SetStyleValue(float) override {}
  void ApplyOption10() override {}
  void ApplyOption20() override {}
  void ApplyOption100() override {}
  void SetSilentDuration(float) override {}

 private:
  MusicScript s_;
  // Starts at 0, so before any SelectTrack the first track answers.
  int selected_ = 0;
};

struct SliceScript {
  float start = 0.0f, end = 0.0f;
  std::vector<unsigned short> signature;
};

class FakeSlice final : public ISlice {
 public:
  explicit FakeSlice(SliceScript s) : s_(std::move(s)) {}
  void Release() override { delete this; }
  float GetStart() override { return s_.start; }
  float GetEnd() override { return s_.end; }
  int GetSignatureSize() override { return static_cast<int>(s_.signature.size()); }
  void GetSignature(unsigned short* counts) override { std::copy(s_.signature.begin(), s_.signature.end(), counts); }
  int GetIndexedValueCount(int) override { return 0; }
  int GetFeatureCount() override { return 0; }
  void GetIndexedValues(int, float*) override {}
  void GetFeatures(float*) override {}
  void SetFeature2(float) override {}
  void SetFeature3(float) override {}
  void SetFeature4(float) override {}
  void SetFeatures01(float, float) override {}

 private:
  SliceScript s_;
};

struct ItemScript {
  // false marks a picture item; GetPictureCount counts those items over the whole list.
  bool video = true;
  int id = 0;
  std::vector<std::pair<float, float>> ranges;
  std::vector<float> shotBounds;
  std::vector<SliceScript> slices;
};

class FakeVideoData final : public IVideoData {
 public:
  explicit FakeVideoData(std::vector<ItemScript> items) : items_(std::move(items)) {}
  void Release() override { delete this; }
  void SelectItem(int item) override { selected_ = item; }
  int GetItemCount() override { return static_cast<int>(items_.size()); }
  int GetPictureCount() override {
    return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const ItemScript& i) { return !i.video; }));
  }
  int GetItemNameLength() override { return 0; }
  void GetItemName(char* name) override { name[0] = '\0'; }
  // This and the other per-item queries answer for the item chosen by SelectItem.
  int GetSliceCount() override { return static_cast<int>(Item().slices.size()); }
  void GetSlices(ISlice** slices) override {
    // One new FakeSlice per scripted slice. The caller supplies GetSliceCount() slots and releases
    // each slice.
    for (const SliceScript& s : Item().slices) *slices++ = new FakeSlice(s);
  }
  int GetShotBoundCount() override { return static_cast<int>(Item().shotBounds.size()); }
  void GetShotBounds(float* times) override { std::copy(Item().shotBounds.begin(), Item().shotBounds.end(), times); }
  float GetTotalVideoDuration() override { return 0.0f; }
  int GetItemID() override { return Item().id; }
  // Takes its own index and ignores the selection.
  bool IsVideo(int item) override { return items_.at(item).video; }
  int GetHighlightCount() override { return 0; }
  void GetHighlights(float*) override {}
  int GetRangeCount() override { return static_cast<int>(Item().ranges.size()); }
  // Flattened as start, end pairs, so the buffer needs twice GetRangeCount() floats.
  void GetRanges(float* pairs) override {
    for (const auto& r : Item().ranges) {
      *pairs++ = r.first;
      *pairs++ = r.second;
    }
  }
  // Item start, item end and the total video duration are always 0.
  float GetItemStart() override { return 0.0f; }
  float GetItemEnd() override { return 0.0f; }
  void BeginConstruction() override {}

 private:
  // Uses at(), so an out-of-range selection throws std::out_of_range on the first per-item query.
  const ItemScript& Item() const { return items_.at(selected_); }
  std::vector<ItemScript> items_;
  int selected_ = 0;
};

// The script is moved into a new fake that is passed to the holder's Reset, so the test needs no
// host.
inline constr::MusicData MakeMusic(MusicScript s) {
  constr::MusicData m;
  m.Reset(new FakeMusicData(std::move(s)));
  return m;
}

inline constr::VideoData MakeVideo(std::vector<ItemScript> items) {
  constr::VideoData v;
  v.Reset(new FakeVideoData(std::move(items)));
  return v;
}

}  // namespace cutstest
