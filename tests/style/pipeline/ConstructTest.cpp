// A whole construction through IVXStyle: initialisation, the steps in order, the counts and the
// status it leaves, and a cancellation at each of its progress reports.
#include "PipelineFixture.h"
#include "host/StyleEventSink.h"
#include "timeline/Composition.h"

namespace style::test {
namespace {

std::string Example() { return std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json"; }

// Clips on every track of the timeline's video composition.
unsigned VideoClips(const destl::TimeLine* timeline) {
  destl::Composition video;
  if (!timeline || !timeline->GetVideoComposition(video, 1)) return 0;
  unsigned clips = 0;
  destl::Track track;
  for (unsigned i = 1; video.GetTrack(track, i); ++i) clips += track.GetClipCount();
  return clips;
}

int StoredProgress() { return LockProgressState()->Progress(); }

TEST_F(PipelineFixture, BeforeInitializeTheStyleAnswersUnexpected) {
  host = Host::Open(Example());
  EXPECT_EQ(itf->UpdateStyleData(host->AppInfo()), E_UNEXPECTED);
  EXPECT_EQ(itf->ConstructVexal(host->AppInfo(), nullptr), E_UNEXPECTED);
  EXPECT_EQ(itf->UpdateStyleData(nullptr), E_POINTER);
  EXPECT_EQ(itf->ConstructVexal(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(host->Outstanding(), 0);
  EXPECT_EQ(StoredProgress(), 0);  // nothing ran

  ASSERT_EQ(itf->Initialize(), S_OK);
  EXPECT_EQ(itf->ConstructVexal(host->AppInfo(), nullptr), S_OK);
}

TEST_F(PipelineFixture, AFailedSetUpLeavesTheStyleUninitialized) {
  host = Host::Open(Example());
  style->failSetup = true;
  EXPECT_EQ(itf->Initialize(), E_UNEXPECTED);
  EXPECT_EQ(itf->ConstructVexal(host->AppInfo(), nullptr), E_UNEXPECTED);
  style->failSetup = false;
  ASSERT_EQ(itf->Initialize(), S_OK);
  EXPECT_EQ(itf->ConstructVexal(host->AppInfo(), nullptr), S_OK);
}

TEST_F(PipelineFixture, InitializeStartsEveryStrategyObjectAfresh) {
  // Preference bit 0x400 hands the host's shuffle (0.3) to the style.
  host = Host::FromText(R"({"preferences": {"duration": 30, "shuffle": 0.3, "seed": 1, "flags": "0x400"},
                            "media": [{"type": "image", "file": "/m/p.png"}]})");
  ASSERT_EQ(itf->Initialize(), S_OK);
  ASSERT_EQ(itf->UpdateStyleData(host->AppInfo()), S_OK);
  EXPECT_FLOAT_EQ(style->shuffleAmount_, 0.3f);
  style->cutPointSelector_ = std::make_unique<FixedAverageSelector>(3.0f);
  style->videoFraction_ = 0.25;

  ASSERT_EQ(itf->Initialize(), S_OK);
  EXPECT_EQ(style->shuffleAmount_, 0.0f);
  EXPECT_EQ(style->videoFraction_, 0.5);
  EXPECT_EQ(dynamic_cast<FixedAverageSelector*>(style->cutPointSelector_.get()), nullptr);
  EXPECT_NE(style->mediaSelector_, nullptr);
  EXPECT_NE(style->transitionSelector_, nullptr);
  EXPECT_EQ(style->GetStyleValue(), 99.0f);
}

TEST_F(PipelineFixture, TheExampleIsConstructedToItsWantedDuration) {
  host = Host::Open(Example());
  ComPtr<StyleEventSink> sink(new StyleEventSink(host->SharedControl()));
  ULONG cookie = 0;
  ASSERT_EQ(itf->Advise(sink.Get(), &cookie), S_OK);
  ASSERT_EQ(itf->Initialize(), S_OK);
  ASSERT_EQ(itf->ConstructVexal(host->AppInfo(), nullptr), S_OK);

  // The last report was 80, stored as 81; the last event is (100, 100).
  EXPECT_EQ(StoredProgress(), 81);
  ASSERT_FALSE(sink->Events().empty());
  EXPECT_EQ(sink->Events().back(), StyleEventSink::Event(100, 100));

  // One clip per cut; one transition entry per boundary between cuts.
  const unsigned clips = VideoClips(style->timeline_.get());
  ASSERT_GT(clips, 1u);
  double transitions = 0;
  ASSERT_EQ(style->GetStat(2, &transitions, nullptr), S_OK);
  EXPECT_EQ(transitions, clips - 1.0);

  // Preference bits 0x403: the wanted 45 s within the offered durations, music composed by the
  // style (bit 0x1), which lays the one track over the production.
  float minimum = 0, maximum = 0, standard = 0;
  itf->GetDurations(&minimum, &maximum, &standard);
  ASSERT_GE(maximum, 45.0f);
  destl::Composition music;
  ASSERT_TRUE(style->timeline_->GetAudioComposition(music, 2));
  destl::Track track;
  ASSERT_TRUE(music.GetTrack(track, 1));
  ASSERT_EQ(track.GetClipCount(), 1u);
  destl::SrcClip clip;
  ASSERT_TRUE(track.GetClip(clip, 1));
  float stop = 0;
  clip.GetStop(&stop);
  EXPECT_FLOAT_EQ(stop, 45.0f);
  EXPECT_EQ(host->Control().OverReleases(), 0);
}

// Without preference bit 0x1 the host's analysis gets the style value and the music stays the
// host's; with it the style applies the music options its bits ask for, in the order 0x100,
// 0x20, 0x10, and lays the music itself.
TEST_F(PipelineFixture, ThePreferenceFlagsChooseHowTheMusicIsPrepared) {
  const struct {
    ULONG flags;
    std::vector<std::string> calls;
    unsigned musicClips;
  } rows[] = {
      {0x0, {"IMusicData::SetStyleValue"}, 0},
      {0x130, {"IMusicData::SetStyleValue"}, 0},  // the option bits alone do nothing
      {0x1, {}, 1},
      {0x131, {"IMusicData::ApplyOption100", "IMusicData::ApplyOption20", "IMusicData::ApplyOption10"}, 1},
      {0x21, {"IMusicData::ApplyOption20"}, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.flags);
    // A style object and a host of the row's own; the last row's style gives back the host's
    // objects before its host goes.
    style = new StyleObject<OpenStyle>();
    itf = ComPtr<IVXStyle>(style);
    host = Host::Open(Example());
    host->Session().Preferences().flags = r.flags;
    ASSERT_EQ(itf->Initialize(), S_OK);
    host->Control().SetLogging(true);
    ASSERT_EQ(itf->ConstructVexal(host->AppInfo(), nullptr), S_OK);
    std::vector<std::string> calls;
    for (const std::string& c : host->Control().CallLog())
      if (c == "IMusicData::SetStyleValue" || c.starts_with("IMusicData::ApplyOption")) calls.push_back(c);
    EXPECT_EQ(calls, r.calls);
    destl::Composition music;
    ASSERT_TRUE(style->timeline_->GetAudioComposition(music, 2));
    unsigned clips = 0;
    destl::Track track;
    for (unsigned i = 1; music.GetTrack(track, i); ++i) clips += track.GetClipCount();
    EXPECT_EQ(clips, r.musicClips);
    itf.Reset();
    constr::SetInterfaceFactory(nullptr);
  }
}

TEST_F(PipelineFixture, ACancelAtEachProgressReportEndsTheConstructionThere) {
  host = Host::Open(Example());
  ComPtr<StyleEventSink> sink(new StyleEventSink(host->SharedControl()));
  ULONG cookie = 0;
  ASSERT_EQ(itf->Advise(sink.Get(), &cookie), S_OK);
  ASSERT_EQ(itf->Initialize(), S_OK);
  for (int point : {5, 10, 70, 75, 80}) {
    SCOPED_TRACE(point);
    ClearProgressState();
    style->beforeReport = [&](int p) {
      if (p == point) itf->CancelConstruction();
    };
    EXPECT_EQ(itf->ConstructVexal(host->AppInfo(), nullptr), S_FALSE);
    // The report that saw the request stored its value (plus one, rising from 0), then stopped.
    EXPECT_EQ(StoredProgress(), point + 1);
    EXPECT_EQ(sink->Events().back(), StyleEventSink::Event(0, 0));
    // Only a cancel after the build leaves a built timeline.
    EXPECT_EQ(VideoClips(style->timeline_.get()) > 0, point == 80);
  }
  // The request was used up: the next construction runs to its end.
  style->beforeReport = nullptr;
  EXPECT_EQ(itf->ConstructVexal(host->AppInfo(), nullptr), S_OK);
  EXPECT_GT(VideoClips(style->timeline_.get()), 0u);
}

}  // namespace
}  // namespace style::test
