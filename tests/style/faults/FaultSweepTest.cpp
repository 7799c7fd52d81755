// The bundled example constructed and rendered with one failure injected at a time: at each call
// of each host method and of each editing-services method the construction and render make, and
// a full disk for the placement engine's scratch file. Every run must end with a clear result
// (never S_OK with a movie that cannot be written), give back every host object and leave no
// scratch file.
#include <gtest/gtest.h>

#include <optional>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "construction/InterfaceFactory.h"
#include "framework/ProgressState.h"
#include "host/Host.h"
#include "platform/des/Faults.h"
#include "platform/des/Xtl.h"
#include "platform/win32/Module.h"
#include "style/StyleObject.h"
#include "support/TempFile.h"
#include "tests/common/ConstructionEnvironment.h"
#include "tests/style/construct/teststyle/PlainStyle.h"
#include "testing/TestSeams.h"

namespace style::test {
namespace {

namespace fs = std::filesystem;

const std::string kExample = std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json";

struct Outcome {
  HRESULT construct = E_FAIL;
  HRESULT render = E_FAIL;  // not tried unless the construction succeeded
  HRESULT written = E_FAIL;
  int outstanding = -1;
  int overReleases = -1;
  std::vector<std::string> scratch;
};

// The call indices to fail, 1-based: every one of a method called a few times; for one called
// often, a spread of them that includes the first two and the last, so the sweep stays short.
// VX_FULL_SWEEP=1 in the environment fails every call.
std::vector<int> CallIndices(int count) {
  constexpr int kSpread = 4;
  std::vector<int> out;
  if (count <= kSpread || std::getenv("VX_FULL_SWEEP")) {
    for (int n = 1; n <= count; ++n) out.push_back(n);
    return out;
  }
  out = {1, 2};
  for (int k = 1; k < kSpread - 2; ++k) out.push_back(2 + k * (count - 2) / (kSpread - 2));
  out.push_back(count);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

class FaultSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    // A private folder in the system's temporary folder (TMPDIR when set).
    std::string pattern = (fs::temp_directory_path() / "vxsweep.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    fs::create_directory(folder_ + "/tmp");
    environment_.emplace(folder_ + "/registry.txt", folder_ + "/tmp", "/opt/vx/styles/Y39901_Plain.so");
  }
  void TearDown() override {
    DesClearFaults();
    testseams::SetTempDiskFaults({}, 0);
    environment_.reset();
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  // One construction and render of the example; `inject` arms the failure once the host exists.
  Outcome Run(const std::function<void(Host&)>& inject, bool logCalls = false) {
    Outcome o;
    SetProgress(0, 100);
    DesClearFaults();
    std::unique_ptr<Host> host = Host::Open(kExample);
    host->Control().SetLogging(logCalls);
    inject(*host);
    {
      ComPtr<IVXStyle> style(new StyleObject<PlainStyle>());
      style->Initialize();
      style->UpdateStyleData(host->AppInfo());
      o.construct = style->ConstructVexal(host->AppInfo(), nullptr);
      if (o.construct == S_OK) {
        const Project& p = host->GetProject();
        style->SetTimelineFormat(p.videoFormat, p.audioFormat);
        IAMTimeline* timeline = nullptr;
        LONG preview = 0;
        o.render = style->ProcessVexalTimeLine(host->AppInfo(), &timeline, &preview);
        if (timeline) {
          std::string xtl;
          o.written = WriteXtl(timeline, xtl);
          timeline->Release();
        }
      }
      if (logCalls) log_ = host->Control().CallLog();
    }
    constr::SetInterfaceFactory(nullptr);
    o.outstanding = host->Outstanding();
    o.overReleases = host->Control().OverReleases();
    for (const auto& e : fs::directory_iterator(folder_ + "/tmp")) o.scratch.push_back(e.path().filename().string());
    return o;
  }

  static void Check(const Outcome& o, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_NE(o.construct, S_FALSE);  // nothing asked to cancel
    if (o.construct == S_OK) {
      // A movie handed over is a movie that can be written.
      if (o.render == S_OK) {
        EXPECT_EQ(o.written, S_OK);
      }
    } else {
      EXPECT_TRUE(FAILED(o.construct));
    }
    EXPECT_EQ(o.outstanding, 0);
    EXPECT_EQ(o.overReleases, 0);
    EXPECT_TRUE(o.scratch.empty());
  }

  void Survey();

  std::map<std::string, int> hostCalls;
  std::map<std::string, int> desCalls;
  std::string folder_;
  std::optional<testenv::ConstructionEnvironment> environment_;
  std::vector<std::string> log_;
};

// A clean run first: what it calls, and how often.
void FaultSweep::Survey() {
  const Outcome clean = Run([](Host&) {}, true);
  Check(clean, "no failure");
  ASSERT_EQ(clean.construct, S_OK);
  ASSERT_EQ(clean.render, S_OK);
  ASSERT_EQ(clean.written, S_OK);
  hostCalls.clear();
  for (const std::string& call : log_) ++hostCalls[call];
  desCalls.clear();
  for (const std::string& method : DesCalledMethods()) desCalls[method] = DesCallCount(method);
  ASSERT_FALSE(hostCalls.empty());
  ASSERT_FALSE(desCalls.empty());
}

TEST_F(FaultSweep, EveryHostCallFailingOnce) {
  Survey();

  // Analysis methods that hand out nothing cannot fail (the host ignores a failure armed on them);
  // every COM method and every analysis method that hands out an object can.
  auto canFail = [](const std::string& call) {
    static const char* const kObjectGivers[] = {"IMusicData::GetAudioInfo", "IMusicData::GetBeatSeries",
                                                "IMusicData::GetEventSeries", "IMusicData::GetLevelSeries",
                                                "IMusicData::GetTempoSeries", "IVideoData::GetSlices"};
    if (call.starts_with("IVX")) return !call.ends_with("::Release") && !call.ends_with("::AddRef");
    return std::find(std::begin(kObjectGivers), std::end(kObjectGivers), call) != std::end(kObjectGivers);
  };
  int runs = 0;
  for (const auto& [call, count] : hostCalls) {
    if (!canFail(call)) continue;
    for (int n : CallIndices(count)) {
      Check(Run([&, c = call](Host& h) { h.Control().FailCall(c, E_FAIL, n); }), call + " #" + std::to_string(n));
      ++runs;
    }
  }
  RecordProperty("runs", runs);
}

TEST_F(FaultSweep, EveryEditingServicesCallFailingOnce) {
  Survey();
  int runs = 0;
  for (const auto& [method, count] : desCalls) {
    for (int n : CallIndices(count)) {
      Check(Run([&, m = method](Host&) { DesInjectFault(m, n, E_FAIL); }), method + " #" + std::to_string(n));
      ++runs;
    }
  }
  RecordProperty("runs", runs);
}

TEST_F(FaultSweep, AFullDiskForTheScratchFileEndsWithOutOfMemory) {
  const struct {
    std::optional<std::uint64_t> freeSpace;
    int createError;
  } disks[] = {{0, 0}, {std::nullopt, ENOSPC}};
  for (const auto& faults : disks) {
    testseams::SetTempDiskFaults(faults.freeSpace, faults.createError);
    const Outcome o = Run([](Host&) {});
    testseams::SetTempDiskFaults({}, 0);
    EXPECT_EQ(o.construct, E_OUTOFMEMORY);
    EXPECT_EQ(o.outstanding, 0);
    EXPECT_TRUE(o.scratch.empty());
  }
}

}  // namespace
}  // namespace style::test
