// The four deliverables as shipped: every file their data folders name exists and loads, and
// each style constructs the bundled example in every one of its sixteen languages, in full and
// in preview quality, giving back every host object and writing a well-formed document.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "construction/InterfaceFactory.h"
#include "effects/XMLEffectSpecs.h"
#include "effects/ZebReader.h"
#include "host/Host.h"
#include "platform/com/Com.h"
#include "platform/des/Xtl.h"
#include "platform/win32/Module.h"
#include "style/StyleObject.h"
#include "styles/bramel/Bramel.h"
#include "styles/bramel/BramelText.h"
#include "styles/kovrid/Kovrid.h"
#include "styles/kovrid/KovridText.h"
#include "styles/wistor/Wistor.h"
#include "styles/wistor/WistorText.h"
#include "styles/zerlo/Zerlo.h"
#include "styles/zerlo/ZerloText.h"
#include "support/XmlDocument.h"
#include "testing/TestSeams.h"

namespace style {
namespace {

namespace fs = std::filesystem;

// The built modules and their data folders sit side by side under this directory: `folder_` is
// kBin + "/" + module + "/", and the seam's module path is the same name with ".so".
const std::string kBin = VX_BIN_DIR;
const std::string kExample = std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json";
// Sixteen locale ids passed to SetLocale one by one; with both preview values each style
// constructs 32 movies.
const ULONG kLocales[16] = {1030, 1031, 1033, 3082, 1035, 1036, 1040, 1041, 1042, 1043, 1044, 2070, 1046, 1053, 2052, 1028};

// One shipped style: its module name, and factories that return a new style object and a new text
// object, which callers take into a ComPtr.
struct Deliverable {
  const char* module;
  std::function<IVXStyle*()> makeStyle;
  std::function<IVXText*()> makeText;
};

// S is the style class wrapped in StyleObject and T the text class; the lambdas capture nothing,
// so each call builds a fresh object.
template <class S, class T>
Deliverable Make(const char* module) {
  return Deliverable{module, [] { return static_cast<IVXStyle*>(new StyleObject<S>()); },
                     [] { return static_cast<IVXText*>(new T()); }};
}

// The test parameter indexes this array, so 0 to 3 in INSTANTIATE_TEST_SUITE_P must match its four
// entries and their order.
const Deliverable kStyles[] = {Make<Kovrid, KovridText>("Y31902_Kovrid"), Make<Bramel, BramelText>("Y31903_Bramel"),
                               Make<Zerlo, ZerloText>("Y31904_Zerlo"), Make<Wistor, WistorText>("Y31905_Wistor")};

// Widens byte by byte, which gives the right wide path only for ASCII paths.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class DeliverableTest : public ::testing::TestWithParam<int> {
 protected:
  // Points the module-path seam at the built .so, so the style resolves its data folder beside it;
  // TearDown clears it so later tests start without it.
  void SetUp() override {
    const Deliverable& d = kStyles[GetParam()];
    folder_ = kBin + "/" + d.module + "/";
    testseams::SetModulePath(kBin + "/" + d.module + ".so");
  }
  void TearDown() override { testseams::SetModulePath(""); }
  std::string folder_;
};

// Kovrid's parameter file parses with its parameters, and every clip of its sequence (seventeen
// clips, sixteen transition clips and the ending) has a length.
void CheckKovridFiles(const std::string& folder) {
  XmlDocument spec(Wide(folder + "Y31902_Kovrid.spec"), L"/style");
  ASSERT_TRUE(spec.IsValid()) << folder << "Y31902_Kovrid.spec";
  EXPECT_TRUE(spec.Select(L"parameters").IsValid());
  // 17 clips 000..016, 16 transition clips 000t..015t (none after 016), and 017_end: 17 + 16 + 1 =
  // 34.
  std::vector<std::string> clips = {"017_end"};
  for (int i = 0; i <= 16; ++i) {
    char name[8];
    // With i = 5 this writes "005"; eight bytes hold the three digits and the terminator.
    snprintf(name, sizeof name, "%03d", i);
    clips.push_back(name);
    if (i < 16) clips.push_back(std::string(name) + "t");
  }
  ASSERT_EQ(clips.size(), 34u);
  // A length above zero is taken as the clip being present and readable.
  for (const std::string& clip : clips) EXPECT_GT(GetZebDuration(Wide(folder), Wide(clip + ".zeb")), 0.0f) << clip;
}

// Every clip the clip list names has a length, every effect container yields its effects.
void CheckPhotoFiles(const std::string& dir, const std::string& module) {
  const std::wstring folder = Wide(dir);
  XmlDocument list(folder + L"photo-anims.xml", L"/photozebs");
  ASSERT_TRUE(list.IsValid()) << dir << "photo-anims.xml";
  // Parses effect nodes against the style's data folder; one catalogue serves every entry and the
  // global stack.
  XMLEffectSpecs catalogue(folder, false);
  int clips = 0;
  for (const wchar_t* orientation : {L"portrait", L"landscape"}) {
    XmlNode entries = list.Select(orientation);
    ASSERT_TRUE(entries.IsValid());
    ASSERT_GT(entries.GetChildCount(), 0);
    for (int i = 0; i < entries.GetChildCount(); ++i) {
      XmlNode entry = entries.GetChild(i);
      // Comments and null children are skipped, so they neither fail the checks nor count toward
      // `clips`.
      if (entry.IsNullOrComment()) continue;
      const std::wstring file = entry.Select(L"@name").GetText(L"") + L".zeb";
      EXPECT_GT(GetZebDuration(folder, file), 0.0f) << std::string(file.begin(), file.end());
      // A missing speed reads as 0.0, outside 0.5..2, so every entry must carry one.
      const float speed = entry.Select(L"@speed").GetFloat(0.0f);
      EXPECT_TRUE(speed >= 0.5f && speed <= 2.0f) << speed;
      ++clips;
      for (const wchar_t* fx : {L"underfx", L"overfx"}) {
        XmlNode container = entry.Select(fx);
        for (int k = 0; container.IsValid() && k < container.GetChildCount(); ++k) {
          if (container.GetChild(k).IsNullOrComment()) continue;
          EXPECT_TRUE(catalogue.ParseEffect(container.GetChild(k)))
              << std::string(file.begin(), file.end()) << " has an effect that does not parse";
        }
      }
    }
  }
  // Counts entries across both orientations together, not per orientation.
  EXPECT_GE(clips, 4);
  XmlNode global = list.Select(L"globalfx");
  // The global effect stack is optional; only when present must it parse as a whole.
  if (global.IsValid()) {
    EXPECT_TRUE(catalogue.ParseStack(global, nullptr));
  }

  // Only Bramel lays slide transitions, so only it must ship these four clips.
  if (module == "Y31903_Bramel") {
    for (const wchar_t* slide : {L"slide-left.zeb", L"slide-down.zeb", L"slide-up.zeb", L"slide-right.zeb"})
      EXPECT_GT(GetZebDuration(folder, slide), 0.0f);
  }
}

// The style's own files, the icon, and both text styles loading with what they name present.
TEST_P(DeliverableTest, EveryFileTheDataFolderNamesExistsAndLoads) {
  const std::string module = kStyles[GetParam()].module;
  const std::wstring folder = Wide(folder_);
  // Kovrid has no photo clip list; every other deliverable is checked as a photo style.
  if (module == "Y31902_Kovrid") {
    CheckKovridFiles(folder_);
  } else {
    CheckPhotoFiles(folder_, module);
  }
  EXPECT_TRUE(fs::is_regular_file(folder_ + module + ".bmp"));
  XMLEffectSpecs catalogue(folder, false);

  // The text styles: each parses with its root, what it names is there, and the text object
  // loads it.
  for (const char* which : {"_Title.xml", "_Credits.xml"}) {
    const std::string name = module + which;
    XmlDocument style(Wide(folder_ + name), L"/textstyle");
    ASSERT_TRUE(style.IsValid()) << name;
    XmlNode audio = style.Select(L"audioclip/@value");
    if (audio.IsValid()) {
      EXPECT_TRUE(fs::is_regular_file(folder_ + audio.GetTextA())) << name;
    }
    XmlNode background = style.Select(L"background");
    // The background is checked only when it is a clip; other types are not checked here.
    if (background.Select(L"@type").GetTextA() == "zeb") {
      EXPECT_GT(GetZebDuration(folder, background.Select(L"@value").GetText(L"")), 0.0f) << name;
    }
    XmlNode foreground = style.Select(L"foreground");
    if (foreground.Select(L"@type").GetTextA() == "fx") {
      EXPECT_TRUE(catalogue.ParseStack(foreground, nullptr)) << name;
    }
    ComPtr<IVXText> text(kStyles[GetParam()].makeText());
    TextParams preset;
    // LoadTextStyle is reached through TextBase and given only the file name, not the folder.
    EXPECT_TRUE(static_cast<TextBase*>(text.Get())->LoadTextStyle(Wide(name).c_str(), preset)) << name;
  }
}

TEST_P(DeliverableTest, ConstructsTheExampleInEveryLanguageInFullAndPreview) {
  const Deliverable& d = kStyles[GetParam()];
  for (ULONG locale : kLocales) {
    for (LONG preview : {0L, 1L}) {
      SCOPED_TRACE(std::string(d.module) + " locale " + std::to_string(locale) + (preview ? " preview" : " full"));
      // A new host for each locale and preview value keeps Outstanding counting only this run's
      // objects.
      auto host = Host::Open(kExample);
      ASSERT_TRUE(host);
      {
        ComPtr<IVXStyle> style(d.makeStyle());
        ASSERT_EQ(style->Initialize(), S_OK);
        ASSERT_EQ(style->SetLocale(locale), S_OK);
        BSTR name = nullptr;
        // Only the name is requested; the returned BSTR is the caller's to free.
        ASSERT_EQ(style->GetStyleDetails(nullptr, nullptr, &name, nullptr, nullptr, nullptr), S_OK);
        EXPECT_GT(SysStringLen(name), 0u);
        SysFreeString(name);
        // The calls keep the order Initialize, SetLocale, UpdateStyleData, ConstructVexal,
        // ProcessVexalTimeLine, each of which must return S_OK.
        ASSERT_EQ(style->UpdateStyleData(host->AppInfo()), S_OK);
        ASSERT_EQ(style->ConstructVexal(host->AppInfo(), nullptr), S_OK);
        ComPtr<IAMTimeline> timeline;
        // The preview flag goes in by pointer, so a copy is passed and the loop value stays
        // untouched.
        LONG p = preview;
        ASSERT_EQ(style->ProcessVexalTimeLine(host->AppInfo(), timeline.ReleaseAndGetAddressOf(), &p), S_OK);
        std::string xtl;
        ASSERT_EQ(WriteXtl(timeline.Get(), xtl), S_OK);
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(xtl.c_str())) << "the document is not well formed";
        EXPECT_TRUE(doc.select_node("/timeline/group"));
        // The movie shows the example's footage and the style's own clips from its data folder.
        EXPECT_TRUE(doc.select_node("//clip[contains(@src, 'clips/')]"));
        const std::string zebPath = kBin + "/" + d.module + "/";
        // The ZebPath must equal the built data folder exactly, trailing slash included.
        EXPECT_TRUE(doc.select_node(("//param[@name='ZebPath']/at[@value='" + zebPath + "']").c_str()));
      }
      // The host's object factory is the module's until it is unloaded, as the host would.
      constr::SetInterfaceFactory(nullptr);
      EXPECT_EQ(host->Outstanding(), 0) << "host objects not given back";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, DeliverableTest, ::testing::Values(0, 1, 2, 3),
                         [](const ::testing::TestParamInfo<int>& i) {
                           // Drops the seven-character prefix, "Y31902_" for example, so the
                           // instances are named Kovrid, Bramel, Zerlo and Wistor.
                           return std::string(kStyles[i.param].module).substr(7);
                         });

}  // namespace
}  // namespace style
