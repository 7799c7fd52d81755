// How the host's objects behave beyond the plain reading of a project: music laid to a duration,
// the media list changed through the interfaces, failures injected, releases counted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "host/Host.h"
#include "host/StyleEventSink.h"

namespace {

using ::testing::ElementsAre;

// Track A is laid from its range with fades; track B gives its own points for its first laying.
const char* const kTwoTracks = R"({
  "media": [
    {"type": "video", "file": "/m/a.avi", "duration": 10, "exclusions": [[2, 4]]},
    {"type": "picture", "file": "/m/p1.png"},
    {"type": "picture", "file": "/m/p2.png"},
    {"type": "music", "file": "/m/a.wav", "id": 7, "duration": 12, "range": [1, 11],
     "analysis": {"tempo": 60, "fadeIn": 1, "fadeOut": 2, "events": [[1, 0.5], [6, 0.9], [11, 0.1]]}},
    {"type": "music", "file": "/m/b.wav", "id": 8, "duration": 10,
     "analysis": {"events": [[2, 0.3]],
                  "points": {"start": [1, 10], "fadeInStart": [1, 10], "fadeInEnd": [2, 11],
                             "fadeOutStart": [8, 17], "fadeOutEnd": [9, 18], "end": [9, 18]}}}
  ]
})";

class HostObjectsTest : public ::testing::Test {
 protected:
  void SetUp() override { host_ = Host::FromText(kTwoTracks, "two.json"); }

  template <class T>
  T* Handle(HRESULT (IVXMediaData::*get)(ULONG_PTR*)) {
    ULONG_PTR h = 0;
    EXPECT_EQ((host_->MediaData()->*get)(&h), S_OK);
    return reinterpret_cast<T*>(h);
  }

  std::unique_ptr<Host> host_;
};

struct AudioPoints {
  float startTimeline, fadeInEndTimeline, fadeOutStartMedia, endTimeline;
};

AudioPoints PointsOf(IMusicData* music, int track) {
  music->SelectTrack(track);
  IAudioInfo* info = music->GetAudioInfo();
  AudioPoints p{};
  float m = 0;
  info->GetStart(&m, &p.startTimeline);
  info->GetFadeInEnd(&m, &p.fadeInEndTimeline);
  float t = 0;
  info->GetFadeOutStart(&p.fadeOutStartMedia, &t);
  info->GetEnd(&m, &p.endTimeline);
  info->Release();
  return p;
}

TEST_F(HostObjectsTest, MusicIsLaidInTurnUntilTheDurationIsFilled) {
  auto* music = Handle<IMusicData>(&IVXMediaData::GetMusicDPHandle);
  EXPECT_EQ(music->GetDuration(), 18.0f);  // each track once: A 0..10, B where its points say
  EXPECT_EQ(music->GetTrackCount(), 2);
  music->SetDuration(35.0f);
  ASSERT_EQ(music->GetTrackCount(), 4);
  const AudioPoints a1 = PointsOf(music, 0), b1 = PointsOf(music, 1), a2 = PointsOf(music, 2), b2 = PointsOf(music, 3);
  EXPECT_EQ(a1.startTimeline, 0.0f);
  EXPECT_EQ(a1.fadeInEndTimeline, 1.0f);
  EXPECT_EQ(a1.fadeOutStartMedia, 9.0f);
  EXPECT_EQ(a1.endTimeline, 10.0f);
  EXPECT_EQ(b1.startTimeline, 10.0f);
  EXPECT_EQ(b1.endTimeline, 18.0f);
  EXPECT_EQ(a2.startTimeline, 18.0f);
  EXPECT_EQ(a2.endTimeline, 28.0f);
  EXPECT_EQ(b2.startTimeline, 28.0f);  // a repeat keeps the track's shape where the last one ended
  EXPECT_EQ(b2.fadeInEndTimeline, 29.0f);
  EXPECT_EQ(b2.endTimeline, 36.0f);
  music->SelectTrack(3);
  EXPECT_EQ(music->GetTrackID(), 8);

  // Each track's series lies where the track does, in media time from the track's start.
  ITimedData* events = music->GetEventSeries(0.0f, 35.0f);
  std::vector<float> times(static_cast<size_t>(events->GetCount()));
  events->GetTimes(times.data());
  EXPECT_THAT(times, ElementsAre(0.0f, 5.0f, 11.0f, 18.0f, 23.0f, 29.0f));
  events->Release();

  music->SetSilentDuration(20.0f);
  EXPECT_EQ(music->GetTrackCount(), 0);
  EXPECT_EQ(music->GetDuration(), 20.0f);
  music->SelectTrack(0);
  EXPECT_EQ(music->GetAudioInfo(), nullptr);
  short lo = 1, hi = 1;
  music->GetPeaks(0, &lo, &hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 0);
  music->Release();
  EXPECT_EQ(host_->Outstanding(), 0);
}

