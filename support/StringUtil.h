// Text helpers shared by several subsystems: wide text <-> the multibyte code page, comma fields,
// replacing substrings, font settings and escaping a title text for the text effect.
#pragma once

#include <string>

#include "support/LogFontA.h"

class StringUtil {
 public:
  // codePage: the C library's multibyte code page at construction (0: the ANSI code page, which
  // is UTF-8 on this system).
  StringUtil();
  virtual ~StringUtil();

  // From codePage, precomposed; ends at the first zero character. Text that is not valid in the
  // code page gives an empty result.
  std::wstring ToWide(const std::string& text) const;
  // To codePage, the default character ('?') for what it cannot represent; ends at the first zero
  // byte.
  std::string ToNarrow(const std::wstring& text) const;

  int CodePage() const { return codePage_; }

 private:
  int codePage_;
};

// Field n (from 0) of text split at the single-character separator. n <= 0 gives the first field,
// an n past the last field gives the last one; an empty text or an empty field gives "".
std::wstring GetField(std::wstring text, int n, std::wstring separator);
std::wstring GetCommaField(std::wstring text, int n);

// Replaces every occurrence of from (not empty) by to, left to right; inserted text is never
// searched again.
void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to);

// Fills out from a font setting of 14 comma fields (height, width, escapement, orientation,
// weight, italic, underline, strikeout, character set, output precision, clip precision, quality,
// pitch and family, face name). Missing fields repeat the last one ("-16" alone gives -16 in
// every number and the face name "-16"); the face name is cut to 31 bytes.
void ParseFontSetting(LOGFONTA& out, const std::wstring& setting);

// Escapes a title text in place for the text effect's text property (16 ordered replacements)
// and wraps it in braces.
void EscapeText(std::wstring& text);
