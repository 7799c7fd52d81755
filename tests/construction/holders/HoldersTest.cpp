// The analysis holders against the host library's objects, which count every call and every
// Release, so a holder that releases twice, leaks, or skips a fill shows up in the ledger.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "construction/AudioInfo.h"
#include "construction/InterfaceFactory.h"
#include "construction/MusicData.h"
#include "construction/Slice.h"
#include "construction/TimedData.h"
#include "construction/VideoData.h"
#include "host/Host.h"
#include "host/HostSlice.h"
#include "host/HostTimedData.h"

namespace {

using constr::AudioInfo;
using constr::MusicData;
using constr::Slice;
using constr::TimedData;
using constr::VideoData;
using ::testing::ElementsAre;
using ::testing::Pair;

// One clip with two slices, one clip with none, one picture, one music track.
const char* const kProject = R"({
  "preferences": {"seed": 1234567, "flags": 3},
  "media": [
    {"type": "video", "file": "/m/a.avi", "id": 11, "duration": 10, "range": [1, 9], "highlights": [[2, 3], [5, 6.5]],
     "analysis": {"shotBounds": [4, 7], "ranges": [[1, 4], [4.5, 9]],
                  "slices": [{"start": 1, "end": 2, "signature": [3, 4], "features": [0.1, 0.2, 0.3, 0.4, 0.5],
                              "indexed": [[9], [7, 8]]},
                             {"start": 2, "end": 3, "signature": [5, 6], "features": [0.6, 0.7, 0.8, 0.9, 1.0]}]}},
    {"type": "video", "file": "/m/b.avi", "id": 12, "duration": 5},
    {"type": "picture", "file": "/m/p.png", "id": 13},
    {"type": "music", "file": "/m/song.wav", "id": 21, "duration": 20,
     "analysis": {"tempo": 60, "levels": [[0, 0.2], [10, 0.8]], "peaks": [-1000, 2000], "fadeIn": 1, "fadeOut": 2}}
  ]
})";

class HoldersTest : public ::testing::Test {
 protected:
  // Each test gets a fresh host built from kProject, so counters, references and failures set in
  // one test never carry into the next.
  void SetUp() override { host_ = Host::FromText(kProject, "holders.json"); }
  void TearDown() override {
    // The global factory is cleared before the over-release check, so a factory a test left
    // installed is released first and its Release is counted in the ledger.
    constr::SetInterfaceFactory(nullptr);
    EXPECT_EQ(host_->Control().OverReleases(), 0);
  }

  HostControl& Control() { return host_->Control(); }

  // The host hands the object back as an integer handle that is cast to its interface; the
  // reference it carries passes to whatever holder the test resets with it, as the final
  // Outstanding checks in the music test show.
  IVideoData* TakeVideo() {
    ULONG_PTR h = 0;
    EXPECT_EQ(host_->MediaData()->GetVideoDPHandle(&h), S_OK);
    return reinterpret_cast<IVideoData*>(h);
  }
  IMusicData* TakeMusic() {
    ULONG_PTR h = 0;
    EXPECT_EQ(host_->MediaData()->GetMusicDPHandle(&h), S_OK);
    return reinterpret_cast<IMusicData*>(h);
  }
  // Each call yields its own factory reference, which is why the factory test below sees two
  // separate releases.
  IVXInterfaceObjectFactory* TakeFactory() {
    ULONG_PTR h = 0;
    EXPECT_EQ(host_->MediaData()->GetInterfaceObjectFactory(&h), S_OK);
    return reinterpret_cast<IVXInterfaceObjectFactory*>(h);
  }

  std::unique_ptr<Host> host_;
};

TEST_F(HoldersTest, CopiesShareOneObjectReleasedOnceByTheLastCopy) {
  // The test's only reference to raw is the one `first` adopts; every later holder shares it
  // rather than adding a reference.
  auto* raw = new HostSlice(host_->SharedControl(), SliceData{1.0f, 2.0f, {}, {}, {}});
  {
    Slice first(raw);
    Slice second = first;
    Slice third;
    third = second;
    EXPECT_EQ(third.GetPointer(), raw);
    // Emptying one copy by Reset(nullptr) and another by assigning an empty holder must not
    // release while `third` still shares the object.
    first.Reset(nullptr);
    second = Slice();
    EXPECT_EQ(Control().Released("ISlice"), 0);
    EXPECT_FLOAT_EQ(third.GetEnd(), 2.0f);  // the last copy still reaches the object
  }
  // Leaving the scope destroys `third`, the last holder, which gives the single Release.
  EXPECT_EQ(Control().Released("ISlice"), 1);
  EXPECT_EQ(host_->Outstanding(), 0);
}