// 0.01 s of a 50,000 s track laid over 50,000 s: the host stops at its 100,000 layings. The track
// has 800,000 beats (960 a minute), but each laying carries only the one at its media time 0.
// Every series asked for must come from each laying's own beats, not a walk over all of them.
TEST(HostSessionTest, AShortRangeOfALongTrackLaidManyTimesCarriesOnlyItsOwnBeats) {
  std::unique_ptr<Host> host = Host::FromText(R"({"music": {"duration": 50000}, "media": [
      {"type": "music", "file": "m.wav", "duration": 50000, "range": [0, 0.01], "analysis": {"tempo": 960}}]})");
  HostSession& session = host->Session();
  ASSERT_EQ(session.LaidTracks().size(), 100000u);
  const TimedSeries all = session.LaidSeries(&MusicAnalysis::beats, 0.0f, 50000.0f);
  ASSERT_EQ(all.times.size(), 100000u);
  EXPECT_EQ(all.times[0], 0.0f);
  EXPECT_EQ(all.times[1], 0.01f);
  EXPECT_TRUE(std::all_of(all.values.begin(), all.values.end(), [](float v) { return v == 1.0f; }));
  EXPECT_TRUE(std::is_sorted(all.times.begin(), all.times.end()));
  // Layings start about every 0.01 s: those at 0.51 .. 0.99 lie in [0.505, 0.995], 49 of them.
  const TimedSeries part = session.LaidSeries(&MusicAnalysis::beats, 0.505f, 0.995f);
  ASSERT_EQ(part.times.size(), 49u);
  EXPECT_NEAR(part.times.front(), 0.51f, 1e-4f);
  EXPECT_NEAR(part.times.back(), 0.99f, 1e-4f);
}

// A 60 s track whose start point lies 10 s into the file, laid over 45 s: its tempo series has
// the tempo at the in-point where the laying starts, and its other points where they lie (media
// time less 10). Events keep only their own points.
TEST(HostSessionTest, ATrackLaidFromAnInPointHasItsTempoFromItsFirstMoment) {
  const struct {
    const char* what;
    const char* tempo;
    std::vector<float> times, values;
  } rows[] = {
      // A steady tempo is a point at each end of the file: 0 (before the in-point) and 60 (at
      // 50 on the timeline, past the 45 s).
      {"steady", "120", {0.0f}, {120.0f}},
      // 100 at 0 rising to 140 at 20: 120 at the in-point; the point at 20 lies at 10.
      {"changing", "[[0, 100], [20, 140]]", {0.0f, 10.0f}, {120.0f, 140.0f}},
      // A point on the in-point itself is the track's own; nothing is added.
      {"point at the in-point", "[[0, 100], [10, 130], [20, 140]]", {0.0f, 10.0f}, {130.0f, 140.0f}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<Host> host = Host::FromText(std::string(R"({"music": {"duration": 45}, "media": [
        {"type": "music", "file": "m.wav", "duration": 60, "analysis": {"tempo": )") + r.tempo + R"(,
         "events": [[4, 0.6], [16, 1.0]],
         "points": {"start": [10, 0], "fadeInStart": [10, 0], "fadeInEnd": [10, 0],
                    "fadeOutStart": [57, 47], "fadeOutEnd": [60, 50], "end": [60, 50]}}}]})");
    HostSession& session = host->Session();
    const TimedSeries tempo = session.LaidSeries(&MusicAnalysis::tempoSeries, 0.0f, 45.0f);
    EXPECT_EQ(tempo.times, r.times);
    EXPECT_EQ(tempo.values, r.values);
    // Events are occurrences: the one at 16 lies at 6; the one at 4, before the in-point, is not
    // heard, and none is made up at the in-point.
    EXPECT_THAT(session.LaidSeries(&MusicAnalysis::events, 0.0f, 45.0f).times, ElementsAre(6.0f));
  }
}

