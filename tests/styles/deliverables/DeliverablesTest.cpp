// The photo deliverables as shipped: every file their data folders name exists and loads, and
// each style constructs the bundled example in every one of its sixteen languages, in full and
// in preview quality, giving back every host object and writing a well-formed document.
#include <gtest/gtest.h>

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
#include "platform/com/com.h"
#include "platform/des/xtl.h"
#include "platform/win32/module.h"
#include "style/StyleObject.h"
#include "styles/bramel/Bramel.h"
#include "styles/bramel/BramelText.h"
#include "styles/wistor/Wistor.h"
#include "styles/wistor/WistorText.h"
#include "styles/zerlo/Zerlo.h"
#include "styles/zerlo/ZerloText.h"
#include "support/XmlDocument.h"

namespace style {
namespace {

namespace fs = std::filesystem;

const std::string kBin = VX_BIN_DIR;
const std::string kExample = std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json";
const ULONG kLocales[16] = {1030, 1031, 1033, 3082, 1035, 1036, 1040, 1041, 1042, 1043, 1044, 2070, 1046, 1053, 2052, 1028};

struct Deliverable {
  const char* module;
  std::function<IVXStyle*()> makeStyle;
  std::function<IVXText*()> makeText;
};

template <class S, class T>
Deliverable Make(const char* module) {
  return Deliverable{module, [] { return static_cast<IVXStyle*>(new StyleObject<S>()); },
                     [] { return static_cast<IVXText*>(new T()); }};
}

const Deliverable kPhoto[] = {Make<Bramel, BramelText>("Y31903_Bramel"), Make<Zerlo, ZerloText>("Y31904_Zerlo"),
                              Make<Wistor, WistorText>("Y31905_Wistor")};

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class DeliverableTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    const Deliverable& d = kPhoto[GetParam()];
    folder_ = kBin + "/" + d.module + "/";
    SetModulePathOverride(kBin + "/" + d.module + ".so");
  }
  void TearDown() override { SetModulePathOverride(""); }
  std::string folder_;
};

// Every clip the clip list names has a length, every effect container yields its effects, and
// both text styles load with what they name present.
TEST_P(DeliverableTest, EveryFileTheDataFolderNamesExistsAndLoads) {
  const std::wstring folder = Wide(folder_);
  XmlDocument list(folder + L"photo-anims.xml", L"/photozebs");
  ASSERT_TRUE(list.IsValid()) << folder_ << "photo-anims.xml";
  XMLEffectSpecs catalogue(folder, false);
  int clips = 0;
  for (const wchar_t* orientation : {L"portrait", L"landscape"}) {
    XmlNode entries = list.Select(orientation);
    ASSERT_TRUE(entries.IsValid());
    ASSERT_GT(entries.GetChildCount(), 0);
    for (int i = 0; i < entries.GetChildCount(); ++i) {
      XmlNode entry = entries.GetChild(i);
      if (entry.IsNullOrComment()) continue;
      const std::wstring file = entry.Select(L"@name").GetText(L"") + L".zeb";
      EXPECT_GT(GetZebDuration(folder, file), 0.0f) << std::string(file.begin(), file.end());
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
  EXPECT_GE(clips, 4);
  XmlNode global = list.Select(L"globalfx");
  if (global.IsValid()) {
    EXPECT_TRUE(catalogue.ParseStack(global, nullptr));
  }

  const std::string module = kPhoto[GetParam()].module;
  if (module == "Y31903_Bramel") {
    for (const wchar_t* slide : {L"slide-left.zeb", L"slide-down.zeb", L"slide-up.zeb", L"slide-right.zeb"})
      EXPECT_GT(GetZebDuration(folder, slide), 0.0f);
  }
  EXPECT_TRUE(fs::is_regular_file(folder_ + module + ".bmp"));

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
    if (background.Select(L"@type").GetTextA() == "zeb") {
      EXPECT_GT(GetZebDuration(folder, background.Select(L"@value").GetText(L"")), 0.0f) << name;
    }
    XmlNode foreground = style.Select(L"foreground");
    if (foreground.Select(L"@type").GetTextA() == "fx") {
      EXPECT_TRUE(catalogue.ParseStack(foreground, nullptr)) << name;
    }
    ComPtr<IVXText> text(kPhoto[GetParam()].makeText());
    TextParams preset;
    EXPECT_TRUE(static_cast<TextBase*>(text.Get())->LoadTextStyle(Wide(name).c_str(), preset)) << name;
  }
}

TEST_P(DeliverableTest, ConstructsTheExampleInEveryLanguageInFullAndPreview) {
  const Deliverable& d = kPhoto[GetParam()];
  for (ULONG locale : kLocales) {
    for (LONG preview : {0L, 1L}) {
      SCOPED_TRACE(std::string(d.module) + " locale " + std::to_string(locale) + (preview ? " preview" : " full"));
      auto host = Host::Open(kExample);
      ASSERT_TRUE(host);
      {
        ComPtr<IVXStyle> style(d.makeStyle());
        ASSERT_EQ(style->Initialize(), S_OK);
        ASSERT_EQ(style->SetLocale(locale), S_OK);
        BSTR name = nullptr;
        ASSERT_EQ(style->GetStyleDetails(nullptr, nullptr, &name, nullptr, nullptr, nullptr), S_OK);
        EXPECT_GT(SysStringLen(name), 0u);
        SysFreeString(name);
        ASSERT_EQ(style->UpdateStyleData(host->AppInfo()), S_OK);
        ASSERT_EQ(style->ConstructVexal(host->AppInfo(), nullptr), S_OK);
        ComPtr<IAMTimeline> timeline;
        LONG p = preview;
        ASSERT_EQ(style->ProcessVexalTimeLine(host->AppInfo(), timeline.ReleaseAndGetAddressOf(), &p), S_OK);
        std::string xtl;
        ASSERT_EQ(WriteXtl(timeline.Get(), xtl), S_OK);
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(xtl.c_str())) << "the document is not well formed";
        EXPECT_TRUE(doc.select_node("/timeline/group"));
      }
      // The host's object factory is the module's until it is unloaded, as the host would.
      constr::SetInterfaceFactory(nullptr);
      EXPECT_EQ(host->Outstanding(), 0) << "host objects not given back";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Photo, DeliverableTest, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(kPhoto[i.param].module).substr(7);
                         });

}  // namespace
}  // namespace style
