// The bundled example project loads, and every host interface answers from it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "host/Host.h"
#include "host/HostText.h"
#include "host/StyleEventSink.h"

namespace {

using ::testing::ElementsAre;

// VX_SOURCE_DIR is a macro the build must define as the source tree's root, so both tests read the
// example project straight from the checked-out tree.
const std::string kExample = std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json";

TEST(ExampleTest, LoadsWithItsPicturesClipsAndMusic) {
  // Host::Open reads the project file, and every later check reads what it loaded.
  std::unique_ptr<Host> host = Host::Open(kExample);
  const Project& p = host->GetProject();
  EXPECT_EQ(p.videoFormat.width, 320u);
  EXPECT_EQ(p.videoFormat.height, 240u);
  EXPECT_EQ(p.audioFormat.channel, 2u);
  EXPECT_EQ(p.preferences.seed, 7u);
  // The same flags are handed back unchanged to IVXMediaData::SetUserPref in the interface walk
  // below.
  EXPECT_EQ(p.preferences.flags, 0x403u);
  HostSession& s = host->Session();
  // 12 pictures and 3 clips make the 15 items that the visual mask counts later.
  EXPECT_EQ(s.CountOf(VX_SOURCE_TYPE_IMAGE), 12);
  EXPECT_EQ(s.CountOf(VX_SOURCE_TYPE_VIDEO), 3);
  EXPECT_EQ(s.CountOf(VX_SOURCE_TYPE_MUSIC), 1);
  // Indices gives positions into Sources() for the one type asked for, so each picture's file must
  // exist on disk and be under 32 KB.
  for (size_t i : s.Indices(VX_SOURCE_TYPE_IMAGE)) {
    const std::string& file = s.Sources()[i]->Item().file;
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    EXPECT_LT(std::filesystem::file_size(file), 32u * 1024u) << file;
  }
  // SourceOf picks the first music source by its place among the music items only.
  const MusicAnalysis& music = s.SourceOf(VX_SOURCE_TYPE_MUSIC, 0)->Item().music;
  EXPECT_EQ(music.tempo, 120.0f);
  EXPECT_EQ(music.beats.times.size(), 120u);  // a steady 120 per minute over 60 s
}

// Walks every method of every host interface once, through the interfaces as a style sees them,
// and checks that every object given out came back.
TEST(ExampleTest, EveryInterfaceAnswers) {
  std::unique_ptr<Host> host = Host::Open(kExample);
  // The test never releases app, yet expects nothing outstanding at the end, so this pointer
  // carries no reference of its own.
  IVXAppInfo* app = host->AppInfo();

  // IVXAppInfo
  LONG version = 0;
  EXPECT_EQ(app->GetDataDllVersion(&version), S_OK);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(app->SetupMediaData(), S_OK);
  EXPECT_EQ(app->ResetCache(), S_OK);
  float refMusic = 0, refVideo = 0;
  EXPECT_EQ(app->GetRefMusicDuration(&refMusic), S_OK);
  EXPECT_EQ(refMusic, 60.0f);
  EXPECT_EQ(app->GetRefVideoDuration(&refVideo), S_OK);
  // Beach gives 20 (24 s less its 4 s exclusion, checked below); party gives 28.5 (its one usable
  // range, 1.5 to 30).
  EXPECT_FLOAT_EQ(refVideo, 20.0f + 16.0f + 28.5f);  // usable clip time, exclusions taken out
  EXPECT_EQ(app->GetVideoVXRQVersion(&version), S_OK);
  EXPECT_EQ(app->GetMusicVXRQVersion(&version), S_OK);

  // IVXUserPrefs
  ComPtr<IVXUserPrefs> prefs;
  // ReleaseAndGetAddressOf drops whatever the ComPtr held before handing out its slot, so reusing
  // a ComPtr later leaks no reference.
  ASSERT_EQ(app->QueryInterface(prefs.ReleaseAndGetAddressOf()), S_OK);
  float wanted = 0;
  double shuffle = 0;
  ULONG seed = 0, flags = 0;
  EXPECT_EQ(prefs->GetDuration(&wanted), S_OK);
  EXPECT_EQ(prefs->GetShuffle(&shuffle), S_OK);
  EXPECT_EQ(prefs->GetSeed(&seed), S_OK);
  EXPECT_EQ(prefs->GetFlags(&flags), S_OK);
  EXPECT_EQ(wanted, 45.0f);
  EXPECT_EQ(shuffle, 0.3);
  EXPECT_EQ(seed, 7u);
  EXPECT_EQ(flags, 0x403u);

  // IVXSourceList and IVXMediaSource on the first clip
  ComPtr<IVXSourceList> list;
  ASSERT_EQ(app->QueryInterface(list.ReleaseAndGetAddressOf()), S_OK);
  LONG count = 0;
  EXPECT_EQ(list->GetCount(VX_SOURCE_TYPE_VISUAL, &count), S_OK);
  // 12 pictures plus 3 clips.
  EXPECT_EQ(count, 15);
  ComPtr<IVXMediaSource> clip;
  // Index 0 of the visual list is the beach clip, a video.
  ASSERT_EQ(list->GetSource(VX_SOURCE_TYPE_VISUAL, 0, clip.ReleaseAndGetAddressOf()), S_OK);
  _VX_SOURCE_TYPE type{};
  EXPECT_EQ(clip->GetType(&type), S_OK);
  EXPECT_EQ(type, VX_SOURCE_TYPE_VIDEO);
  Bstr name, desc;
  EXPECT_EQ(clip->GetName(name.ReleaseAndGetAddressOf(), desc.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_TRUE(name.Str().ends_with(L"/examples/holiday/clips/beach.avi")) << HostWideToUtf8(name.View());
  EXPECT_EQ(clip->GetName(name.ReleaseAndGetAddressOf(), nullptr), S_OK);  // no description asked for
  EXPECT_EQ(clip->GetIndex(&count), S_OK);
  EXPECT_EQ(count, 0);
  // Setting the index it already has leaves the list order as loaded.
  EXPECT_EQ(clip->SetIndex(0), S_OK);
  EXPECT_EQ(clip->GetCountHighlights(&count), S_OK);
  EXPECT_EQ(count, 1);
  _VX_TIME_RANGE range{};
  EXPECT_EQ(clip->GetHighlightAt(0, &range), S_OK);
  EXPECT_EQ(range.ctStart, 6.0f);
  EXPECT_EQ(clip->GetShotBoundCount(&count), S_OK);
  EXPECT_EQ(count, 3);
  float at = 0;
  EXPECT_EQ(clip->GetShotBoundAt(2, &at), S_OK);
  EXPECT_EQ(at, 17.5f);
  EXPECT_EQ(clip->GetCountExclusions(&count), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(clip->GetExclusionAt(0, &range), S_OK);
  EXPECT_EQ(range.ctEnd, 24.0f);
  EXPECT_EQ(clip->GetCountInclusions(&count), S_OK);
  EXPECT_EQ(count, 0);
  // Each change below is undone at once: an inclusion added at 0 and removed, a highlight and an
  // exclusion appended after the single existing one (index 1) and removed. The clip therefore
  // keeps its loaded ranges, and the video total read later still equals refVideo.
  EXPECT_EQ(clip->SetInclusion({1.0f, 2.0f}), S_OK);
  EXPECT_EQ(clip->GetInclusionAt(0, &range), S_OK);
  EXPECT_EQ(clip->RemoveInclusionAt(0, nullptr), S_OK);
  EXPECT_EQ(clip->SetHighlight({1.0f, 2.0f}), S_OK);
  // The remove call hands back the range it took out, which is why ctEnd reads 2.
  EXPECT_EQ(clip->RemoveHighlightAt(1, &range), S_OK);
  EXPECT_EQ(range.ctEnd, 2.0f);
  EXPECT_EQ(clip->SetExclusion({0.0f, 0.5f}), S_OK);
  EXPECT_EQ(clip->RemoveExclusionAt(1, &range), S_OK);
  LONG sync = 0;
  EXPECT_EQ(clip->GetHasSync(&sync), S_OK);
  EXPECT_EQ(sync, 1);
  EXPECT_EQ(clip->SetHasSync(1), S_OK);
  EXPECT_EQ(clip->GetNeedToAnalyse(&sync), S_OK);
  EXPECT_EQ(sync, 0);
  float seconds = 0;
  EXPECT_EQ(clip->GetDuration(&seconds), S_OK);
  EXPECT_EQ(seconds, 24.0f);
  EXPECT_EQ(clip->GetNonExcludeDur(&seconds), S_OK);
  EXPECT_EQ(seconds, 20.0f);
  EXPECT_EQ(clip->GetEstAnalysisDur(&seconds), S_OK);
  // These setters write back the values the clip already has, so the item stays as loaded.
  EXPECT_EQ(clip->SetDuration(24.0f), S_OK);
  EXPECT_EQ(clip->SetType(VX_SOURCE_TYPE_VIDEO), S_OK);
  Bstr same(name.View());
  EXPECT_EQ(clip->SetFile(same.Get()), S_OK);
  EXPECT_EQ(clip->SetClip(same.Get(), {0.0f, 24.0f}), S_OK);
  EXPECT_EQ(clip->SetPath(nullptr), S_OK);
  ComPtr<IVXImageKeyFrames> none;
  // As queries the interface; a refusal must return E_NOINTERFACE, not a null success.
  EXPECT_EQ(clip.As(&none), E_NOINTERFACE);  // a clip has no key frames

  // IVXMediaSource2 and IVXImageKeyFrames on the pictures
  ComPtr<IVXMediaSource> picture;
  ASSERT_EQ(list->GetSource(VX_SOURCE_TYPE_IMAGE, 1, picture.ReleaseAndGetAddressOf()), S_OK);  // p02
  ComPtr<IVXMediaSource2> source2;
  ASSERT_EQ(picture.As(&source2), S_OK);
  double degrees = -1;
  EXPECT_EQ(source2->GetRotation(&degrees), S_OK);
  EXPECT_EQ(degrees, 0.0);
  ComPtr<IVXImageKeyFrames> keys;
  ASSERT_EQ(picture.As(&keys), S_OK);
  LONG keyType = -1;
  EXPECT_EQ(keys->GetKeyType(&keyType), S_OK);
  EXPECT_EQ(keyType, VX_KEY_TYPE_HOST);
  EXPECT_EQ(keys->GetKeyCount(keyType, &count), S_OK);
  EXPECT_EQ(count, 2);
  float l = 0, t = 0, r = 0, b = 0;
  LONGLONG when = 0;
  EXPECT_EQ(keys->GetKey(1, &l, &t, &r, &b, &when, keyType), S_OK);
  EXPECT_EQ(l, 0.35f);
  EXPECT_EQ(b, 0.65f);
  EXPECT_EQ(when, 30000000);
  // Reusing picture and source2 releases the p02 references first, which the final outstanding
  // count depends on.
  ASSERT_EQ(list->GetSource(VX_SOURCE_TYPE_IMAGE, 6, picture.ReleaseAndGetAddressOf()), S_OK);  // p07
  ASSERT_EQ(picture.As(&source2), S_OK);
  EXPECT_EQ(source2->GetRotation(&degrees), S_OK);
  EXPECT_EQ(degrees, 90.0);

  // IVXMediaData
  ComPtr<IVXMediaData> media;
  ASSERT_EQ(app->GetMediaData(media.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(media->SetUserPref(0x403), S_OK);
  EXPECT_EQ(media->GetCountOfShots(&count), S_OK);
  // The count sizes the buffer; GetShots then fills it and reports how many it wrote.
  EXPECT_EQ(count, 11);
  std::vector<_VX_TIME_RANGE> shots(static_cast<size_t>(count));
  LONG actual = 0;
  EXPECT_EQ(media->GetShots(shots.data(), &actual), S_OK);
  EXPECT_EQ(actual, 11);
  EXPECT_EQ(shots[4].ctStart, 2.0f);  // the market clip's first shot
  // The new item shares the host's control, so its references are counted with the host's own.
  ComPtr<IVXMediaSource> extra = ComPtr<IVXMediaSource>(HostMediaSource::Create(MediaItem{}, host->SharedControl()).Get());
  EXPECT_EQ(extra->SetType(VX_SOURCE_TYPE_IMAGE), S_OK);
  // SetSource appends the item as image 12; ArrangeSource moves it to the front, and RemoveSource
  // at 0 takes it out again. The 12 loaded pictures are back in their order before the video data
  // is read.
  EXPECT_EQ(media->SetSource(extra.Get()), S_OK);
  EXPECT_EQ(media->ArrangeSource(VX_SOURCE_TYPE_IMAGE, 12, 0), S_OK);
  _VX_TIME_RANGE usable{0.0f, 1.0f};
  EXPECT_EQ(media->FinalizeSource(VX_SOURCE_TYPE_IMAGE, &usable, 1, nullptr, 0), S_OK);
  EXPECT_EQ(media->RemoveSource(VX_SOURCE_TYPE_IMAGE, 0), S_OK);
  // Dropping the test's reference is needed before the outstanding count can reach 0.
  extra = nullptr;
  ULONG_PTR videoHandle = 0, musicHandle = 0, factoryHandle = 0;
  // Each handle is an integer holding an interface pointer with a reference, which the test
  // releases near the end.
  ASSERT_EQ(media->GetVideoDPHandle(&videoHandle), S_OK);
  ASSERT_EQ(media->GetMusicDPHandle(&musicHandle), S_OK);
  ASSERT_EQ(media->GetInterfaceObjectFactory(&factoryHandle), S_OK);

  // IVideoData
  auto* video = reinterpret_cast<IVideoData*>(videoHandle);
  video->BeginConstruction();
  // Item count 15 against picture count 12: the 3 clips make up the difference.
  EXPECT_EQ(video->GetItemCount(), 15);
  EXPECT_EQ(video->GetPictureCount(), 12);
  EXPECT_FLOAT_EQ(video->GetTotalVideoDuration(), refVideo);
  EXPECT_FALSE(video->IsVideo(1));
  // SelectItem sets the current item that the GetItem calls and the shot, highlight, range and
  // slice calls read.
  video->SelectItem(10);  // the party clip
  EXPECT_TRUE(video->IsVideo(10));
  EXPECT_EQ(video->GetItemID(), 103);
  // The length leaves out the terminator, so one byte is added; filling with '?' lets the
  // ends_with check prove that GetItemName wrote the NUL.
  std::string file(static_cast<size_t>(video->GetItemNameLength()) + 1, '?');
  video->GetItemName(file.data());
  EXPECT_TRUE(file.ends_with("clips/party.avi" + std::string(1, '\0')));
  EXPECT_EQ(video->GetItemStart(), 0.0f);
  EXPECT_EQ(video->GetItemEnd(), 30.0f);
  // Each Get fills a caller buffer sized from its count; highlights and ranges take two floats per
  // pair.
  std::vector<float> bounds(static_cast<size_t>(video->GetShotBoundCount()));
  video->GetShotBounds(bounds.data());
  EXPECT_THAT(bounds, ElementsAre(6.4f, 13.0f, 21.7f));
  std::vector<float> pairs(2 * static_cast<size_t>(video->GetHighlightCount()));
  video->GetHighlights(pairs.data());
  EXPECT_THAT(pairs, ElementsAre(14.0f, 18.5f, 25.0f, 27.0f));
  pairs.assign(2 * static_cast<size_t>(video->GetRangeCount()), 0.0f);
  video->GetRanges(pairs.data());
  EXPECT_THAT(pairs, ElementsAre(1.5f, 30.0f));
  std::vector<ISlice*> slices(static_cast<size_t>(video->GetSliceCount()));
  ASSERT_EQ(slices.size(), 12u);
  // Each slice handed out carries a reference, released after the slice checks.
  video->GetSlices(slices.data());

  // ISlice
  ISlice* slice = slices[0];
  EXPECT_EQ(slice->GetStart(), 1.5f);
  EXPECT_EQ(slice->GetEnd(), 4.0f);
  std::vector<unsigned short> signature(static_cast<size_t>(slice->GetSignatureSize()));
  slice->GetSignature(signature.data());
  EXPECT_EQ(signature.size(), 8u);
  std::vector<float> features(static_cast<size_t>(slice->GetFeatureCount()));
  slice->GetFeatures(features.data());
  EXPECT_EQ(features.size(), 5u);
  EXPECT_EQ(slice->GetIndexedValueCount(0), 0);
  // With a count of 0, a null buffer is accepted.
  slice->GetIndexedValues(0, nullptr);
  // The four setters write features 0 to 4 in order, as the read-back shows.
  slice->SetFeatures01(0.1f, 0.2f);
  slice->SetFeature2(0.3f);
  slice->SetFeature3(0.4f);
  slice->SetFeature4(0.5f);
  slice->GetFeatures(features.data());
  EXPECT_THAT(features, ElementsAre(0.1f, 0.2f, 0.3f, 0.4f, 0.5f));
  for (ISlice* s : slices) s->Release();

  // IMusicData, ITimedData, IAudioInfo
  auto* music = reinterpret_cast<IMusicData*>(musicHandle);
  EXPECT_EQ(music->GetDuration(), 60.0f);
  // Setting 45 s relays the music; the series below are asked over 0 to 45.
  music->SetDuration(45.0f);
  EXPECT_EQ(music->GetDuration(), 45.0f);
  EXPECT_EQ(music->GetTrackCount(), 1);
  music->SelectTrack(0);
  EXPECT_EQ(music->GetTrackID(), 301);
  std::string track(static_cast<size_t>(music->GetTrackNameLength(0)) + 1, '?');
  music->GetTrackName(0, track.data());
  EXPECT_TRUE(track.ends_with("music/theme.wav" + std::string(1, '\0')));
  EXPECT_EQ(music->GetTempo(), 120.0f);
  // Every series object returned must be released by the caller.
  ITimedData* tempo = music->GetTempoSeries(0.0f, 45.0f);
  EXPECT_EQ(tempo->ValueAt(30.0f), 120.0f);
  tempo->Release();
  // Of the track's events, only those at 16 and 24 fall within 10 to 30.
  ITimedData* events = music->GetEventSeries(10.0f, 30.0f);
  EXPECT_EQ(events->GetCount(), 2);
  float when0 = 0, value0 = 0;
  events->GetPoint(0, &when0, &value0);
  EXPECT_EQ(when0, 16.0f);
  EXPECT_EQ(value0, 1.0f);
  std::vector<float> times(2), values(2);
  events->GetTimes(times.data());
  events->GetValues(values.data());
  EXPECT_THAT(times, ElementsAre(16.0f, 24.0f));
  EXPECT_THAT(values, ElementsAre(1.0f, 0.7f));
  events->Release();
  ITimedData* beats = music->GetBeatSeries(0.0f, 45.0f);
  // Tempo 120 is a beat every 0.5 s: 45 / 0.5 + 1 = 91.
  EXPECT_EQ(beats->GetCount(), 91);  // both ends of [0, 45] included
  beats->Release();
  ITimedData* levels = music->GetLevelSeries(0.0f, 45.0f);
  EXPECT_FLOAT_EQ(levels->ValueAt(4.0f), 0.425f);
  // A time that is not a number reads the first value instead of past the end of the series.
  EXPECT_EQ(levels->ValueAt(std::nanf("")), levels->ValueAt(0.0f));
  levels->Release();
  IAudioInfo* info = music->GetAudioInfo();
  ASSERT_NE(info, nullptr);
  float m = 0, tl = 0;
  // Each call overwrites m (media time) and tl (timeline time), so only the values read right
  // after a call are checked.
  info->GetStart(&m, &tl);
  info->GetFadeInStart(&m, &tl);
  info->GetFadeInEnd(&m, &tl);
  EXPECT_EQ(m, 0.5f);
  info->GetFadeOutStart(&m, &tl);
  EXPECT_EQ(m, 57.0f);
  info->GetFadeOutEnd(&m, &tl);
  info->GetEnd(&m, &tl);
  EXPECT_EQ(tl, 60.0f);
  info->Release();
  short lo = 0, hi = 0;
  music->GetPeaks(0, &lo, &hi);
  EXPECT_EQ(lo, -28000);
  EXPECT_EQ(hi, 29490);
  music->SetStyleValue(0.25f);
  music->ApplyOption10();
  music->ApplyOption20();
  music->ApplyOption100();
  // Silent duration removes every track, as the count of 0 shows.
  music->SetSilentDuration(30.0f);
  EXPECT_EQ(music->GetTrackCount(), 0);

  // IVXInterfaceObjectFactory
  auto* factory = reinterpret_cast<IVXInterfaceObjectFactory*>(factoryHandle);
  // Factory objects start empty and hold no project data; each must be released.
  IVideoData* newVideo = factory->CreateVideoData();
  EXPECT_EQ(newVideo->GetItemCount(), 0);
  IMusicData* newMusic = factory->CreateMusicData();
  EXPECT_EQ(newMusic->GetTrackCount(), 0);
  ISlice* newSlice = factory->CreateSlice();
  EXPECT_EQ(newSlice->GetFeatureCount(), 0);
  ITimedData* newSeries = factory->CreateTimedData();
  EXPECT_EQ(newSeries->ValueAt(1.0f), 0.0f);
  newVideo->Release();
  newMusic->Release();
  newSlice->Release();
  newSeries->Release();

  // These return the references the three handles carried.
  video->Release();
  music->Release();
  factory->Release();

  // IVXStyleEvent
  ComPtr<StyleEventSink> sink(new StyleEventSink(host->SharedControl()));
  EXPECT_EQ(sink->Fire(11, 100), S_OK);
  EXPECT_THAT(sink->Events(), ElementsAre(std::make_pair(LONG{11}, LONG{100})));

  // Every ComPtr is emptied first, so each reference given out has come back before the count is
  // read; OverReleases counts Release calls beyond those.
  prefs = nullptr;
  list = nullptr;
  clip = nullptr;
  picture = nullptr;
  source2 = nullptr;
  keys = nullptr;
  media = nullptr;
  EXPECT_EQ(host->Outstanding(), 0);
  EXPECT_EQ(host->Control().OverReleases(), 0);
}

}  // namespace