TEST_F(HoldersTest, ResetReleasesTheOldObjectAndNullLeavesTheHolderEmpty) {
  TimedData series(new HostTimedData(host_->SharedControl(), {}));
  TimedData keep = series;
  // Reset drops this holder's share of the first series, but `keep` still shares it, so no Release
  // may happen yet.
  series.Reset(new HostTimedData(host_->SharedControl(), {}));
  EXPECT_EQ(Control().Released("ITimedData"), 0);  // `keep` still holds the first
  keep.Reset(nullptr);
  EXPECT_EQ(Control().Released("ITimedData"), 1);
  // After Reset(nullptr) the holder is empty, not pointing at a released object.
  EXPECT_EQ(keep.GetPointer(), nullptr);
  series.Reset(nullptr);
  EXPECT_EQ(Control().Released("ITimedData"), 2);
}

TEST_F(HoldersTest, SetInterfaceFactoryReleasesThePreviousFactory) {
  // TearDown clears the factory after every test, so each test starts with none installed.
  EXPECT_EQ(constr::GetInterfaceFactory(), nullptr);
  IVXInterfaceObjectFactory* first = TakeFactory();
  IVXInterfaceObjectFactory* second = TakeFactory();
  // Installing a factory adopts the handle's reference without releasing anything.
  constr::SetInterfaceFactory(first);
  EXPECT_EQ(constr::GetInterfaceFactory(), first);
  EXPECT_EQ(Control().Released("IVXInterfaceObjectFactory"), 0);
  // Replacing the factory releases the one it displaces, here `first`.
  constr::SetInterfaceFactory(second);
  EXPECT_EQ(constr::GetInterfaceFactory(), second);
  EXPECT_EQ(Control().Released("IVXInterfaceObjectFactory"), 1);
  constr::SetInterfaceFactory(nullptr);
  EXPECT_EQ(constr::GetInterfaceFactory(), nullptr);
  EXPECT_EQ(Control().Released("IVXInterfaceObjectFactory"), 2);
  EXPECT_EQ(host_->Outstanding(), 0);
}

TEST_F(HoldersTest, WithoutObjectOrFactoryEveryForwarderGivesItsDefault) {
  // With no object and no factory, a forwarder can neither reach nor create one, so each returns
  // its fixed default: -1 for slice bounds, zero or empty for the rest.
  constr::SetInterfaceFactory(nullptr);
  TimedData series;
  EXPECT_EQ(series.ValueAt(3.0f), 0.0f);
  EXPECT_TRUE(series.GetTimes().empty());
  EXPECT_TRUE(series.GetValues().empty());
  Slice slice;
  EXPECT_EQ(slice.GetStart(), -1.0f);
  EXPECT_EQ(slice.GetEnd(), -1.0f);
  // A setter on an empty holder with no factory is dropped silently; the features read below stay
  // empty.
  slice.SetFeatures01(1.0f, 2.0f);
  EXPECT_TRUE(slice.GetFeatures().empty());
  EXPECT_TRUE(slice.GetSignature().empty());
  EXPECT_TRUE(slice.GetIndexedValues(0).empty());
  VideoData video;
  EXPECT_EQ(video.GetItemCount(), 0);
  EXPECT_FALSE(video.IsVideo(0));
  EXPECT_EQ(video.GetItemName(), "");
  EXPECT_TRUE(video.GetSlices().empty());
  EXPECT_TRUE(video.GetShotBounds().empty());
  EXPECT_TRUE(video.GetHighlights().empty());
  EXPECT_TRUE(video.GetRanges().empty());
  MusicData music;
  EXPECT_EQ(music.GetDuration(), 0.0f);
  EXPECT_EQ(music.GetTrackName(0), "");
  // Forwarders that return holders return empty ones rather than failing.
  EXPECT_EQ(music.GetAudioInfo().GetPointer(), nullptr);
  EXPECT_EQ(music.GetLevelSeries(0, 5).GetPointer(), nullptr);
  EXPECT_EQ(music.GetPeaks(0), std::make_pair(short{0}, short{0}));
  AudioInfo info;
  EXPECT_THAT(info.GetStart(), Pair(0.0f, 0.0f));
  EXPECT_THAT(info.GetFadeOutEnd(), Pair(0.0f, 0.0f));
  // No forwarder acquired an object along the way: every holder is still empty.
  for (void* p : {static_cast<void*>(series.GetPointer()), static_cast<void*>(slice.GetPointer()),
                  static_cast<void*>(video.GetPointer()), static_cast<void*>(music.GetPointer())}) {
    EXPECT_EQ(p, nullptr);
  }
}