TEST_F(HostObjectsTest, SourceListNumbersTheKindsOfAMaskTogether) {
  ComPtr<IVXSourceList> list;
  ASSERT_EQ(host_->AppInfo()->QueryInterface(list.ReleaseAndGetAddressOf()), S_OK);
  struct Case {
    LONG mask, count;
  };
  for (Case c : {Case{VX_SOURCE_TYPE_VISUAL, 3}, Case{VX_SOURCE_TYPE_IMAGE, 2}, Case{VX_SOURCE_TYPE_MUSIC, 2},
                 Case{VX_SOURCE_TYPE_AUDIO, 0}, Case{0x1F, 5}}) {
    LONG n = -1;
    EXPECT_EQ(list->GetCount(c.mask, &n), S_OK);
    EXPECT_EQ(n, c.count) << "mask " << c.mask;
  }
  IVXMediaSource* source = reinterpret_cast<IVXMediaSource*>(0x1);
  EXPECT_EQ(list->GetSource(VX_SOURCE_TYPE_VISUAL, 3, &source), E_INVALIDARG);
  EXPECT_EQ(source, nullptr);
  EXPECT_EQ(list->GetSource(VX_SOURCE_TYPE_VISUAL, -1, &source), E_INVALIDARG);
  EXPECT_EQ(list->GetCount(VX_SOURCE_TYPE_VISUAL, nullptr), E_POINTER);
  ASSERT_EQ(list->GetSource(VX_SOURCE_TYPE_VISUAL, 2, &source), S_OK);
  LONG index = -1;
  EXPECT_EQ(source->GetIndex(&index), S_OK);
  EXPECT_EQ(index, 2);  // the place in the whole media list
  _VX_TIME_RANGE r{};
  EXPECT_EQ(source->GetHighlightAt(0, &r), E_INVALIDARG);
  EXPECT_EQ(source->SetHighlight({3.0f, 1.0f}), E_INVALIDARG);
  source->Release();
}

