/*
 * Table tests for the text helpers: splitting fields with GetCommaField and GetField, ReplaceAll,
 * filling a LOGFONTA from a comma list with ParseFontSetting, EscapeText, and StringUtil's
 * conversions between narrow text in the process code page and wide text. The code-page tests
 * choose the page with crt::_setmbcp. Their fixture sets the page back to 0 after each test. The
 * cases show that page 0 reads narrow text as UTF-8.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/crt/Mbcp.h"
#include "support/StringUtil.h"

namespace {

// Fields are counted from 0. An index past the end gives the last field (7 on "a,b,c" gives "c"),
// a negative index gives the first, empty fields count as fields, and spaces are kept.
TEST(GetCommaField, SplitsLikeTheFontAndListSettings) {
  const struct {
    const wchar_t* text;
    int n;
    const wchar_t* field;
  } cases[] = {
      {L"a,b,c", 0, L"a"},  {L"a,b,c", 1, L"b"},  {L"a,b,c", 2, L"c"},  {L"a,b,c", 7, L"c"},
      {L"a,b,c", -1, L"a"}, {L"a,,b", 0, L"a"},   {L"a,,b", 1, L""},    {L"a,,b", 2, L"b"},
      {L"a,", 0, L"a"},     {L"a,", 1, L""},      {L"a,", 5, L""},      {L"", 0, L""},
      {L"", 3, L""},        {L",a", 0, L""},      {L",a", 1, L"a"},     {L"only", 4, L"only"},
      {L" x , y ", 1, L" y "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "text \"" << testing::PrintToString(std::wstring(c.text)) << "\" n " << c.n);
    EXPECT_EQ(GetCommaField(c.text, c.n), c.field);
  }
  EXPECT_EQ(GetField(L"a;b;c", 1, L";"), L"b");
  // When the separator does not occur, the whole text is field 0, and any field asked for falls
  // back to that single last field.
  EXPECT_EQ(GetField(L"a;b;c", 1, L","), L"a;b;c");
}

TEST(ReplaceAll, ReplacesEveryOccurrenceOnce) {
  const struct {
    const wchar_t* text;
    const wchar_t* from;
    const wchar_t* to;
    const wchar_t* result;
  } cases[] = {
      {L"clip_30.avi", L"_30", L"_25", L"clip_25.avi"},
      {L"clip.avi", L"_30", L"_25", L"clip.avi"},
      {L"_30_30x_30", L"_30", L"_25", L"_25_25x_25"},
      {L"aaa", L"a", L"aa", L"aaaaaa"},  // inserted text is not searched again
      {L"abcabc", L"abc", L"", L""},
      {L"", L"a", L"b", L""},
      {L"text", L"", L"x", L"text"},  // an empty pattern changes nothing
  };
  for (const auto& c : cases) {
    std::wstring text = c.text;
    // The text is changed in place.
    ReplaceAll(text, c.from, c.to);
    EXPECT_EQ(text, c.result) << testing::PrintToString(std::wstring(c.text));
  }
}

// One expected value for each LOGFONTA member, plus the expected face name.
struct FontCase {
  const wchar_t* setting;
  LONG height, width, escapement, orientation, weight;
  int italic, underline, strikeOut, charSet, outPrecision, clipPrecision, quality, pitchAndFamily;
  const char* face;
};

TEST(ParseFontSetting, FillsEveryField) {
  // Fields that do not parse give 0 ("x7"), a sign and leading blanks are accepted, and numbers
  // past the LONG range are held at its limits. Byte-sized members keep only the low byte: -16
  // reads as 240 and 300 as 44. The face name ends at the next comma and is cut to 31 bytes; each
  // Å takes two bytes in UTF-8, so 15 of the 16 fit.
  const FontCase cases[] = {
      {L"-16,0,0,0,400,0,0,0,0,3,2,1,34,Arial", -16, 0, 0, 0, 400, 0, 0, 0, 0, 3, 2, 1, 34, "Arial"},
      {L"-18,0,0,0,400,0,0,0,129,0,0,0,0,Batang", -18, 0, 0, 0, 400, 0, 0, 0, 129, 0, 0, 0, 0, "Batang"},
      // Missing fields repeat the last one.
      {L"-16", -16, -16, -16, -16, -16, 240, 240, 240, 240, 240, 240, 240, 240, "-16"},
      {L"-20,5", -20, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, "5"},
      {L" -12,x7,+3,0,700,1,1,1,300,0,0,0,0,Lucida Console", -12, 0, 3, 0, 700, 1, 1, 1, 44, 0, 0, 0, 0,
       "Lucida Console"},
      {L"1,2,3,4,5,6,7,8,9,10,11,12,13,Face,With,Commas", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, "Face"},
      {L"1,2,3,4,5,6,7,8,9,10,11,12,13,ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
       13, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"},
      // A face name cut at 31 bytes does not end inside a character.
      {L"1,2,3,4,5,6,7,8,9,10,11,12,13,ÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅ", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
       "ÅÅÅÅÅÅÅÅÅÅÅÅÅÅÅ"},
      {L"99999999999,-99999999999,0,0,0,0,0,0,0,0,0,0,0,X", 2147483647, -2147483647 - 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
       0, "X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.setting)));
    LOGFONTA lf;
    // The 0x55 filler makes any member that ParseFontSetting skips show up as a wrong value
    // instead of a lucky zero.
    std::memset(&lf, 0x55, sizeof lf);
    ParseFontSetting(lf, c.setting);
    EXPECT_EQ(lf.lfHeight, c.height);
    EXPECT_EQ(lf.lfWidth, c.width);
    EXPECT_EQ(lf.lfEscapement, c.escapement);
    EXPECT_EQ(lf.lfOrientation, c.orientation);
    EXPECT_EQ(lf.lfWeight, c.weight);
    EXPECT_EQ(lf.lfItalic, c.italic);
    EXPECT_EQ(lf.lfUnderline, c.underline);
    EXPECT_EQ(lf.lfStrikeOut, c.strikeOut);
    EXPECT_EQ(lf.lfCharSet, c.charSet);
    EXPECT_EQ(lf.lfOutPrecision, c.outPrecision);
    EXPECT_EQ(lf.lfClipPrecision, c.clipPrecision);
    EXPECT_EQ(lf.lfQuality, c.quality);
    EXPECT_EQ(lf.lfPitchAndFamily, c.pitchAndFamily);
    EXPECT_STREQ(lf.lfFaceName, c.face);
  }
}

// The result is always wrapped in braces. The & is escaped without re-reading what follows it, so
// "&backslash;" only gains "amp;". A double quote becomes a backslash followed by &quot;.
TEST(EscapeText, EscapesEverySpecialCharacterInOrder) {
  const struct {
    std::wstring text;
    const wchar_t* escaped;
  } cases[] = {
      {L"", L"{}"},
      {L"plain text", L"{plain text}"},
      {L"&", L"{&amp;}"},
      {L"\\", L"{\\\\}"},
      {L"\a", L"{\\a}"},
      {L"\b", L"{\\b}"},
      {L"\f", L"{\\f}"},
      {L"\n", L"{\\n}"},
      {L"\r", L"{\\r}"},
      {L"\t", L"{\\t}"},
      {L"\v", L"{\\v}"},
      {L"?", L"{\\?}"},
      {L"'", L"{\\'}"},
      {L"Tom's", L"{Tom\\'s}"},
      {L"\"", L"{\\&quot;}"},
      {L"<", L"{&lt;}"},
      {L">", L"{&gt;}"},
      {L"&backslash;", L"{&amp;backslash;}"},
      {L"a\\n", L"{a\\\\n}"},
      {L"<b>\"Hi\" & bye?\r\n", L"{&lt;b&gt;\\&quot;Hi\\&quot; &amp; bye\\?\\r\\n}"},
  };
  for (const auto& c : cases) {
    std::wstring text = c.text;
    EscapeText(text);
    EXPECT_EQ(text, c.escaped) << testing::PrintToString(c.text);
  }
}

// Resets the code page after each test, so a failed case does not leave 932 or 1252 set for later
// tests.
class StringUtilPages : public testing::Test {
 protected:
  void TearDown() override { crt::_setmbcp(0); }
};

TEST_F(StringUtilPages, RoundTripsInTheProcessCodePage) {
  const struct {
    int page;
    std::string narrow;
    std::wstring wide;
  } cases[] = {
      {0, "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC", L"Grüße 日本"},
      {932, "\x93\xfa\x96\x7b\x8c\xea ABC \xb1\xb2", L"日本語 ABC ｱｲ"},
      {1252, "caf\xE9 \x80 \x93quote\x94", L"café € “quote”"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    crt::_setmbcp(c.page);
    // A fresh StringUtil is made for each page, and CodePage() must report the page that was just
    // set.
    const StringUtil util;
    EXPECT_EQ(util.CodePage(), c.page);
    EXPECT_EQ(util.ToWide(c.narrow), c.wide);
    EXPECT_EQ(util.ToNarrow(c.wide), c.narrow);
    // Narrow to wide and back must give back the same bytes in each page.
    EXPECT_EQ(util.ToNarrow(util.ToWide(c.narrow)), c.narrow);
  }
}

TEST_F(StringUtilPages, EdgesOfConversion) {
  crt::_setmbcp(1252);
  const StringUtil western;
  EXPECT_EQ(western.ToNarrow(L"日x"), "?x");  // what the page lacks takes the default character
  // An embedded NUL ends the conversion in either direction, however long the string says it is.
  EXPECT_EQ(western.ToWide(std::string("ab\0cd", 5)), L"ab");
  EXPECT_EQ(western.ToNarrow(std::wstring(L"ab\0cd", 5)), "ab");
  EXPECT_EQ(western.ToWide(""), L"");
  crt::_setmbcp(0);
  const StringUtil utf8;
  EXPECT_EQ(utf8.ToWide("bad \xC3("), L"");  // not text of the code page
  // A lone surrogate has no narrow form and becomes the default character.
  EXPECT_EQ(utf8.ToNarrow(std::wstring(L"a") + static_cast<wchar_t>(0xD800)), "a?");
}

}  // namespace
