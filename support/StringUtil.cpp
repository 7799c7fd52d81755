/*
 * Converts text between wide strings and the code page that _getmbcp reports at construction, and
 * splits, replaces and escapes wide text. ParseFontSetting uses these pieces together. It reads
 * fourteen comma fields of a font setting with GetCommaField, turns the first thirteen into
 * LOGFONTA numbers, and narrows the face name through StringUtil.
 */
#include "support/StringUtil.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/crt/Mbcp.h"
#include "platform/win32/CodePage.h"

namespace {

UINT ConversionPage(int codePage) { return codePage == 0 ? CP_ACP : static_cast<UINT>(codePage); }

// These are the pages for which the face-name cut backs up over UTF-8 continuation bytes.
bool IsUtf8Page(UINT page) { return page == CP_ACP || page == CP_OEMCP || page == CP_THREAD_ACP || page == CP_UTF8; }

bool IsScalarValue(wchar_t c) {
  const auto v = static_cast<std::uint32_t>(c);
  return v <= 0x10FFFF && (v < 0xD800 || v > 0xDFFF);
}

// _wtol with a 32-bit long: leading blanks and a sign, decimal digits up to the first other
// character, 0 without digits; out-of-range values saturate.
LONG WideToLong(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // The cap keeps the long long from overflowing on long runs of digits. "99999999999" caps at
    // 2^32 and then clamps to INT_MAX; its negative clamps to INT_MIN.
    if (value > 1LL << 32) value = 1LL << 32;  // far enough past the range to saturate below
  }
  if (negative) value = -value;
  return static_cast<LONG>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

}  // namespace

// The code page is read only once, so a later change to the process's multibyte page does not
// reach this object.
StringUtil::StringUtil() : codePage_(crt::_getmbcp()) {}

StringUtil::~StringUtil() = default;

std::wstring StringUtil::ToWide(const std::string& text) const {
  // Only the text up to the first NUL is converted. Empty text, text over INT_MAX bytes and a
  // failed conversion all give an empty result.
  const std::size_t end = std::min(text.find('\0'), text.size());
  if (end == 0 || end > static_cast<std::size_t>(INT_MAX)) return {};
  const UINT page = ConversionPage(codePage_);
  const int length = static_cast<int>(end);
  // The first call only measures the result; the second call fills a buffer of exactly that size.
  const int needed = MultiByteToWideChar(page, 0, text.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  const int written = MultiByteToWideChar(page, 0, text.data(), length, out.data(), needed);
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

std::string StringUtil::ToNarrow(const std::wstring& text) const {
  std::wstring source = text.substr(0, std::min(text.find(L'\0'), text.size()));
  // Text longer than INT_MAX / 4 characters gives an empty result, the same as empty text does.
  if (source.empty() || source.size() > static_cast<std::size_t>(INT_MAX / 4)) return {};
  // A wide character that is no Unicode scalar value cannot be represented in any code page:
  // it takes the default character, like any other character the code page lacks.
  std::replace_if(source.begin(), source.end(), [](wchar_t c) { return !IsScalarValue(c); }, L'?');
  const UINT page = ConversionPage(codePage_);
  const int length = static_cast<int>(source.size());
  const int needed = WideCharToMultiByte(page, 0, source.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<std::size_t>(needed), '\0');
  const int written = WideCharToMultiByte(page, 0, source.data(), length, out.data(), needed, nullptr, nullptr);
  out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return out;
}

// Returns field n, counted from 0. For "a,b,c" with n 1, the second separator stops the search at
// 3. The text is cut to "a,b" and its first two characters are dropped, which gives "b". An n past
// the last field gives the last field, "c" for n 5, and the field after a trailing separator is
// empty.
std::wstring GetField(std::wstring text, int n, std::wstring separator) {
  if (text.empty()) return {};
  std::size_t b = 0;
  int i = 0;
  bool atSeparator = false;
  std::size_t found = std::wstring::npos;
  while (true) {
    found = text.find(separator, b);
    if (found == std::wstring::npos) break;
    if (i >= n) {
      atSeparator = true;
      break;
    }
    ++i;
    b = found + 1;  // separators are single characters
    if (b >= text.size()) break;
  }
  if (atSeparator) text.erase(found);
  text.erase(0, std::min(b, text.size()));
  return text;
}

std::wstring GetCommaField(std::wstring text, int n) { return GetField(std::move(text), n, L","); }

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  if (from.empty()) return;
  std::size_t pos = text.find(from);
  while (pos != std::wstring::npos) {
    text.replace(pos, from.size(), to);
    // Scanning resumes after the inserted text, so text that contains from is not replaced again.
    // Replacing "a" with "aa" in "a" gives "aa", once.
    pos += to.size();
    if (pos >= text.size()) break;
    pos = text.find(from, pos);
  }
}

void ParseFontSetting(LOGFONTA& out, const std::wstring& setting) {
  LONG v[13];
  for (int k = 0; k < 13; ++k) v[k] = WideToLong(GetCommaField(setting, k));
  out.lfHeight = v[0];
  out.lfWidth = v[1];
  out.lfEscapement = v[2];
  out.lfOrientation = v[3];
  out.lfWeight = v[4];
  out.lfItalic = static_cast<BYTE>(v[5]);
  out.lfUnderline = static_cast<BYTE>(v[6]);
  out.lfStrikeOut = static_cast<BYTE>(v[7]);
  out.lfCharSet = static_cast<BYTE>(v[8]);
  out.lfOutPrecision = static_cast<BYTE>(v[9]);
  out.lfClipPrecision = static_cast<BYTE>(v[10]);
  out.lfQuality = static_cast<BYTE>(v[11]);
  out.lfPitchAndFamily = static_cast<BYTE>(v[12]);

  const StringUtil convert;
  const std::string face = convert.ToNarrow(GetCommaField(setting, 13));
  // At most 31 bytes are copied, so the zeroing below always leaves the name terminated.
  std::size_t length = std::min<std::size_t>(face.size(), LF_FACESIZE - 1);
  // In UTF-8 the cut backs up to the start of a character, so the name stays readable text.
  if (IsUtf8Page(ConversionPage(convert.CodePage())) && length < face.size()) {
    while (length > 0 && (static_cast<unsigned char>(face[length]) & 0xC0) == 0x80) --length;
  }
  std::memset(out.lfFaceName, 0, sizeof out.lfFaceName);
  std::memcpy(out.lfFaceName, face.data(), length);
}

// Escapes the text step by step and wraps it in braces. "&" goes first, so the "&" that later
// steps insert is left alone. "\" first becomes "&backslash;" and turns into "\\" only after the
// steps that insert "\", so those inserted backslashes are not doubled. A quote passes two steps:
// a"b becomes a\&quot;b.
void EscapeText(std::wstring& text) {
  static const struct {
    const wchar_t* from;
    const wchar_t* to;
  } kSteps[] = {
      {L"&", L"&amp;"},           {L"\\", L"&backslash;"}, {L"\a", L"\\a"},  {L"\b", L"\\b"},
      {L"\f", L"\\f"},            {L"\n", L"\\n"},         {L"\r", L"\\r"},  {L"\t", L"\\t"},
      {L"\v", L"\\v"},            {L"?", L"\\?"},          {L"'", L"\\'"},   {L"\"", L"\\\""},
      {L"&backslash;", L"\\\\"},  {L"<", L"&lt;"},         {L">", L"&gt;"},  {L"\"", L"&quot;"},
  };
  for (const auto& step : kSteps) ReplaceAll(text, step.from, step.to);
  text = L"{" + text + L"}";
}
