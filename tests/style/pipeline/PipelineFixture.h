// The test style with its protected steps opened up, a host built from a project text, and the
// analysis objects of that host in holders, so a test can run one step on inputs of its own.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "construction/InterfaceFactory.h"
#include "framework/ProgressState.h"
#include "host/Host.h"
#include "platform/win32/Module.h"
#include "style/StyleObject.h"
#include "tests/style/construct/teststyle/PlainStyle.h"
#include "timeline/TimeLine.h"
#include "testing/TestSeams.h"
#include "tests/common/TempFolder.h"

namespace style::test {

class OpenStyle : public HookedPlainStyle {
 public:
  // Makes the style's own set-up fail, as a bad data file would.
  bool failSetup = false;
  void SetupStyle() override {
    if (failSetup) throw std::runtime_error("bad style data");
    HookedPlainStyle::SetupStyle();
  }

  using GenericStyle::BuildTimeline;
  using GenericStyle::ComputeDurations;
  using GenericStyle::ComputeMakeStatus;
  using GenericStyle::Construct;
  using GenericStyle::SelectCutPoints;
  using GenericStyle::averageCut_;
  using GenericStyle::cutPointSelector_;
  using GenericStyle::mediaSelector_;
  using GenericStyle::musicDuration_;
  using GenericStyle::naturalDuration_;
  using GenericStyle::shuffleAmount_;
  using GenericStyle::transitionSelector_;
  using GenericStyle::videoFraction_;
  using StyleBase::shuffle_;
  using StyleBase::timeline_;
};

// A cut-point selector whose average cut is fixed, so the natural duration is known.
class FixedAverageSelector : public constr::CutPointSelector {
 public:
  explicit FixedAverageSelector(float average) : average_(average) {}
  float AverageSegmentDuration() override { return average_; }

 private:
  float average_;
};

// Clears what an earlier test may have left in the process-wide progress record.
inline void ClearProgressState() {
  SetProgress(0, 100);
  try {
    CheckCancel();
  } catch (const CancelException&) {
  }
}

class PipelineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A registry of the test's own, so the settings key is absent unless the test writes it.
    folder = temp_.Path();
    setenv("VX_REGISTRY", (folder + "/registry.txt").c_str(), 1);
    testseams::SetModulePath("/opt/vx/styles/Y39901_Plain.so");
    testseams::SetProgressTimerPeriod(5);
    ClearProgressState();
    style = new StyleObject<OpenStyle>();
    itf = ComPtr<IVXStyle>(style);
  }
  void TearDown() override {
    music.Reset(nullptr);
    video.Reset(nullptr);
    itf.Reset();
    constr::SetInterfaceFactory(nullptr);
    testseams::SetModulePath("");
    testseams::SetProgressTimerPeriod(0);
    ClearProgressState();
    unsetenv("VX_REGISTRY");
  }

  // A host from the project text, with its analysis objects in `music` and `video`.
  void Open(const std::string& text) {
    music.Reset(nullptr);
    video.Reset(nullptr);
    host = Host::FromText(text);
    ComPtr<IVXMediaData> media;
    ASSERT_EQ(host->AppInfo()->GetMediaData(media.GetAddressOf()), S_OK);
    ULONG_PTR m = 0, v = 0;
    ASSERT_EQ(media->GetMusicDPHandle(&m), S_OK);
    ASSERT_EQ(media->GetVideoDPHandle(&v), S_OK);
    music.Reset(reinterpret_cast<IMusicData*>(m));
    video.Reset(reinterpret_cast<IVideoData*>(v));
  }

  testfs::TempFolder temp_{"vxpipeline"};
  std::string folder;
  std::unique_ptr<Host> host;
  constr::MusicData music;
  constr::VideoData video;
  StyleObject<OpenStyle>* style = nullptr;  // owned through itf
  ComPtr<IVXStyle> itf;
};

}  // namespace style::test