TEST_F(HoldersTest, LazyForwardersCreateThroughTheFactoryExistingOnesDoNot) {
  constr::SetInterfaceFactory(TakeFactory());
  TimedData series;
  // GetTimes only reads an existing object, so it creates nothing through the factory.
  EXPECT_TRUE(series.GetTimes().empty());  // existing only: nothing created
  EXPECT_EQ(Control().Calls("IVXInterfaceObjectFactory::CreateTimedData"), 0);
  // ValueAt creates an empty series through the factory when the holder has none, then reads 0
  // from it.
  EXPECT_EQ(series.ValueAt(1.0f), 0.0f);  // lazy: a new empty series
  EXPECT_EQ(Control().Calls("IVXInterfaceObjectFactory::CreateTimedData"), 1);
  EXPECT_NE(series.GetPointer(), nullptr);

  // A target descriptor: the five components come back in component order.
  Slice descriptor;
  // The first setter creates the slice; the three after it reuse it, which keeps CreateSlice at
  // one call.
  descriptor.SetFeatures01(-1.0f, 0.25f);
  descriptor.SetFeature2(0.5f);
  descriptor.SetFeature3(-1.0f);
  descriptor.SetFeature4(0.75f);
  EXPECT_EQ(Control().Calls("IVXInterfaceObjectFactory::CreateSlice"), 1);
  // SetFeatures01 fills components 0 and 1, and SetFeature2..4 fill the rest, giving the order -1,
  // 0.25, 0.5, -1, 0.75.
  EXPECT_THAT(descriptor.GetFeatures(), ElementsAre(-1.0f, 0.25f, 0.5f, -1.0f, 0.75f));

  VideoData video;
  // BeginConstruction is a lazy forwarder and creates the video analysis.
  video.BeginConstruction();
  EXPECT_EQ(Control().Calls("IVXInterfaceObjectFactory::CreateVideoData"), 1);
  EXPECT_EQ(video.GetItemCount(), 0);  // a new video analysis knows no media
  MusicData music;
  // GetTrackCount is lazy too, unlike GetTimes above.
  EXPECT_EQ(music.GetTrackCount(), 0);
  EXPECT_EQ(Control().Calls("IVXInterfaceObjectFactory::CreateMusicData"), 1);

  // Every holder is emptied and the factory removed before checking that nothing is outstanding.
  series.Reset(nullptr);
  descriptor.Reset(nullptr);
  video.Reset(nullptr);
  music.Reset(nullptr);
  constr::SetInterfaceFactory(nullptr);
  EXPECT_EQ(host_->Outstanding(), 0);
}

TEST_F(HoldersTest, AFactoryThatFailsLeavesTheLazyHolderEmpty) {
  constr::SetInterfaceFactory(TakeFactory());
  // The failed CreateSlice leaves the holder empty, so GetStart falls back to -1.
  Control().FailCall("IVXInterfaceObjectFactory::CreateSlice");
  Slice slice;
  EXPECT_EQ(slice.GetStart(), -1.0f);
  EXPECT_EQ(slice.GetPointer(), nullptr);
}

TEST_F(HoldersTest, AListOfNoElementsStillCallsTheFillOnce) {
  VideoData video;
  video.Reset(TakeVideo());
  video.SelectItem(1);  // the clip without analysis
  // Counters are cleared so that only the fills below are counted, not SelectItem or the Reset.
  Control().ClearCalls();
  EXPECT_TRUE(video.GetSlices().empty());
  EXPECT_TRUE(video.GetShotBounds().empty());
  EXPECT_TRUE(video.GetHighlights().empty());
  // Slices are read as a count followed by a fill, and the fill runs even when the count is zero.
  EXPECT_EQ(Control().Calls("IVideoData::GetSliceCount"), 1);
  EXPECT_EQ(Control().Calls("IVideoData::GetSlices"), 1);
  EXPECT_EQ(Control().Calls("IVideoData::GetShotBounds"), 1);
  EXPECT_EQ(Control().Calls("IVideoData::GetHighlights"), 1);

  TimedData empty(new HostTimedData(host_->SharedControl(), {}));
  EXPECT_TRUE(empty.GetTimes().empty());
  EXPECT_EQ(Control().Calls("ITimedData::GetTimes"), 1);
}

