// The frame of a construction: result codes and the last progress event, the progress the host
// sees and on which thread, cancellation, and a sink that calls back into the style.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "StyleFixture.h"
#include "platform/com/ErrorInfo.h"
#include "platform/win32/CodePage.h"
#include "tests/common/ErrorText.h"

namespace style::test {
namespace {

using ::testing::ElementsAre;
using Event = StyleEventSink::Event;

const std::vector<Step> kFullRun = {ReportStep(5), ReportStep(10), ReportStep(70), ReportStep(75), ReportStep(80)};

class ConstructionFrame : public StyleFixture {};

TEST_F(ConstructionFrame, ResultCodeAndLastEventPerOutcome) {
  struct Case {
    const char* what;
    bool cancelWhileIdle;
    std::vector<Step> script;
    HRESULT result;
    Event last;
    size_t reportsCompleted;
    std::string said;  // the error information's description: why the construction failed
  };
  const std::vector<Case> cases = {
      {"normal", false, kFullRun, S_OK, {100, 100}, 5, ""},
      {"cancel requested while idle", true, kFullRun, S_FALSE, {0, 0}, 0, ""},
      {"cancel during the construction", false, {ReportStep(5), {Step::Cancel}, ReportStep(10), ReportStep(70)},
       S_FALSE, {0, 0}, 1, ""},
      // A failed allocation is no lack of scratch space: the host is told the construction
      // failed, not that the disk is full.
      {"out of memory", false, {ReportStep(5), {Step::OutOfMemory}}, E_UNEXPECTED, {0, 0}, 1,
       "out of memory while the movie was constructed"},
      {"out of memory in a named step", false, {ReportStep(5), {Step::NamedOutOfMemory}}, E_UNEXPECTED, {0, 0}, 1,
       "out of memory while the pictures were read"},
      {"no disk space", false, {ReportStep(5), {Step::DiskSpace}}, E_OUTOFMEMORY, {0, 0}, 1, "DPEngine segScoresFile"},
      {"a failure with the engine's reason", false, {ReportStep(5), {Step::EngineFault}}, E_UNEXPECTED, {0, 0}, 1,
       "the placement's scratch file in the temporary folder '/tmp' was damaged while in use"},
      {"any other exception", false, {ReportStep(5), {Step::Failure}}, E_UNEXPECTED, {0, 0}, 1,
       "an unexpected failure inside the style (broken analysis)"},
      {"an exception of no standard type", false, {{Step::Foreign}}, E_UNEXPECTED, {0, 0}, 0,
       "an unexpected failure inside the style"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetProgressState();
    MakeStyle();
    sink = ComPtr<StyleEventSink>(new StyleEventSink(host->SharedControl()));
    AdviseSink();
    obj->script = c.script;
    if (c.cancelWhileIdle) {
      ASSERT_EQ(styleItf->CancelConstruction(), S_OK);
    }

    EXPECT_EQ(Construct(), c.result);
    EXPECT_EQ(testtext::TakeErrorText(), c.said);
    EXPECT_EQ(obj->constructCalls, 1);
    EXPECT_EQ(obj->storedProgress.size(), c.reportsCompleted);
    std::vector<Event> events = sink->Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), c.last);
    // The last event is fired once, at the end; every other event is a tick of the timer.
    EXPECT_EQ(std::count(events.begin(), events.end(), c.last), 1);
    // The cancellation is consumed: nothing is left pending for the next construction.
    EXPECT_FALSE(LockProgressState()->IsCancelRequested());
  }
}

TEST_F(ConstructionFrame, StoredProgressOfTheReports) {
  obj->script = kFullRun;
  ASSERT_EQ(Construct(), S_OK);
  EXPECT_THAT(obj->storedProgress, ElementsAre(6, 11, 71, 76, 81));

  // A second construction starts from the 81 left behind.
  obj->storedProgress.clear();
  ASSERT_EQ(Construct(), S_OK);
  EXPECT_THAT(obj->storedProgress, ElementsAre(5, 11, 71, 76, 81));
}

TEST_F(ConstructionFrame, TimerFiresOnItsOwnThreadAndNeverAfterReturn) {
  const std::thread::id hostThread = std::this_thread::get_id();
  struct Seen {
    Event event;
    bool onHostThread;
    bool afterReturn;
  };
  std::mutex lock;
  std::vector<Seen> seen;
  std::atomic<bool> returned{false};
  std::atomic<int> events{0};
  sink->OnEvent([&](LONG progress, LONG total) {
    std::lock_guard<std::mutex> g(lock);
    seen.push_back({{progress, total}, std::this_thread::get_id() == hostThread, returned.load()});
    ++events;
  });
  AdviseSink();
  // Each wait lasts until the timer has ticked at least once.
  obj->script = {WaitForCountStep(events), ReportStep(5),  WaitForCountStep(events), ReportStep(10),
                 WaitForCountStep(events), ReportStep(70), ReportStep(75),           ReportStep(80),
                 WaitForCountStep(events)};

  ASSERT_EQ(Construct(), S_OK);
  returned = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // many timer periods

  std::lock_guard<std::mutex> g(lock);
  ASSERT_GE(seen.size(), 2u);
  const std::set<Event> storedValues = {{0, 100}, {6, 100}, {11, 100}, {71, 100}, {76, 100}, {81, 100}};
  size_t ticks = 0;
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    EXPECT_FALSE(seen[i].onHostThread) << "event " << i;
    EXPECT_FALSE(seen[i].afterReturn) << "event " << i;
    EXPECT_TRUE(storedValues.count(seen[i].event)) << seen[i].event.first << ", " << seen[i].event.second;
    ++ticks;
  }
  EXPECT_GT(ticks, 0u);
  // The last event comes from the calling thread, before the return.
  EXPECT_EQ(seen.back().event, Event(100, 100));
  EXPECT_TRUE(seen.back().onHostThread);
  EXPECT_FALSE(seen.back().afterReturn);
}

