// The text object as the host sees it before any card: identity, names, presets, the paramType
// rules of the getters, the locale, and how a card's parameters are put together.
#include <gtest/gtest.h>

#include <string>

#include "tests/text/common/TextFixture.h"

namespace text::test {
namespace {

std::wstring Take(BSTR s) {
  Bstr owned = Bstr::Adopt(s);
  return owned.Str();
}

std::wstring FontOf(IVXText* t) {
  BSTR font = nullptr;
  EXPECT_EQ(t->GetFont(&font), S_OK);
  return Take(font);
}

using TextObject = TextFixture;

TEST_F(TextObject, AnswersItsThreeInterfacesOnOneTable) {
  void* unknown = nullptr;
  void* first = nullptr;
  void* second = nullptr;
  ASSERT_EQ(text->QueryInterface(IID_IUnknown, &unknown), S_OK);
  ASSERT_EQ(text->QueryInterface(IID_IVXText, &first), S_OK);
  ASSERT_EQ(text->QueryInterface(IID_IVXText2, &second), S_OK);
  // IVXText2 extends IVXText in the same table: one pointer answers all three.
  EXPECT_EQ(first, second);
  EXPECT_EQ(unknown, first);
  static_cast<IUnknown*>(unknown)->Release();
  static_cast<IUnknown*>(first)->Release();
  static_cast<IUnknown*>(second)->Release();

  void* style = reinterpret_cast<void*>(1);
  EXPECT_EQ(text->QueryInterface(IID_IVXStyle, &style), E_NOINTERFACE);
  EXPECT_EQ(style, nullptr);
}

TEST_F(TextObject, NamesAndDataFolderComeFromTheModuleFile) {
  EXPECT_EQ(obj->ModuleName().Str(), L"Y31903_Bramel");
  EXPECT_EQ(obj->DataFolder(), Wide(dataDir));
  EXPECT_EQ(obj->GetDataPath(nullptr), Wide(dataDir));
  EXPECT_EQ(obj->GetDataPath(L"a.xml"), Wide(dataDir) + L"a.xml");

  EXPECT_EQ(text->GetInfo(nullptr, nullptr, nullptr), S_OK);
  BSTR internal = nullptr, local = nullptr, description = nullptr;
  ASSERT_EQ(text->GetInfo(&internal, &local, &description), S_OK);
  EXPECT_EQ(Take(internal), L"T31903_BramelText");  // first character replaced by T, then "Text"
  ASSERT_NE(local, nullptr);
  ASSERT_NE(description, nullptr);
  EXPECT_EQ(Take(local), L"");
  EXPECT_EQ(Take(description), L"");
}

// The table the host relies on, from a new object each row.
TEST_F(TextObject, ParamTypeDurationsAndFonts) {
  struct Row {
    const char* what;
    ULONG paramType;  // 0: leave the constructor's value
    ULONG locale;
    HRESULT setResult;
    ULONG typeAfter;
    float duration;
    const wchar_t* font;
  };
  const Row rows[] = {
      // 4.5 - 1.0 from the default preset.
      {"new object", 0, 1033, S_OK, 0x1, 3.5f, L"-16,0,0,0,400,0,0,0,0,3,2,1,34,Arial"},
      // 7.0 - 1.0 from the credits preset.
      {"credits preset", 0x20000, 1033, S_OK, 0x20000, 6.0f, L"-16,0,0,0,400,0,0,0,0,3,2,1,34,Arial"},
      {"title preset", 0x10000, 1033, S_OK, 0x10000, 3.5f, L"-29,0,0,0,400,0,0,0,0,3,2,1,34,Arial"},
      // Both presets: the title's is read first (4.5 - 1.0, not the credits' 6.0).
      {"title and credits presets", 0x30000, 1033, S_OK, 0x30000, 3.5f, L"-29,0,0,0,400,0,0,0,0,3,2,1,34,Arial"},
      {"automatic resizing refused", 0x200000, 1033, E_INVALIDARG, 0x1, 3.5f, L"-16,0,0,0,400,0,0,0,0,3,2,1,34,Arial"},
      {"a refused bit among good ones", 0x10001 | 0x2, 1033, E_INVALIDARG, 0x1, 3.5f,
       L"-16,0,0,0,400,0,0,0,0,3,2,1,34,Arial"},
      {"every defined bit", 0x137111, 1033, S_OK, 0x137111, 3.5f, L"-29,0,0,0,400,0,0,0,0,3,2,1,34,Arial"},
      {"Korean credits", 0x0, 1042, S_OK, 0x1, 3.5f, L"-13,0,0,0,800,0,0,0,129,0,0,0,0,Batang"},
      {"Korean title", 0x10000, 1042, S_OK, 0x10000, 3.5f, L"-18,0,0,0,400,0,0,0,129,0,0,0,0,Batang"},
      {"German credits: no row of its own", 0x0, 1031, S_OK, 0x1, 3.5f, L"-16,0,0,0,400,0,0,0,0,3,2,1,34,Arial"},
      {"Japanese credits", 0x20000, 1041, S_OK, 0x20000, 6.0f, L"-14,0,0,0,400,0,0,0,128,0,0,0,0,ＭＳ Ｐ明朝"},
      {"Chinese title", 0x10000, 2052, S_OK, 0x10000, 3.5f, L"-14,0,0,0,400,0,0,0,134,0,0,0,0,宋体"},
      {"traditional Chinese credits", 0x0, 1028, S_OK, 0x1, 3.5f, L"-14,0,0,0,400,0,0,0,136,0,0,0,0,MingliU"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    MakeText();
    ASSERT_EQ(text->SetLocale(r.locale), S_OK);
    if (r.paramType != 0) {
      EXPECT_EQ(text->SetParamType(r.paramType), r.setResult);
    }
    ULONG type = 0;
    ASSERT_EQ(text->GetParamType(&type), S_OK);
    EXPECT_EQ(type, r.typeAfter);
    float duration = 0.0f;
    ASSERT_EQ(text->GetDuration(&duration), S_OK);
    EXPECT_FLOAT_EQ(duration, r.duration);
    EXPECT_EQ(FontOf(text.Get()), r.font);
  }
}

TEST_F(TextObject, HostFontWinsOverTheLocaleTable) {
  ASSERT_EQ(text->SetLocale(1042), S_OK);
  Bstr mine(L"-40,0,0,0,700,0,0,0,0,3,2,1,34,Serif");
  ASSERT_EQ(text->SetFont(mine.Get()), S_OK);
  ASSERT_EQ(text->SetParamType(0x10), S_OK);
  EXPECT_EQ(FontOf(text.Get()), L"-40,0,0,0,700,0,0,0,0,3,2,1,34,Serif");
}

TEST_F(TextObject, LocaleComesFromTheMultibyteCodePage) {
  struct Row {
    int codePage;
    ULONG locale;
  };
  for (const Row& r : {Row{936, 2052}, Row{932, 1041}, Row{949, 1042}, Row{950, 1028}, Row{1252, 1033}, Row{0, 1033}}) {
    SCOPED_TRACE(r.codePage);
    ULONG other = 1031;
    SetCurrentLocale(&other);  // as a style object might have set it earlier
    crt::_setmbcp(r.codePage);
    MakeText();
    crt::_setmbcp(0);
    ULONG locale = 0;
    ASSERT_EQ(text->GetLocale(&locale), S_OK);
    EXPECT_EQ(locale, r.locale);
    EXPECT_EQ(GetCurrentLocale(), r.locale);  // process-wide, replacing the earlier one
  }
}

TEST_F(TextObject, LocaleMethods) {
  EXPECT_EQ(text->SetLocale(0), S_OK);  // any value is stored
  ULONG locale = 99;
  ASSERT_EQ(text->GetLocale(&locale), S_OK);
  EXPECT_EQ(locale, 0u);
  EXPECT_EQ(GetCurrentLocale(), 0u);
  EXPECT_EQ(text->GetLocale(nullptr), E_POINTER);
  ULONG locales[4];
  UINT count = 0;
  EXPECT_EQ(text->GetLocaleList(locales, &count), E_NOTIMPL);
}

TEST_F(TextObject, NullOutputsAreRefused) {
  EXPECT_EQ(text->GetString(nullptr), E_POINTER);
  EXPECT_EQ(text->GetFont(nullptr), E_POINTER);
  EXPECT_EQ(text->GetColor(nullptr), E_POINTER);
  EXPECT_EQ(text->GetBkColor(nullptr), E_POINTER);
  EXPECT_EQ(text->GetParamType(nullptr), E_POINTER);
  EXPECT_EQ(text->GetDuration(nullptr), E_POINTER);
  EXPECT_EQ(obj->GetEffectiveTextParams(nullptr), E_POINTER);
  EXPECT_EQ(text->ConstructText(), S_OK);
}

// The getters other than GetFont read the block paramType names, as it stands.
TEST_F(TextObject, GettersReadTheHostBlockOnlyWithItsBit) {
  Bstr hello(L"Hello");
  ASSERT_EQ(text->SetString(hello.Get()), S_OK);
  ASSERT_EQ(text->SetColor(0x123456), S_OK);
  ASSERT_EQ(text->SetBkColor(0x80654321), S_OK);

  struct Row {
    ULONG type;
    const wchar_t* text;
    ULONG color;
    ULONG bkColor;
  };
  const Row rows[] = {
      {0x1, L"Hello", 0xFFFFFF, 0xFF000000},
      // No preset ever holds a text: "" without the host's text.
      {0x10000, L"", 0xFFFFFF, 0xFF000000},
      {0x20000, L"", 0xFFFFFF, 0xFF000000},
      {0x0, L"", 0xFFFFFF, 0xFF000000},
      {0x100, L"", 0x123456, 0xFF000000},
      {0x1000, L"", 0xFFFFFF, 0x80654321},
      {0x1101 | 0x10000, L"Hello", 0x123456, 0x80654321},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    ASSERT_EQ(text->SetParamType(r.type), S_OK);
    BSTR s = nullptr;
    ASSERT_EQ(text->GetString(&s), S_OK);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Take(s), r.text);
    ULONG color = 0, bk = 0;
    ASSERT_EQ(text->GetColor(&color), S_OK);
    ASSERT_EQ(text->GetBkColor(&bk), S_OK);
    EXPECT_EQ(color, r.color);
    EXPECT_EQ(bk, r.bkColor);
  }

  // A null string is stored as null and reads as empty.
  ASSERT_EQ(text->SetParamType(0x1), S_OK);
  ASSERT_EQ(text->SetString(nullptr), S_OK);
  BSTR s = nullptr;
  ASSERT_EQ(text->GetString(&s), S_OK);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Take(s), L"");
}

TEST_F(TextObject, HostDurationsAndNegativeTimes) {
  _VX_TEXT_DURATION d{};
  d.ctIntroDuration = 5.0f;
  d.ctIntroDissolveDuration = 0.75f;
  ASSERT_EQ(text->SetTextDurations(d), S_OK);
  float duration = 0.0f;
  ASSERT_EQ(text->GetDuration(&duration), S_OK);
  EXPECT_FLOAT_EQ(duration, 3.5f);  // the host's times are read only with their bit
  ASSERT_EQ(text->SetParamType(0x100000), S_OK);
  ASSERT_EQ(text->GetDuration(&duration), S_OK);
  EXPECT_FLOAT_EQ(duration, 4.25f);  // 5.0 - 0.75

  d.ctIntroDuration = -1.0f;
  ASSERT_EQ(text->SetTextDurations(d), S_OK);
  duration = 123.0f;
  EXPECT_EQ(text->GetDuration(&duration), E_FAIL);
  EXPECT_FLOAT_EQ(duration, 123.0f);
  d.ctIntroDuration = 5.0f;
  d.ctIntroDissolveDuration = -0.5f;
  ASSERT_EQ(text->SetTextDurations(d), S_OK);
  EXPECT_EQ(text->GetDuration(&duration), E_FAIL);
  // Zero is not negative: 0 - 0 = 0.
  d.ctIntroDuration = 0.0f;
  d.ctIntroDissolveDuration = 0.0f;
  ASSERT_EQ(text->SetTextDurations(d), S_OK);
  ASSERT_EQ(text->GetDuration(&duration), S_OK);
  EXPECT_FLOAT_EQ(duration, 0.0f);
}

TEST_F(TextObject, SetTimelineFormatBeforeTheFirstCardStoresAndAnswersEPointer) {
  VX_VIDEO_FORMAT video{};
  video.frameRate = 25.0f;
  video.width = 720;
  video.height = 576;
  VX_AUDIO_FORMAT audio{44100, 2, 16};
  EXPECT_EQ(text->SetTimelineFormat(video, audio), E_POINTER);
  EXPECT_EQ(obj->Timeline(), nullptr);
}

// Preset, then the text-style file, then the host's values.
TEST_F(TextObject, EffectiveParamsLayerPresetFileAndHost) {
  WriteTitleStyle(R"(<?xml version="1.0"?>
<textstyle>
  <durations total="5"/>
  <background type="image" value="sky.png" color="#102030"/>
  <text><color red="10" green="20" blue="30"/><font value="-20,0,0,0,400,0,0,0,0,3,2,1,34,Serif"/></text>
</textstyle>)");
  Bstr hello(L"Hello"), picture(L"/pictures/mine.png"), video(L"/videos/mine.avi");
  text->SetString(hello.Get());
  text->SetColor(0x00ABCDEF);
  text->SetBkColor(0x11223344);
  text->SetImage(picture.Get());
  text->SetVideo(video.Get());

  struct Row {
    ULONG type;
    const wchar_t* text;
    ULONG color;
    int backgroundType;
    ULONG backgroundColor;
    const wchar_t* image;
  };
  const Row rows[] = {
      // The file's values; the title text of the current locale.
      {0x10000, L"My Movie", 0x0A141E, kTextBackgroundImage, 0xFF102030, L"sky.png"},
      {0x10000 | 0x1 | 0x100, L"Hello", 0xABCDEF, kTextBackgroundImage, 0xFF102030, L"sky.png"},
      // The background bits are exclusive in the order colour, picture, video.
      {0x10000 | 0x1000 | 0x2000 | 0x4000, L"My Movie", 0x0A141E, kTextBackgroundColor, 0x11223344, L"sky.png"},
      {0x10000 | 0x2000 | 0x4000, L"My Movie", 0x0A141E, kTextBackgroundImage, 0xFF102030, L"/pictures/mine.png"},
      {0x10000 | 0x4000, L"My Movie", 0x0A141E, kTextBackgroundVideo, 0xFF102030, L"sky.png"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.type);
    ASSERT_EQ(text->SetParamType(r.type), S_OK);
    TextParams p;
    ASSERT_EQ(obj->GetEffectiveTextParams(&p), S_OK);
    EXPECT_EQ(p.text.Str(), r.text);
    EXPECT_EQ(p.textColor, r.color);
    EXPECT_EQ(p.backgroundType, r.backgroundType);
    EXPECT_EQ(p.backgroundColor, r.backgroundColor);
    EXPECT_EQ(p.backgroundImage.Str(), r.image);
    EXPECT_EQ(p.font.Str(), L"-20,0,0,0,400,0,0,0,0,3,2,1,34,Serif");
    EXPECT_FLOAT_EQ(p.durations.ctIntroDuration, 5.0f);
    if ((r.type & 0x7000) == 0x4000) {  // the video bit wins only alone
      EXPECT_EQ(p.backgroundVideo.Str(), L"/videos/mine.avi");
    }
  }

  // Credits: the credits file (there is none) and the credit line of the current locale,
  // whether or not the credits bit is set.
  for (ULONG type : {0x0ul, 0x20000ul}) {
    ASSERT_EQ(text->SetParamType(type), S_OK);
    ULONG german = 1031;
    SetCurrentLocale(&german);
    TextParams p;
    ASSERT_EQ(obj->GetEffectiveTextParams(&p), S_OK);
    EXPECT_EQ(p.text.Str(), L"Erstellt mit vexal\nwww.vexal.example");
    EXPECT_EQ(p.backgroundType, kTextBackgroundColor);
    EXPECT_FLOAT_EQ(p.durations.ctIntroDuration, 7.0f);
  }
}

// The getters read the presets as they stand: the constructor's values until a file is loaded
// onto the preset (by GetFont or a card).
TEST_F(TextObject, GettersSeeAFileOnlyAfterItWasLoaded) {
  WriteTitleStyle(R"(<?xml version="1.0"?>
<textstyle><durations total="6" dissolve="0.5"/><text><color red="0" green="0" blue="255"/></text></textstyle>)");
  ASSERT_EQ(text->SetParamType(0x10000), S_OK);
  ULONG color = 0;
  float duration = 0.0f;
  ASSERT_EQ(text->GetColor(&color), S_OK);
  ASSERT_EQ(text->GetDuration(&duration), S_OK);
  EXPECT_EQ(color, 0xFFFFFFu);
  EXPECT_FLOAT_EQ(duration, 3.5f);

  FontOf(text.Get());  // loads the title file onto the title preset
  ASSERT_EQ(text->GetColor(&color), S_OK);
  ASSERT_EQ(text->GetDuration(&duration), S_OK);
  EXPECT_EQ(color, 0x0000FFu);
  EXPECT_FLOAT_EQ(duration, 5.5f);  // 6 - 0.5
}

TEST_F(TextObject, FileExistsTestsTheNamedPath) {
  WriteData("here.txt", "x");
  EXPECT_TRUE(FileExists((Wide(dataDir) + L"here.txt").c_str()));
  EXPECT_TRUE(FileExists(Wide(dataDir).c_str()));
  EXPECT_FALSE(FileExists((Wide(dataDir) + L"gone.txt").c_str()));
  EXPECT_FALSE(FileExists(L""));
  EXPECT_FALSE(FileExists(nullptr));
}

}  // namespace
}  // namespace text::test
