/*
 * Checks that LocalizedText picks its text from a table of locale id and UTF-8 rows ended by an
 * id-0 row. It takes the row for the process-wide current locale, else the 1033 row, else the
 * first row, and hands the text out as a BSTR. Lookup frees and replaces the BSTR it is given,
 * while GetText writes a new one. Both answer true only when the current locale's own row was
 * found. The fixture sets locale 1033 around each test because the locale is global.
 */
#include <gtest/gtest.h>

#include <string>

#include "framework/LocalizedText.h"
#include "platform/com/Bstr.h"

namespace {

// The {0, ""} row ends the table; the locale-0 case shows it is never taken as a match.
const LocalizedTextEntry kNames[] = {
    {1030, "Dansk"},    {1031, "Deutsch"}, {1033, "English"}, {3082, "Español"}, {1035, "Suomi"},
    {1036, "Français"}, {1040, "Italiano"}, {1041, "日本語"},   {1042, "한국어"},  {1043, "Nederlands"},
    {1044, "Norsk"},    {2070, "Português"}, {1046, "Português (Brasil)"}, {1053, "Svenska"},
    {2052, "简体中文"}, {1028, "繁體中文"},  {0, ""},
};
// Like the font-setting tables: no US English row.
const LocalizedTextEntry kFonts[] = {
    {1041, "MS Gothic,12"}, {1042, "Gulim,12"}, {2052, "SimHei,12"}, {1028, "MingLiU,12"}, {0, ""},
};
const LocalizedTextEntry kEmpty[] = {{0, ""}};
// Two 1033 rows: the fallback takes the first, so a search that kept going would give "second".
const LocalizedTextEntry kTwoEnglish[] = {{1031, "de"}, {1033, "first"}, {1033, "second"}, {0, ""}};

class LocalizedTextTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLocale(1033); }
  void TearDown() override { SetLocale(1033); }
  static void SetLocale(ULONG id) { SetCurrentLocale(&id); }
};

TEST_F(LocalizedTextTest, LooksUpTheCurrentLocaleThenUsEnglishThenTheFirstRow) {
  struct Case {
    const LocalizedTextEntry* table;
    ULONG locale;
    const wchar_t* text;
    // The expected answer: true only when a row's id equals the current locale, false for any
    // fallback or empty result.
    bool own;
  };
  const Case cases[] = {
      {kNames, 1031, L"Deutsch", true},
      {kNames, 1041, L"日本語", true},
      {kNames, 2052, L"简体中文", true},
      {kNames, 1033, L"English", true},
      {kNames, 1049, L"English", false},  // no Russian row
      {kNames, 0, L"English", false},     // the terminating row is never a match
      {kFonts, 1033, L"MS Gothic,12", false},
      {kFonts, 1042, L"Gulim,12", true},
      {kTwoEnglish, 1036, L"first", false},  // the first 1033 row
      {kEmpty, 1033, L"", false},
      {nullptr, 1033, L"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "locale " << c.locale << ", case " << (&c - cases));
    SetLocale(c.locale);
    LocalizedText text(c.table);
    Bstr out(L"previous text");  // freed by the lookup
    // Lookup works on a BSTR by reference, so the raw string is handed over and adopted back to
    // own whatever Lookup left in it.
    BSTR raw = out.Detach();
    EXPECT_EQ(text.Lookup(raw), c.own);
    Bstr result = Bstr::Adopt(raw);
    ASSERT_NE(result.Get(), nullptr);
    EXPECT_EQ(result.View(), c.text);

    BSTR copy = nullptr;
    EXPECT_EQ(text.GetText(&copy), c.own);
    Bstr owned = Bstr::Adopt(copy);
    EXPECT_EQ(owned.View(), c.text);
  }
}

TEST_F(LocalizedTextTest, GetTextOnANullPointerWritesNothing) {
  LocalizedText text(kNames);
  EXPECT_FALSE(text.GetText(nullptr));
}

TEST_F(LocalizedTextTest, AnyLocaleIsAcceptedAndSharedByEveryTable) {
  for (ULONG id : {0u, 1031u, 0xFFFFFFFFu}) {
    SetLocale(id);
    EXPECT_EQ(GetCurrentLocale(), id);
  }
  SetLocale(1031);
  LocalizedText a(kNames), b(kTwoEnglish);
  BSTR s = nullptr;
  // The same BSTR is passed to both lookups; each Lookup frees the text the previous one wrote.
  EXPECT_TRUE(b.Lookup(s));
  EXPECT_EQ(BstrView(s), L"de");
  EXPECT_TRUE(a.Lookup(s));
  EXPECT_EQ(BstrView(s), L"Deutsch");
  SysFreeString(s);
}

TEST_F(LocalizedTextTest, RebindingTheTableChangesTheText) {
  LocalizedText text;
  BSTR s = nullptr;
  EXPECT_FALSE(text.Lookup(s));
  EXPECT_EQ(SysStringLen(s), 0u);
  text.SetTable(kFonts);
  SetLocale(1028);
  EXPECT_TRUE(text.Lookup(s));
  EXPECT_EQ(BstrView(s), L"MingLiU,12");
  SysFreeString(s);
}

TEST_F(LocalizedTextTest, ARowThatIsNotUtf8GivesAnEmptyText) {
  // A lone 0xE9 byte is not valid UTF-8: the 1033 row still matches, so Lookup answers true, but
  // the text comes out empty.
  const LocalizedTextEntry broken[] = {{1033, "Caf\xE9"}, {0, ""}};
  LocalizedText text(broken);
  BSTR s = nullptr;
  EXPECT_TRUE(text.Lookup(s));
  EXPECT_EQ(SysStringLen(s), 0u);
  SysFreeString(s);
}

}  // namespace