TEST_F(ConstructionFrame, NoSinkNoEventsAndNoTickWithoutSink) {
  obj->script = {ReportStep(5), WaitStep(30)};
  EXPECT_EQ(Construct(), S_OK);
  EXPECT_EQ(host->Control().Calls("IVXStyleEvent::Fire"), 0);
}

TEST_F(ConstructionFrame, NullApplicationObjectAnswersEPointerAndKeepsTheTimeline) {
  AdviseSink();
  ASSERT_EQ(Construct(), S_OK);
  size_t events = sink->Events().size();
  int constructs = obj->constructCalls;

  EXPECT_EQ(styleItf->ConstructVexal(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(sink->Events().size(), events);
  EXPECT_EQ(obj->constructCalls, constructs);
  EXPECT_TRUE(obj->HasTimeline());
  EXPECT_EQ(styleItf->SetTimelineFormat(VX_VIDEO_FORMAT{}, VX_AUDIO_FORMAT{}), S_OK);
}

TEST_F(ConstructionFrame, StoppedConstructionKeepsItsTimelineAndThePreviousMakeStatus) {
  obj->makeStatusToSet = VX_MAKE_HAD2REPEAT | VX_MAKE_NOT_ALL_HL;
  ASSERT_EQ(Construct(), S_OK);
  obj->makeStatusToSet = 0;
  obj->script = {ReportStep(5), {Step::DiskSpace}};
  ASSERT_EQ(Construct(), E_OUTOFMEMORY);

  _VX_VEXAL_MAKE_STATUS status{};
  EXPECT_EQ(styleItf->GetPostMakeStatus(&status), S_OK);
  EXPECT_EQ(status, VX_MAKE_HAD2REPEAT | VX_MAKE_NOT_ALL_HL);
  EXPECT_TRUE(obj->HasTimeline());
  EXPECT_EQ(styleItf->GetPostMakeStatus(nullptr), E_POINTER);
}

TEST_F(ConstructionFrame, WhatTheConstructionIsGiven) {
  host->Session().Preferences().flags = 0x1031;
  ASSERT_EQ(Construct(), S_OK);
  EXPECT_EQ(obj->appInfoAtConstruct, host->AppInfo());
  EXPECT_EQ(obj->flagsAtConstruct, 0x1031u);
  EXPECT_EQ(obj->musicAtConstruct, static_cast<IMusicData*>(host->MediaData()->Music()));
  EXPECT_EQ(obj->videoAtConstruct, static_cast<IVideoData*>(host->MediaData()->Video()));
  EXPECT_TRUE(obj->timelineGiven);
  EXPECT_EQ(constr::GetInterfaceFactory(), static_cast<IVXInterfaceObjectFactory*>(host->MediaData()->Factory()));
  // UpdateStyleData ran first: durations are those of the scripted ComputeDurations.
  EXPECT_EQ(obj->computeCalls, 1);
}

// A failing host call during the preparation ends the construction with that call's code before
// any timer or event, leaves no current timeline, and keeps no host object.
TEST_F(ConstructionFrame, FailingHostCallsEndThePreparation) {
  struct Case {
    const char* call;
    HRESULT code;
  };
  for (const Case& c : {Case{"IVXAppInfo::GetMediaData", E_ACCESSDENIED},
                        Case{"IVXMediaData::GetMusicDPHandle", E_FAIL},
                        Case{"IVXMediaData::GetVideoDPHandle", E_HANDLE},
                        Case{"IVXMediaData::GetInterfaceObjectFactory", E_OUTOFMEMORY}}) {
    SCOPED_TRACE(c.call);
    MakeStyle();
    sink = ComPtr<StyleEventSink>(new StyleEventSink(host->SharedControl()));
    AdviseSink();
    host->Control().ClearFailures();
    host->Control().FailCall(c.call, c.code);

    EXPECT_EQ(Construct(), c.code);
    EXPECT_EQ(obj->constructCalls, 0);
    EXPECT_TRUE(sink->Events().empty());
    EXPECT_FALSE(obj->HasTimeline());
    EXPECT_EQ(styleItf->SetTimelineFormat(VX_VIDEO_FORMAT{}, VX_AUDIO_FORMAT{}), E_POINTER);
    // Handles received before the failing call were given back.
    EXPECT_EQ(obj->HeldMusic(), nullptr);
    EXPECT_EQ(obj->HeldVideo(), nullptr);
    EXPECT_EQ(host->Control().Given("IMusicData"), host->Control().Released("IMusicData"));
    EXPECT_EQ(host->Control().Given("IVideoData"), host->Control().Released("IVideoData"));
    EXPECT_EQ(host->Outstanding(), 0);
  }
}

TEST_F(ConstructionFrame, MissingPreferencesObjectIsAnsweredNotReliedOn) {
  host->Control().RefuseInterface(IID_IVXUserPrefs);
  AdviseSink();
  EXPECT_EQ(styleItf->UpdateStyleData(host->AppInfo()), S_OK);
  EXPECT_EQ(Construct(), E_NOINTERFACE);
  EXPECT_EQ(obj->constructCalls, 0);
  EXPECT_TRUE(sink->Events().empty());
  EXPECT_EQ(obj->CallReadUserPrefs(), E_NOINTERFACE);
}

TEST_F(ConstructionFrame, FailingSeedEndsThePreparationWithItsCode) {
  host->Control().FailCall("IVXUserPrefs::GetSeed", E_ACCESSDENIED);
  EXPECT_EQ(Construct(), E_ACCESSDENIED);
  EXPECT_EQ(obj->constructCalls, 0);
  EXPECT_FALSE(obj->HasTimeline());
}

TEST_F(ConstructionFrame, HostObjectsAreGivenBackWhenReplacedAndOnDestruction) {
  ASSERT_EQ(Construct(), S_OK);
  ASSERT_EQ(Construct(), S_OK);
  EXPECT_EQ(host->Control().Given("IMusicData") - host->Control().Released("IMusicData"), 1);
  EXPECT_EQ(host->Control().Given("IVideoData") - host->Control().Released("IVideoData"), 1);
  styleItf.Reset();
  obj = nullptr;
  constr::SetInterfaceFactory(nullptr);
  EXPECT_EQ(host->Outstanding(), 0);
  EXPECT_EQ(host->Control().OverReleases(), 0);
}

// A sink may call the style from Fire on the timer thread, also while the calling thread is
// stopping the timer.
TEST_F(ConstructionFrame, SinkCallingBackIntoTheStyleFromFire) {
  IVXStyle* itf = styleItf.Get();
  StyleEventSink* raw = sink.Get();
  std::atomic<int> callbacks{0};
  std::atomic<int> entered{0};
  sink->OnEvent([&](LONG, LONG) {
    ++entered;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));  // overlaps the kill
    double shuffle = 1;
    itf->GetShuffle(&shuffle);
    ULONG cookie = 0;
    itf->Advise(raw, &cookie);
    itf->UnAdvise(2);
    ++callbacks;
  });
  AdviseSink();
  // The first wait lasts until a tick has entered the sink; the second overlaps its callback
  // with the timer's kill.
  obj->script = {WaitForCountStep(entered), ReportStep(5), WaitStep(7)};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Construct(), S_OK);
  EXPECT_GT(callbacks.load(), 0);
  EXPECT_EQ(sink->Events().back(), Event(100, 100));
}