TEST_F(HoldersTest, VideoForwardersTurnCountAndFillIntoValues) {
  VideoData video;
  video.Reset(TakeVideo());
  // Three items: the two clips and the picture; the music track is not counted.
  EXPECT_EQ(video.GetItemCount(), 3);
  EXPECT_EQ(video.GetPictureCount(), 1);
  EXPECT_TRUE(video.IsVideo(0));
  EXPECT_FALSE(video.IsVideo(2));
  // 3 and 4.5 match the lengths of a.avi's analysis ranges [1, 4] and [4.5, 9]; 5 is b.avi's
  // duration.
  EXPECT_FLOAT_EQ(video.GetTotalVideoDuration(), 3.0f + 4.5f + 5.0f);
  video.SelectItem(0);
  EXPECT_EQ(video.GetItemName(), "/m/a.avi");
  EXPECT_EQ(video.GetItemID(), 11);
  // Item start and end follow the clip's "range" [1, 9], not its duration of 10.
  EXPECT_EQ(video.GetItemStart(), 1.0f);
  EXPECT_EQ(video.GetItemEnd(), 9.0f);
  EXPECT_THAT(video.GetShotBounds(), ElementsAre(4.0f, 7.0f));
  EXPECT_THAT(video.GetHighlights(), ElementsAre(Pair(2.0f, 3.0f), Pair(5.0f, 6.5f)));
  EXPECT_THAT(video.GetRanges(), ElementsAre(Pair(1.0f, 4.0f), Pair(4.5f, 9.0f)));
  {
    std::vector<Slice> slices = video.GetSlices();
    ASSERT_EQ(slices.size(), 2u);
    // Each wrapped slice adds one ISlice reference, two in all.
    EXPECT_EQ(Control().Given("ISlice"), 2);
    EXPECT_EQ(slices[1].GetStart(), 2.0f);
    EXPECT_THAT(slices[0].GetSignature(), ElementsAre(3, 4));
    EXPECT_THAT(slices[0].GetFeatures(), ElementsAre(0.1f, 0.2f, 0.3f, 0.4f, 0.5f));
    EXPECT_THAT(slices[0].GetIndexedValues(1), ElementsAre(7.0f, 8.0f));
    // An index past the two indexed lists gives an empty result.
    EXPECT_TRUE(slices[0].GetIndexedValues(5).empty());
  }
  // Destroying the vector releases both slices, once each.
  EXPECT_EQ(Control().Released("ISlice"), 2);
  video.SelectItem(2);
  EXPECT_EQ(video.GetItemName(), "/m/p.png");
}

TEST_F(HoldersTest, MusicForwardersWrapSeriesAndPoints) {
  MusicData music;
  music.Reset(TakeMusic());
  EXPECT_EQ(music.GetDuration(), 20.0f);
  EXPECT_EQ(music.GetTrackCount(), 1);
  music.SelectTrack(0);
  EXPECT_EQ(music.GetTrackID(), 21);
  EXPECT_EQ(music.GetTrackName(0), "/m/song.wav");
  EXPECT_EQ(music.GetPeaks(0), std::make_pair(short{-1000}, short{2000}));
  {
    AudioInfo info = music.GetAudioInfo();
    EXPECT_THAT(info.GetStart(), Pair(0.0f, 0.0f));
    // With fadeIn 1, fadeOut 2 and duration 20, the fade-in ends at 1, the fade-out starts at 20 -
    // 2 = 18 and the track ends at 20.
    EXPECT_THAT(info.GetFadeInEnd(), Pair(1.0f, 1.0f));
    EXPECT_THAT(info.GetFadeOutStart(), Pair(18.0f, 18.0f));
    EXPECT_THAT(info.GetEnd(), Pair(20.0f, 20.0f));
    TimedData levels = music.GetLevelSeries(0.0f, 20.0f);
    EXPECT_THAT(levels.GetTimes(), ElementsAre(0.0f, 10.0f));
    // Halfway between the levels (0, 0.2) and (10, 0.8): 0.2 + 0.5 x 0.6 = 0.5.
    EXPECT_FLOAT_EQ(levels.ValueAt(5.0f), 0.5f);
    TimedData beats = music.GetBeatSeries(2.5f, 5.0f);  // a beat a second at 60 per minute
    // At tempo 60 the beats fall on whole seconds; within [2.5, 5] that gives 3, 4 and 5, the end
    // included.
    EXPECT_THAT(beats.GetTimes(), ElementsAre(3.0f, 4.0f, 5.0f));
    EXPECT_EQ(music.GetTempoSeries(0, 20).ValueAt(7.0f), 60.0f);
  }
  EXPECT_EQ(Control().Released("IAudioInfo"), 1);
  // Three series were wrapped: levels, beats and the temporary tempo series, each released once.
  EXPECT_EQ(Control().Released("ITimedData"), 3);
  music.SetStyleValue(0.5f);
  music.ApplyOption10();
  music.ApplyOption20();
  music.ApplyOption100();
  // The style value is forwarded to the host's music object.
  EXPECT_EQ(host_->MediaData()->Music()->StyleValue(), 0.5f);
  EXPECT_EQ(Control().Calls("IMusicData::ApplyOption100"), 1);
  music.Reset(nullptr);
  EXPECT_EQ(host_->Outstanding(), 0);
}

