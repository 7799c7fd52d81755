// A host with a small project, a scripted style placed at a module path of the test's choice,
// and a progress sink.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ScriptedStyle.h"
#include "construction/InterfaceFactory.h"
#include "host/Host.h"
#include "host/StyleEventSink.h"
#include "platform/win32/Module.h"
#include "testing/TestSeams.h"

namespace style::test {

inline constexpr const char* kModulePath = "/opt/vx/styles/Y31903_Bramel.so";

inline constexpr const char* kProject = R"({
  "preferences": {"duration": 45, "shuffle": 0.3, "seed": 7, "flags": "0x0"},
  "media": [
    {"type": "image", "file": "/media/p1.png"},
    {"type": "video", "file": "/media/clip.avi", "duration": 10},
    {"type": "music", "file": "/media/song.wav", "duration": 60, "analysis": {"tempo": 120}}
  ]})";

inline constexpr const char* kSilentProject = R"({
  "preferences": {"duration": 45, "seed": 7},
  "media": [{"type": "image", "file": "/media/p1.png"}]})";

// Clears what an earlier test may have left in the process-wide progress record.
inline void ResetProgressState() {
  SetProgress(0, 100);
  try {
    // A pending cancel surfaces here as CancelException and is swallowed, rather than in the next
    // test's code.
    CheckCancel();
  } catch (const CancelException&) {
  }
}

class StyleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp sets the module path and timer period before the progress state is reset, the host is
    // opened and the style is made; TearDown sets both back to their empty or zero values.
    testseams::SetModulePath(kModulePath);
    testseams::SetProgressTimerPeriod(5);
    ResetProgressState();
    ULONG english = 1033;
    // Locale 1033 picks the "Test style" and "For the tests" entries of the scripted style's
    // tables.
    SetCurrentLocale(&english);
    OpenHost(kProject);
    MakeStyle();
    // The sink is built on the host's shared control but is not advised until a test calls
    // AdviseSink.
    sink = ComPtr<StyleEventSink>(new StyleEventSink(host->SharedControl()));
  }

  void TearDown() override {
    // The interface goes first: obj is only a raw view of the object styleItf owns, and the test's
    // interface factory is reset so it never reaches the next test.
    styleItf.Reset();
    obj = nullptr;
    constr::SetInterfaceFactory(nullptr);
    testseams::SetModulePath("");
    testseams::SetProgressTimerPeriod(0);
    ResetProgressState();
  }

  void OpenHost(const char* text) { host = Host::FromText(text); }

  void MakeStyle() {
    // Any earlier style is released before the new one is made; obj then points into the object
    // styleItf now holds.
    styleItf.Reset();
    obj = new TestStyle();
    styleItf = ComPtr<IVXStyle>(obj);
  }

  void AdviseSink() {
    ULONG cookie = 0;
    ASSERT_EQ(styleItf->Advise(sink.Get(), &cookie), S_OK);
    // A fresh style gives cookie 1 to its first advise.
    ASSERT_EQ(cookie, 1u);
  }

  HRESULT Construct() { return styleItf->ConstructVexal(host->AppInfo(), nullptr); }

  std::unique_ptr<Host> host;
  TestStyle* obj = nullptr;  // owned through styleItf
  ComPtr<IVXStyle> styleItf;
  ComPtr<StyleEventSink> sink;
};

}  // namespace style::test
