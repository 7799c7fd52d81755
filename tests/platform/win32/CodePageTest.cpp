/*
 * Tests the conversions between narrow code pages and wide text: the two-call sizing pattern of
 * MultiByteToWideChar and WideCharToMultiByte, the whole-string helpers MultiByteToWide and
 * WideToMultiByte, the strict, lossy and escaping UTF-8 helpers, and the C library's current code
 * page. Each table-driven test runs its cases under SCOPED_TRACE, so a failure names the code page
 * and the text. Errors are read with GetLastError right after SetLastError(0), so each expected
 * code must come from the call just made; the last test shows that this value is kept per thread.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/crt/Mbcp.h"
#include "platform/win32/Win32.h"

namespace {

// One case that must convert both ways: the narrow bytes in codePage give exactly the wide text,
// and the wide text gives back exactly these bytes.
struct RoundTrip {
  UINT codePage;
  const wchar_t* wide;
  const char* narrow;
};

// Every row is checked in both directions and through the helpers, so a row only passes if the
// conversion is exact and reversible; a wide text with a character the code page lacks does not
// belong here.
const RoundTrip kRoundTrips[] = {
    {932, L"日本語テキスト", "\x93\xFA\x96\x7B\x8C\xEA\x83\x65\x83\x4C\x83\x58\x83\x67"},
    {932, L"ABC ｶﾅ", "ABC \xB6\xC5"},  // single-byte half-width kana
    {936, L"中文字幕", "\xD6\xD0\xCE\xC4\xD7\xD6\xC4\xBB"},
    {949, L"한국어 자막", "\xC7\xD1\xB1\xB9\xBE\xEE\x20\xC0\xDA\xB8\xB7"},
    {950, L"中文字幕", "\xA4\xA4\xA4\xE5\xA6\x72\xB9\xF5"},
    {1252, L"Café €… Œ", "\x43\x61\x66\xE9\x20\x80\x85\x20\x8C"},
    {1252, L"\x81\x8D\x8F\x90\x9D", "\x81\x8D\x8F\x90\x9D"},  // the five bytes 1252 leaves undefined
    {CP_UTF8, L"Ünïcødé \U0001F3AC", "\xC3\x9Cn\xC3\xAF\x63\xC3\xB8\x64\xC3\xA9 \xF0\x9F\x8E\xAC"},
    {CP_ACP, L"ÄÖÜ 日本", "\xC3\x84\xC3\x96\xC3\x9C \xE6\x97\xA5\xE6\x9C\xAC"},
    {CP_THREAD_ACP, L"ß", "\xC3\x9F"},
};

// For each row the test sizes with a null buffer, converts into a buffer of exactly that size,
// then repeats the same steps in the other direction, and finally compares the whole-string
// helpers with the same text.
TEST(CodePage, RoundTripsThroughEveryCodePage) {
  for (const auto& c : kRoundTrips) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage << ": " << c.narrow);
    const std::string narrow = c.narrow;
    const std::wstring wide = c.wide;

    // Sizing, then converting; -1 converts and counts the terminator too.
    int need = MultiByteToWideChar(c.codePage, 0, narrow.data(), int(narrow.size()), nullptr, 0);
    // ASSERT rather than EXPECT, because need sizes the buffer below; with a wrong count the
    // checks after it would compare against a wrongly sized string.
    ASSERT_EQ(need, int(wide.size()));
    std::wstring w(need, L'\0');
    EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, narrow.data(), int(narrow.size()), w.data(), need), need);
    EXPECT_EQ(w, wide);
    // With length -1 the input is read up to its terminator and the terminator is counted, so the
    // answer is one more than the explicit-length count.
    EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, narrow.c_str(), -1, nullptr, 0), need + 1);

    need = WideCharToMultiByte(c.codePage, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    // The narrow size is in bytes, not characters, so a row whose characters take two bytes each
    // needs twice as many bytes as wide units.
    ASSERT_EQ(need, int(narrow.size()));
    std::string n(need, '\0');
    EXPECT_EQ(WideCharToMultiByte(c.codePage, 0, wide.data(), int(wide.size()), n.data(), need, nullptr, nullptr),
              need);
    EXPECT_EQ(n, narrow);

    // The whole-string helpers must agree with the two-step calls above for every row.
    EXPECT_EQ(MultiByteToWide(narrow, c.codePage), wide);
    EXPECT_EQ(WideToMultiByte(wide, c.codePage), narrow);
  }
}

// A value of 0 from _getmbcp, passed on as a code page, is CP_ACP, so conversions use the ANSI
// code page until a real code page is set.
TEST(CodePage, TheCLibraryCodePageIsTheAnsiCodePageUntilSet) {
  EXPECT_EQ(crt::_getmbcp(), 0);
  UINT cp = static_cast<UINT>(crt::_getmbcp());
  EXPECT_EQ(MultiByteToWide("\xC3\xA9", cp), L"é");
  // After _setmbcp(936), the code page that _getmbcp reports drives the conversion.
  ASSERT_EQ(crt::_setmbcp(936), 0);
  EXPECT_EQ(MultiByteToWide("\xD6\xD0", static_cast<UINT>(crt::_getmbcp())), L"中");
  // A negative code page is refused with -1 and leaves the current setting at 936.
  EXPECT_EQ(crt::_setmbcp(-5), -1);
  EXPECT_EQ(crt::_getmbcp(), 936);
  // Puts the default back so that later tests in the same process see code page 0 again.
  crt::_setmbcp(0);
}

// Each case is text that cannot be converted: without flags and with MB_ERR_INVALID_CHARS alike,
// the call returns 0 and, as checked for the flagless call, sets ERROR_NO_UNICODE_TRANSLATION, so
// bad input is never converted silently.
TEST(CodePage, MalformedTextFailsClearly) {
  struct Case {
    UINT codePage;
    std::string narrow;
  };
  const Case cases[] = {
      {CP_UTF8, "\xC3"},                 // cut-off sequence
      {CP_UTF8, "abc\xE6\x97"},          // cut off at the end
      {CP_UTF8, "\xC0\xAF"},             // overlong
      {CP_UTF8, "\xE0\x80\xAF"},         // overlong, three bytes
      {CP_UTF8, "\xED\xA0\x80"},         // a surrogate
      {CP_UTF8, "\xF4\x90\x80\x80"},     // above U+10FFFF
      {CP_UTF8, "\xFF"},                 // never a UTF-8 byte
      {CP_UTF8, "a\x80z"},               // a stray continuation byte
      {CP_ACP, "\xE9t\xE9"},             // Latin-1 text is not UTF-8
      {932, "\x82"},                     // lead byte without its trail
      {932, "ok\x81"},                   // the same at the end
      {936, "\xD6"},
      {949, "\xC7"},
      {950, "\xA4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "code page " << c.codePage << ": " << testing::PrintToString(c.narrow));
    wchar_t buffer[16] = {L'#'};
    SetLastError(0);
    // A buffer is passed, so a partial result could be written; the check is only that the call
    // reports 0 and the error.
    EXPECT_EQ(MultiByteToWideChar(c.codePage, 0, c.narrow.data(), int(c.narrow.size()), buffer, 16), 0);
    EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(MultiByteToWideChar(c.codePage, MB_ERR_INVALID_CHARS, c.narrow.data(), int(c.narrow.size()), nullptr,
                                  0),
              0);
    // The whole-string helper gives a value that tests false instead of a partial string.
    EXPECT_FALSE(MultiByteToWide(c.narrow, c.codePage));
  }
  // The throwing UTF-8 helper reports the same malformed input as std::range_error.
  EXPECT_THROW(Utf8ToWide("\xC3"), std::range_error);
}

// Text from outside (file names, host strings) converts whatever it holds: each byte that does not
// start a well-formed sequence, and each wide unit that is not Unicode, becomes U+FFFD.
TEST(CodePage, LossyConversionsReplaceWhatIsNotWellFormed) {
  struct Case {
    std::string narrow;
    std::wstring wide;
  };
  // The expected counts pair one U+FFFD with each leftover byte, not one with each broken
  // sequence: a cut-off two-byte tail gives two replacements, and three bytes that form nothing
  // give three.
  const Case cases[] = {
      {"plain", L"plain"},
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"\xC3", L"\uFFFD"},
      {"abc\xE6\x97", L"abc\uFFFD\uFFFD"},
      {"\xC0\xAF", L"\uFFFD\uFFFD"},
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"a\x80z", L"a\uFFFDz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.narrow));
    EXPECT_EQ(Utf8ToWideLossy(c.narrow), c.wide);
  }
  // A lone surrogate unit between two good characters becomes one U+FFFD, encoded in UTF-8, and
  // the characters around it are kept.
  EXPECT_EQ(WideToUtf8Lossy(std::wstring(L"a") + wchar_t(0xD800) + L"\u00E9"), "a\xEF\xBF\xBD\xC3\xA9");
  // A wide unit above U+10FFFF, which this wchar_t can hold, also becomes a single U+FFFD.
  EXPECT_EQ(WideToUtf8Lossy(std::wstring(1, wchar_t(0x110000))), "\xEF\xBF\xBD");
}

// A message quotes outside text with each control character and each byte that is no UTF-8 as
// \xHH, each byte of a sequence on its own; other text, a backslash too, stays as it is, so what
// the function made passes through it again unchanged.
TEST(CodePage, PrintableTextEscapesControlsAndWhatIsNoUtf8) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  // The first case is built with an explicit length of 5 so that the embedded NUL stays in the
  // string and must appear as \x00.
  const Case cases[] = {
      {"C0 controls", std::string("a\x01z\0.", 5), "a\\x01z\\x00."},
      {"the escape of a terminal command", "\x1B[31mRED", "\\x1B[31mRED"},
      {"line breaks and a tab", "two\nlines\r\tend", "two\\x0Alines\\x0D\\x09end"},
      {"the last C0 control and the first printable", "\x1F ", "\\x1F "},
      {"DEL", "\x7F~", "\\x7F~"},
      // U+0085 and U+009B (C2 85, C2 9B) are C1 controls; U+00A0 (C2 A0) is the first after them.
      {"C1 controls", "\xC2\x85\xC2\x9B\xC2\xA0", "\\xC2\\x85\\xC2\\x9B\xC2\xA0"},
      {"a byte that begins nothing", "caf\xFF.png", "caf\\xFF.png"},
      {"Latin-1", "caf\xE9", "caf\\xE9"},
      {"a sequence cut off", "\xE6\x97", "\\xE6\\x97"},
      {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"UTF-8 text", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xAC"},
      {"a backslash, and text that reads as an escape", "a\\b \\x41", "a\\b \\x41"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PrintableText(c.text), c.shown);
    // Running the function again over its own output must change nothing, which is why a backslash
    // is not escaped.
    EXPECT_EQ(PrintableText(c.shown), c.shown);
  }
}

// Four wide texts that are not Unicode: a lone high surrogate, a low surrogate after a letter, a
// unit above U+10FFFF and the largest unit value.
TEST(CodePage, WideTextThatIsNotUnicodeFails) {
  const std::wstring cases[] = {
      std::wstring(1, wchar_t(0xD800)),
      std::wstring(L"a") + wchar_t(0xDFFF),
      std::wstring(1, wchar_t(0x110000)),
      std::wstring(1, wchar_t(-1)),
  };
  // The same refusal is expected from UTF-8, the ANSI code page and two fixed code pages,
  // including the double-byte 932.
  for (UINT cp : {CP_UTF8, CP_ACP, 1252u, 932u}) {
    for (const auto& w : cases) {
      // The bad unit is the last in every case, so w.back() names it in the trace.
      SCOPED_TRACE(testing::Message() << "code page " << cp << ", last unit " << unsigned(w.back()));
      SetLastError(0);
      EXPECT_EQ(WideCharToMultiByte(cp, 0, w.data(), int(w.size()), nullptr, 0, nullptr, nullptr), 0);
      EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
      EXPECT_FALSE(WideToMultiByte(w, cp));
    }
  }
  // The throwing UTF-8 helper reports the unpaired surrogate as std::range_error.
  EXPECT_THROW(WideToUtf8(std::wstring(1, wchar_t(0xD800))), std::range_error);
}

// WideCharToMultiByte replaces a character the code page lacks instead of failing, by '?' when no
// default character is given or by the one given, and sets the used flag; text that needs no
// replacement clears the flag again.
TEST(CodePage, ACharacterTheCodePageLacksBecomesTheDefaultCharacter) {
  const std::wstring text = L"a日b";
  BOOL used = 0;
  char out[8] = {};
  EXPECT_EQ(WideCharToMultiByte(1252, 0, text.data(), int(text.size()), out, 8, nullptr, &used), 3);
  EXPECT_EQ(std::string(out, 3), "a?b");
  EXPECT_TRUE(used);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, text.data(), int(text.size()), out, 8, "_", &used), 3);
  EXPECT_EQ(std::string(out, 3), "a_b");
  EXPECT_EQ(WideCharToMultiByte(1252, 0, L"ab", 2, out, 8, nullptr, &used), 2);
  EXPECT_FALSE(used);
  // The whole-string helper loses nothing silently.
  EXPECT_FALSE(WideToMultiByte(text, 1252));
}

// Each call is wrapped in a lambda so the table can run them in turn; the lambdas capture the
// local buffers by reference, so the buffers must outlive the loop.
TEST(CodePage, BadArgumentsAreRefused) {
  wchar_t w[4];
  char n[4];
  BOOL used;
  struct Case {
    const char* what;
    std::function<int()> call;
    DWORD error;
  };
  const Case cases[] = {
      {"unknown code page", [&] { return MultiByteToWideChar(12345, 0, "a", 1, w, 4); }, ERROR_INVALID_PARAMETER},
      {"null text", [&] { return MultiByteToWideChar(CP_UTF8, 0, nullptr, 1, w, 4); }, ERROR_INVALID_PARAMETER},
      {"empty text", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 0, w, 4); }, ERROR_INVALID_PARAMETER},
      {"negative length", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", -2, w, 4); }, ERROR_INVALID_PARAMETER},
      {"size without buffer", [&] { return MultiByteToWideChar(CP_UTF8, 0, "a", 1, nullptr, 4); },
       ERROR_INVALID_PARAMETER},
      {"unknown flag", [&] { return MultiByteToWideChar(CP_UTF8, 0x1000, "a", 1, w, 4); }, ERROR_INVALID_FLAGS},
      {"buffer too small", [&] { return MultiByteToWideChar(CP_UTF8, 0, "abcdef", 6, w, 4); },
       ERROR_INSUFFICIENT_BUFFER},
      {"narrow buffer too small", [&] { return WideCharToMultiByte(932, 0, L"日本語", 3, n, 4, nullptr, nullptr); },
       ERROR_INSUFFICIENT_BUFFER},
      {"default character with UTF-8", [&] { return WideCharToMultiByte(CP_UTF8, 0, L"a", 1, n, 4, "?", nullptr); },
       ERROR_INVALID_PARAMETER},
      {"used flag with UTF-8", [&] { return WideCharToMultiByte(CP_UTF8, 0, L"a", 1, n, 4, nullptr, &used); },
       ERROR_INVALID_PARAMETER},
      {"unknown narrow code page", [&] { return WideCharToMultiByte(437, 0, L"a", 1, n, 4, nullptr, nullptr); },
       ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetLastError(0);
    EXPECT_EQ(c.call(), 0);
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_FALSE(MultiByteToWide("a", 12345));
  EXPECT_FALSE(IsValidCodePage(12345));
  EXPECT_TRUE(IsValidCodePage(932));
  // Unlike the raw call, which refuses a length of 0, the helper turns an empty string into an
  // empty wide string.
  EXPECT_EQ(MultiByteToWide("", 1252), L"");
}

// A value set on one thread is not seen by another: the new thread starts with ERROR_SUCCESS, and
// this thread keeps its own value.
TEST(CodePage, LastErrorIsPerThread) {
  SetLastError(ERROR_INVALID_PARAMETER);
  // Starting at 1 rather than 0 means the check fails if the thread did not store what it read.
  DWORD seen = 1;
  std::thread([&] { seen = GetLastError(); }).join();
  EXPECT_EQ(seen, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