TEST_F(HostObjectsTest, ChangesThroughASourceShowInTheAnalysis) {
  auto* video = Handle<IVideoData>(&IVXMediaData::GetVideoDPHandle);
  video->SelectItem(0);
  ASSERT_EQ(video->GetRangeCount(), 2);  // 0..2 and 4..10
  ComPtr<IVXSourceList> list;
  ASSERT_EQ(host_->AppInfo()->QueryInterface(list.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IVXMediaSource> clip;
  ASSERT_EQ(list->GetSource(VX_SOURCE_TYPE_VIDEO, 0, clip.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(clip->SetExclusion({6.0f, 7.0f}), S_OK);
  std::vector<float> pairs(2 * static_cast<size_t>(video->GetRangeCount()));
  video->GetRanges(pairs.data());
  EXPECT_THAT(pairs, ElementsAre(0.0f, 2.0f, 4.0f, 6.0f, 7.0f, 10.0f));
  EXPECT_FLOAT_EQ(video->GetTotalVideoDuration(), 7.0f);
  video->Release();
}

TEST_F(HostObjectsTest, MediaListChangesRenumberTheItems) {
  IVXMediaData* media = host_->MediaData();
  auto* video = Handle<IVideoData>(&IVXMediaData::GetVideoDPHandle);
  EXPECT_EQ(media->ArrangeSource(VX_SOURCE_TYPE_IMAGE, 1, 0), S_OK);  // p2 before p1
  video->SelectItem(1);
  std::string name(static_cast<size_t>(video->GetItemNameLength()) + 1, '\0');
  video->GetItemName(name.data());
  EXPECT_EQ(name.c_str(), std::string("/m/p2.png"));
  EXPECT_EQ(media->RemoveSource(VX_SOURCE_TYPE_VIDEO, 0), S_OK);
  EXPECT_EQ(video->GetItemCount(), 2);
  EXPECT_EQ(media->RemoveSource(VX_SOURCE_TYPE_VIDEO, 0), E_INVALIDARG);
  EXPECT_EQ(media->ArrangeSource(VX_SOURCE_TYPE_IMAGE, 0, 5), E_INVALIDARG);
  EXPECT_EQ(media->SetSource(nullptr), E_POINTER);
  _VX_TIME_RANGE r{0.0f, 1.0f};
  EXPECT_EQ(media->FinalizeSource(VX_SOURCE_TYPE_IMAGE, &r, -1, nullptr, 0), E_INVALIDARG);
  EXPECT_EQ(media->FinalizeSource(VX_SOURCE_TYPE_IMAGE, nullptr, 1, nullptr, 0), E_POINTER);
  EXPECT_EQ(media->FinalizeSource(VX_SOURCE_TYPE_VIDEO, &r, 1, nullptr, 0), E_INVALIDARG);  // none left
  EXPECT_EQ(media->GetShots(nullptr, nullptr), E_POINTER);
  video->SelectItem(99);
  EXPECT_EQ(video->GetItemNameLength(), 0);
  char empty[1] = {'x'};
  video->GetItemName(empty);
  EXPECT_EQ(empty[0], '\0');
  EXPECT_EQ(video->GetSliceCount(), 0);
  video->Release();
}

TEST_F(HostObjectsTest, InjectedFailuresHitTheChosenCall) {
  IVXAppInfo* app = host_->AppInfo();
  HostControl& control = host_->Control();
  control.FailCall("IVXAppInfo::GetMediaData", E_ACCESSDENIED, 2);
  IVXMediaData* media = nullptr;
  EXPECT_EQ(app->GetMediaData(&media), S_OK);
  media->Release();
  EXPECT_EQ(app->GetMediaData(&media), E_ACCESSDENIED);
  EXPECT_EQ(app->GetMediaData(&media), S_OK);
  media->Release();
  EXPECT_EQ(control.Calls("IVXAppInfo::GetMediaData"), 3);

  auto* music = Handle<IMusicData>(&IVXMediaData::GetMusicDPHandle);
  control.FailCall("IMusicData::GetLevelSeries");
  EXPECT_EQ(music->GetLevelSeries(0.0f, 5.0f), nullptr);
  music->Release();

  control.RefuseInterface(IID_IVXSourceList);
  IVXSourceList* list = nullptr;
  EXPECT_EQ(app->QueryInterface(IID_IVXSourceList, reinterpret_cast<void**>(&list)), E_NOINTERFACE);
  control.ClearFailures();
  EXPECT_EQ(app->QueryInterface(IID_IVXSourceList, reinterpret_cast<void**>(&list)), S_OK);
  list->Release();
  EXPECT_EQ(host_->Outstanding(), 0);
}

TEST_F(HostObjectsTest, AReleaseTooManyIsRecordedAndHarmless) {
  auto* video = Handle<IVideoData>(&IVXMediaData::GetVideoDPHandle);
  video->Release();
  video->Release();  // the host still holds its own reference: nothing is freed
  EXPECT_EQ(host_->Control().OverReleases(), 1);
  EXPECT_EQ(host_->Control().Released("IVideoData"), 1);
  EXPECT_EQ(video->GetItemCount(), 3);
}

TEST_F(HostObjectsTest, AnalysisObjectsOutliveTheHost) {
  auto* video = Handle<IVideoData>(&IVXMediaData::GetVideoDPHandle);
  auto* factory = Handle<IVXInterfaceObjectFactory>(&IVXMediaData::GetInterfaceObjectFactory);
  std::shared_ptr<HostControl> control = host_->SharedControl();
  host_.reset();
  EXPECT_EQ(video->GetItemCount(), 3);
  ISlice* slice = factory->CreateSlice();
  slice->Release();
  video->Release();
  factory->Release();
  EXPECT_EQ(control->Outstanding(), 0);
}

TEST(StyleEventSinkTest, RecordsEventsFiredFromAnotherThread) {
  ComPtr<StyleEventSink> sink(new StyleEventSink());
  int seen = 0;
  sink->OnEvent([&](LONG, LONG) { ++seen; });
  std::thread timer([&] {
    for (LONG i = 1; i <= 3; ++i) sink->Fire(i * 10, 100);
  });
  timer.join();
  EXPECT_THAT(sink->Events(), ElementsAre(std::make_pair(LONG{10}, LONG{100}), std::make_pair(LONG{20}, LONG{100}),
                                          std::make_pair(LONG{30}, LONG{100})));
  EXPECT_EQ(seen, 3);
}

}  // namespace