// A sink that gives up the style's reference to itself from its own Fire, then goes on using
// itself: the style must keep it alive for the length of the call.
class SelfDroppingSink : public ComObject<SelfDroppingSink, IVXStyleEvent> {
 public:
  SelfDroppingSink(IVXStyle* style, std::atomic<int>* drops) : style_(style), drops_(drops) {}
  HRESULT Fire(LONG progress, LONG) override {
    if (style_->UnAdvise(1) == S_OK) ++*drops_;
    last_ = progress;  // after the style let go of it
    return S_OK;
  }

 private:
  IVXStyle* style_;
  std::atomic<int>* drops_;
  LONG last_ = 0;
};

TEST_F(ConstructionFrame, SinkDroppingItselfFromFire) {
  std::atomic<int> drops{0};
  for (int i = 0; i < 5; ++i) {
    ULONG cookie = 0;
    // Created without a reference of the test's: the style holds the only one.
    ASSERT_EQ(styleItf->Advise(new SelfDroppingSink(styleItf.Get(), &drops), &cookie), S_OK);
    obj->script = {WaitForCountStep(drops)};  // until the tick has made the sink drop itself
    EXPECT_EQ(Construct(), S_OK);
  }
  EXPECT_EQ(drops.load(), 5);
}

TEST_F(ConstructionFrame, CancelFromTheTimerThreadEndsTheConstruction) {
  IVXStyle* itf = styleItf.Get();
  std::atomic<int> cancels{0};
  sink->OnEvent([&](LONG progress, LONG) {
    if (progress == 6 && cancels.load() == 0) {
      itf->CancelConstruction();
      ++cancels;
    }
  });
  AdviseSink();
  obj->script = {ReportStep(5), WaitForCountStep(cancels), ReportStep(10), ReportStep(70)};
  EXPECT_EQ(Construct(), S_FALSE);
  EXPECT_THAT(obj->storedProgress, ElementsAre(6));
  EXPECT_EQ(sink->Events().back(), Event(0, 0));
}

}  // namespace
}  // namespace style::test
