// A cancel asked for in the middle of a construction step that grows with the material ends the
// construction within a step's item or two: the host's calls that the step makes per item stop
// right after the request. The request is made from inside the step (the host's nth call of a
// kind once the step has begun), as a host thread's CancelConstruction would arrive.
#include <cstdio>
#include <string>

#include "PipelineFixture.h"
#include "support/StageTimer.h"

namespace style::test {
namespace {

// A project of 40 clips (30 s, a shot every 5 s, a slice every 2 s, one highlight, sound) and 30
// pictures among them (files that are not there: unreadable, still placed), with 300 s of music
// in three tracks laid by the style (flags 0x403). One pass covers the music: the natural
// duration is at least half the footage, 40 x 30 / 2 = 600 s.
std::string ManyItemsProject() {
  std::string media;
  char buffer[512];
  for (int c = 0; c < 40; ++c) {
    std::string shots, bounds, slices;
    for (int s = 0; s < 6; ++s) {
      std::snprintf(buffer, sizeof buffer, "%s[%d, %d]", s ? ", " : "", 5 * s, 5 * s + 5);
      shots += buffer;
      if (s) bounds += (s > 1 ? ", " : "") + std::to_string(5 * s);
    }
    for (int s = 0; s < 15; ++s) {
      const double f = ((c * 7 + s * 3) % 10) / 10.0;
      std::snprintf(buffer, sizeof buffer,
                    R"(%s{"start": %d, "end": %d, "signature": [1, 2, 3, 4, 5, 6, 7, 8],)"
                    R"( "features": [%.1f, %.1f, 0.5, 0.5, 0.5]})",
                    s ? ", " : "", 2 * s, 2 * s + 2, f, 1.0 - f);
      slices += buffer;
    }
    std::snprintf(buffer, sizeof buffer,
                  R"({"type": "video", "file": "/m/clip%02d.avi", "id": %d, "duration": 30, "highlights": [[11, 13]],)"
                  R"( "sync": true, "analysis": {"shots": [)",
                  c, 100 + c);
    media += std::string(c ? ",\n" : "") + buffer + shots + R"(], "shotBounds": [)" + bounds + R"(], "slices": [)" +
             slices + "]}}";
    if (c % 4 != 3) {
      std::snprintf(buffer, sizeof buffer, R"(,
{"type": "picture", "file": "/m/photo%02d.png", "id": %d})",
                    c, 300 + c);
      media += buffer;
    }
  }
  for (int m = 0; m < 3; ++m) {
    std::snprintf(buffer, sizeof buffer, R"(,
{"type": "music", "file": "/m/track%d.wav", "id": %d, "duration": 100, "analysis": {)"
                  R"("tempo": [[0, 120]], "beatStrengths": [1.0, 0.5, 0.75, 0.5],)"
                  R"( "events": [[10, 0.8], [30, 0.9], [50, 0.7], [70, 0.9], [90, 0.6]],)"
                  R"( "levels": [[0, 0.2], [25, 0.8], [50, 0.4], [75, 0.9], [100, 0.3]],)"
                  R"( "peaks": [-20000, 20000], "fadeIn": 0.5, "fadeOut": 3.0}})",
                  m, 500 + m);
    media += buffer;
  }
  return R"({"format": 1, "preferences": {"duration": 300, "shuffle": 0.3, "seed": 7, "flags": "0x0403"},)"
         R"( "music": {"duration": 300}, "media": [)" +
         media + "]}";
}

// Counts the calls of one kind the host hears while one marked step runs (the first time it
// runs), and can ask for a cancel at the nth such call once the step has begun.
class StepWatch : public utils::StageListener {
 public:
  StepWatch(HostControl& control, std::string step, std::string call)
      : control_(control), step_(std::move(step)), call_(std::move(call)) {}

  // From the next construction on, the nth call of the kind inside the step asks for a cancel.
  void CancelAt(int nth, IVXStyle* style) {
    nth_ = nth;
    style_ = style;
  }

