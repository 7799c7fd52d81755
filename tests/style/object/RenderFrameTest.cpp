// The frame of a render: the current timeline rendered through the editing services, full and
// preview, its result codes and progress events.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "StyleFixture.h"
#include "platform/des/Des.h"
#include "platform/des/Faults.h"
#include "platform/des/Xtl.h"

namespace style::test {
namespace {

using Event = StyleEventSink::Event;

// Construction and render both use this one video format: SetTimelineFormat gets it in the tests,
// and Expected sets it on the direct model, so the two XTL texts compare like with like.
VX_VIDEO_FORMAT Video() {
  VX_VIDEO_FORMAT v{};
  v.width = 320;
  v.height = 240;
  v.frameRate = 25.0f;
  v.pixelDepth = 24;
  return v;
}

VX_AUDIO_FORMAT Audio() { return VX_AUDIO_FORMAT{44100, 2, 16}; }

// Timelines are compared as their XTL text; a failed write counts as a test failure, and the text
// written so far is still returned.
std::string Xtl(IAMTimeline* timeline) {
  std::string out;
  EXPECT_EQ(WriteXtl(timeline, out), S_OK);
  return out;
}

// The same model rendered directly.
std::string Expected(bool preview) {
  // FillModel gives the same content the scripted style writes into its timeline when fillTimeline
  // is set, so this direct render is the reference for the style's render.
  destl::TimeLine model;
  FillModel(model);
  model.SetFormat(Video(), Audio());
  ComPtr<IAMTimeline> timeline;
  EXPECT_EQ(model.Render(timeline.ReleaseAndGetAddressOf(), preview), S_OK);
  return Xtl(timeline.Get());
}

class RenderFrame : public StyleFixture {
 protected:
  // Faults injected into the editing services are cleared before and after each test, so a fault
  // one test sets up is never consumed by another; fillTimeline makes every construction leave the
  // FillModel content.
  void SetUp() override {
    StyleFixture::SetUp();
    DesClearFaults();
    obj->fillTimeline = true;
  }
  void TearDown() override {
    DesClearFaults();
    StyleFixture::TearDown();
  }
};

TEST_F(RenderFrame, RendersTheCurrentTimelineFullAndPreview) {
  ASSERT_EQ(Construct(), S_OK);
  ASSERT_EQ(styleItf->SetTimelineFormat(Video(), Audio()), S_OK);
  // The full and preview renders must differ, or the comparisons below could not tell which one
  // the style made.
  ASSERT_NE(Expected(true), Expected(false));

  // Any nonzero preview value, 7 as well as 1, must give the preview render.
  for (LONG preview : {0L, 1L, 7L}) {
    SCOPED_TRACE(preview);
    ComPtr<IAMTimeline> timeline;
    ASSERT_EQ(styleItf->ProcessVexalTimeLine(host->AppInfo(), timeline.ReleaseAndGetAddressOf(), &preview), S_OK);
    ASSERT_NE(timeline, nullptr);
    EXPECT_EQ(Xtl(timeline.Get()), Expected(preview != 0));
  }
}

TEST_F(RenderFrame, EventsRepeatTheLastConstructionValue) {
  AdviseSink();
  // The script's last report is 80, and no event after construction may carry it: each one is (81,
  // 100) or (100, 100), ending with (100, 100).
  obj->script = {ReportStep(5), ReportStep(10), ReportStep(70), ReportStep(75), ReportStep(80)};
  ASSERT_EQ(Construct(), S_OK);
  size_t before = sink->Events().size();

  // Slow the render's events down enough to see ticks: the sink waits in every Fire.
  sink->OnEvent([](LONG, LONG) { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
  // Twenty renders with a 2 ms wait in every event, against the fixture's timer period of 5, give
  // the timer room to fire during renders.
  LONG preview = 1;
  for (int i = 0; i < 20; ++i) {
    ComPtr<IAMTimeline> timeline;
    ASSERT_EQ(styleItf->ProcessVexalTimeLine(host->AppInfo(), timeline.ReleaseAndGetAddressOf(), &preview), S_OK);
  }
  std::vector<Event> events = sink->Events();
  ASSERT_GT(events.size(), before);
  for (size_t i = before; i < events.size(); ++i)
    EXPECT_TRUE(events[i] == Event(81, 100) || events[i] == Event(100, 100)) << events[i].first;
  EXPECT_EQ(events.back(), Event(100, 100));
}

// Before any construction both calls return E_POINTER; afterwards a null app info, output or
// preview pointer returns E_POINTER, leaves the output null and fires no event.
TEST_F(RenderFrame, RefusedRenders) {
  AdviseSink();
  LONG preview = 0;
  IAMTimeline* timeline = nullptr;
  // No timeline yet.
  EXPECT_EQ(styleItf->ProcessVexalTimeLine(host->AppInfo(), &timeline, &preview), E_POINTER);
  EXPECT_EQ(styleItf->SetTimelineFormat(Video(), Audio()), E_POINTER);

  ASSERT_EQ(Construct(), S_OK);
  size_t events = sink->Events().size();
  EXPECT_EQ(styleItf->ProcessVexalTimeLine(nullptr, &timeline, &preview), E_POINTER);
  EXPECT_EQ(styleItf->ProcessVexalTimeLine(host->AppInfo(), &timeline, nullptr), E_POINTER);
  EXPECT_EQ(styleItf->ProcessVexalTimeLine(host->AppInfo(), nullptr, &preview), E_POINTER);
  EXPECT_EQ(timeline, nullptr);
  EXPECT_EQ(sink->Events().size(), events);
}

// The extra AddRef lets the test see the style's single Release of the old output: if the style
// releases it once, the test's own Release returns 0 and the object is gone.
TEST_F(RenderFrame, TimelineHeldByTheOutputIsReleasedFirst) {
  ASSERT_EQ(Construct(), S_OK);
  LONG preview = 0;
  IAMTimeline* first = nullptr;
  ASSERT_EQ(styleItf->ProcessVexalTimeLine(host->AppInfo(), &first, &preview), S_OK);
  ASSERT_NE(first, nullptr);
  first->AddRef();  // one for the test, one to be released by the style

  IAMTimeline* slot = first;
  ASSERT_EQ(styleItf->ProcessVexalTimeLine(host->AppInfo(), &slot, &preview), S_OK);
  ASSERT_NE(slot, nullptr);
  EXPECT_NE(slot, first);
  EXPECT_EQ(first->Release(), 0u);
  slot->Release();

  // Also when the render is then refused.
  IAMTimeline* again = nullptr;
  ASSERT_EQ(styleItf->ProcessVexalTimeLine(host->AppInfo(), &again, &preview), S_OK);
  again->AddRef();
  IAMTimeline* refusedSlot = again;
  // A render refused for a null app info still releases the timeline in the slot and nulls the
  // slot.
  EXPECT_EQ(styleItf->ProcessVexalTimeLine(nullptr, &refusedSlot, &preview), E_POINTER);
  EXPECT_EQ(refusedSlot, nullptr);
  EXPECT_EQ(again->Release(), 0u);
}

TEST_F(RenderFrame, NoTimelineFromTheEditingServicesIsAFailure) {
  AdviseSink();
  ASSERT_EQ(Construct(), S_OK);
  // The first creation of the timeline object fails; the render returns E_FAIL rather than the
  // injected code, and the last event is (0, 0).
  DesInjectFault("CLSID_AMTimeline", 1, E_OUTOFMEMORY);
  LONG preview = 0;
  IAMTimeline* timeline = nullptr;
  EXPECT_EQ(styleItf->ProcessVexalTimeLine(host->AppInfo(), &timeline, &preview), E_FAIL);
  EXPECT_EQ(timeline, nullptr);
  EXPECT_EQ(sink->Events().back(), Event(0, 0));
}

TEST_F(RenderFrame, AGroupThatCannotBeMadeFailsTheRender) {
  AdviseSink();
  ASSERT_EQ(Construct(), S_OK);
  ASSERT_EQ(styleItf->SetTimelineFormat(Video(), Audio()), S_OK);
  DesInjectFault("IAMTimeline::AddGroup", 1, E_OUTOFMEMORY);  // the video group
  LONG preview = 0;
  IAMTimeline* timeline = nullptr;
  // Here the injected code itself comes back, unlike the failed timeline creation above.
  EXPECT_EQ(styleItf->ProcessVexalTimeLine(host->AppInfo(), &timeline, &preview), E_OUTOFMEMORY);
  EXPECT_EQ(timeline, nullptr);
  EXPECT_EQ(sink->Events().back(), Event(0, 0));
}

// A render uses the timeline of the last construction, also of one that stopped half-way.
TEST_F(RenderFrame, TimelineOfAStoppedConstructionIsRendered) {
  // fillTimeline fills the timeline before the script runs, so the throw after the report at 5
  // leaves a full model; Construct reports E_UNEXPECTED, yet the render matches the full
  // reference.
  obj->script = {ReportStep(5), {Step::Failure}};
  ASSERT_EQ(Construct(), E_UNEXPECTED);
  ASSERT_EQ(styleItf->SetTimelineFormat(Video(), Audio()), S_OK);
  LONG preview = 0;
  ComPtr<IAMTimeline> timeline;
  ASSERT_EQ(styleItf->ProcessVexalTimeLine(host->AppInfo(), timeline.ReleaseAndGetAddressOf(), &preview), S_OK);
  EXPECT_EQ(Xtl(timeline.Get()), Expected(false));
}

}  // namespace
}  // namespace style::test