TEST_F(HoldersTest, GetVideoDataTakesOneReferenceAndReleasesTheMediaData) {
  // The media data's reference count is captured so the test can check GetVideoData returns it to
  // the same level.
  const ULONG mediaRefs = host_->MediaData()->RefCount();
  {
    VideoData video = constr::GetVideoData(host_->AppInfo());
    EXPECT_EQ(video.GetPointer(), static_cast<IVideoData*>(host_->MediaData()->Video()));
    EXPECT_EQ(Control().Given("IVideoData"), 1);
    // GetVideoData releases the media data it fetched, keeping only its video reference.
    EXPECT_EQ(host_->MediaData()->RefCount(), mediaRefs);
    VideoData again = constr::GetVideoData(host_->AppInfo());
    // Each call takes a new IVideoData reference, released separately on scope exit.
    EXPECT_EQ(Control().Given("IVideoData"), 2);
  }
  EXPECT_EQ(Control().Released("IVideoData"), 2);
  EXPECT_EQ(host_->Outstanding(), 0);
}

TEST_F(HoldersTest, GetVideoDataIsEmptyWhenAHostCallFails) {
  const ULONG mediaRefs = host_->MediaData()->RefCount();
  Control().FailCall("IVXMediaData::GetVideoDPHandle");
  EXPECT_EQ(constr::GetVideoData(host_->AppInfo()).GetPointer(), nullptr);
  // The media data is released even when fetching the video handle fails.
  EXPECT_EQ(host_->MediaData()->RefCount(), mediaRefs);  // released on the failure path too
  Control().FailCall("IVXAppInfo::GetMediaData");
  EXPECT_EQ(constr::GetVideoData(host_->AppInfo()).GetPointer(), nullptr);
  // A null app info gives an empty holder.
  EXPECT_EQ(constr::GetVideoData(nullptr).GetPointer(), nullptr);
  EXPECT_EQ(host_->Outstanding(), 0);
}

TEST_F(HoldersTest, GetHostSeedReadsThePreferencesAndReleasesThem) {
  const ULONG appRefs = host_->App()->RefCount();
  EXPECT_EQ(constr::GetHostSeed(host_->AppInfo()), 1234567);
  EXPECT_EQ(host_->App()->RefCount(), appRefs);
  // A failing GetSeed makes the seed read as 0, and the preferences are still released.
  Control().FailCall("IVXUserPrefs::GetSeed");
  EXPECT_EQ(constr::GetHostSeed(host_->AppInfo()), 0);
  EXPECT_EQ(host_->App()->RefCount(), appRefs);
  // Failures are cleared so that only the refused interface causes the next 0.
  Control().ClearFailures();
  // With the preferences interface refused, the seed falls back to 0 and the app's count stays
  // unchanged.
  Control().RefuseInterface(IID_IVXUserPrefs);
  EXPECT_EQ(constr::GetHostSeed(host_->AppInfo()), 0);
  EXPECT_EQ(constr::GetHostSeed(nullptr), 0);
  EXPECT_EQ(host_->App()->RefCount(), appRefs);
}

}  // namespace