  void StageBegun(const char* name) override {
    if (name != step_ || begun_) return;
    begun_ = true;
    atBegin_ = control_.Calls(call_);
    if (nth_ > 0) {
      control_.OnCall(call_, nth_, [this] {
        atRequest_ = control_.Calls(call_);
        style_->CancelConstruction();
      });
    }
  }
  void StageEnded(const char* name) override {
    if (name == step_ && !ended_) {
      ended_ = true;
      inStep_ = control_.Calls(call_) - atBegin_;
    }
  }

  bool Begun() const { return begun_; }
  // Calls inside the step; -1 while the step has not ended.
  int InStep() const { return ended_ ? inStep_ : -1; }
  // Calls made after the one that asked for the cancel; -1 when none asked.
  int AfterRequest() const { return atRequest_ < 0 ? -1 : control_.Calls(call_) - atRequest_; }
  // Calls made from the beginning of the step to now.
  int SinceBegin() const { return control_.Calls(call_) - atBegin_; }

 private:
  HostControl& control_;
  std::string step_, call_;
  int nth_ = 0;
  IVXStyle* style_ = nullptr;
  bool begun_ = false, ended_ = false;
  int atBegin_ = 0, inStep_ = 0, atRequest_ = -1;
};

// Keeps the process's stage listener set for a scope.
struct ListenerScope {
  explicit ListenerScope(utils::StageListener* l) { utils::SetStageListener(l); }
  ~ListenerScope() { utils::SetStageListener(nullptr); }
};

TEST_F(PipelineFixture, ACancelInsideAStepEndsItWithinAnItem) {
  const struct {
    const char* step;  // as the construction marks it
    const char* call;  // a host call the step makes once or twice per item it works on
    const char* loop;  // the loop that must see the cancel
  } rows[] = {
      {"virtual video", "IVideoData::GetShotBounds", "the virtual video's pieces, per item"},
      {"virtual video", "IVideoData::GetSlices", "the virtual video's feature samples, per item"},
      {"placement", "IVideoData::GetHighlights", "the highlights mapped onto the virtual video"},
      {"transitions", "IVideoData::GetSlices", "the transition selector's slices, per item"},
      {"transitions", "ITimedData::ValueAt", "the transition choice, per boundary"},
      {"composing", "IVXSourceList::GetSource", "the pan and zoom's picture analysis, per source"},
      {"make status", "IVideoData::GetHighlights", "the make status, per item"},
      {"timeline", "IVXSourceList::GetSource", "the items' sound, per item"},
      {"timeline", "IVideoData::GetItemName", "the clips, per cut"},
  };
  // The request comes at the third call: the step has done a little of its work.
  constexpr int kRequestAt = 3;
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.step) + " / " + r.call + ": " + r.loop);
    style = new StyleObject<OpenStyle>();
    itf = ComPtr<IVXStyle>(style);
    Open(ManyItemsProject());
    ASSERT_EQ(itf->Initialize(), S_OK);

    // Without a cancel the step makes many such calls: a check only before or after the step
    // would let all of them run.
    {
      StepWatch whole(host->Control(), r.step, r.call);
      ListenerScope listening(&whole);
      ASSERT_EQ(itf->ConstructVexal(host->AppInfo(), nullptr), S_OK);
      ASSERT_GE(whole.InStep(), 3 * kRequestAt);
    }

    StepWatch cancelled(host->Control(), r.step, r.call);
    cancelled.CancelAt(kRequestAt, itf.Get());
    {
      ListenerScope listening(&cancelled);
      EXPECT_EQ(itf->ConstructVexal(host->AppInfo(), nullptr), S_FALSE);
    }
    host->Control().ClearActions();
    ASSERT_TRUE(cancelled.Begun());
    ASSERT_GE(cancelled.AfterRequest(), 0) << "no cancel was asked for";
    // The item whose call asked may finish; the next item's check stops the step.
    EXPECT_LE(cancelled.AfterRequest(), 1);
    EXPECT_LE(cancelled.SinceBegin(), kRequestAt + 1);
    // The request was used up by the construction it stopped.
    EXPECT_FALSE(LockProgressState()->IsCancelRequested());
    itf.Reset();
    style = nullptr;
  }
}

}  // namespace
}  // namespace style::test
