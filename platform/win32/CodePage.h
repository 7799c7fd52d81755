// Conversion between wide text (wchar_t, UTF-32 here) and narrow text in a code page.
//
// The "ANSI" code page (CP_ACP), the thread's and the OEM code page, and the C library's multibyte
// code page (crt::_getmbcp, 0 unless set) are all UTF-8 on this system. The East Asian double-byte
// code pages 932, 936, 949, 950 and the Western code page 1252 convert through iconv.
//
// Malformed input (a broken UTF-8 sequence, a byte sequence the code page does not define, a
// wide character that is no Unicode scalar value) is a failure: the functions answer 0 with the
// last error ERROR_NO_UNICODE_TRANSLATION and never write a partial result as if it were whole.
// A wide character that the target code page cannot represent is not malformed: it becomes the
// default character ('?' unless given), as on the platform.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/com/Types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_UTF8 = 65001;

inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x80;

// The platform's forms. A length of -1 means the input is zero-terminated, and the terminator is
// then converted and counted too. An output size of 0 asks for the size needed (nothing is
// written). Answers the number of units written (or needed); 0 on failure, with the last error:
// ERROR_INVALID_PARAMETER (unknown code page, null input, bad sizes, overlapping buffers, a default
// character with a UTF-8 target), ERROR_INSUFFICIENT_BUFFER, ERROR_NO_UNICODE_TRANSLATION.
// Empty input (length 0) is a failure too, as on the platform.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, wchar_t* out, int outSize);
int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* text, int length, char* out, int outSize,
                        const char* defaultChar, BOOL* usedDefaultChar);

// True when the code page is one this system converts.
bool IsValidCodePage(UINT codePage);

// Whole-string conversions. nullopt for malformed input, an unknown code page, and (narrowing) a
// character the code page cannot represent: nothing is silently replaced. Empty text gives empty
// text.
std::optional<std::wstring> MultiByteToWide(std::string_view text, UINT codePage = CP_ACP);
std::optional<std::string> WideToMultiByte(std::wstring_view text, UINT codePage = CP_ACP);

// The length (1 to 4) of the well-formed UTF-8 sequence that begins at byte `at` of `text`, with
// its code point in `point` when given; 0 when the bytes there begin none (an overlong form, a
// surrogate, a value above U+10FFFF, a sequence cut off or `at` past the end).
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t* point = nullptr);

// The text as a message may quote it: every byte that is no part of well-formed UTF-8, and every
// byte of a control character (C0, DEL and the C1 range U+0080 to U+009F, which a terminal may
// take for commands as it takes ESC), written as \xHH with upper-case digits; the rest, a
// backslash too, stays as it is. The result holds neither, so the function leaves a text it made
// as it is: a message escaped where it was made comes through a second pass unchanged.
std::string PrintableText(std::string_view text);

// UTF-8 conversions for text known to be well formed (the system's own constant data); malformed
// text throws std::range_error.
std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
// The same for text from outside (file names, host strings): what is not well formed becomes
// U+FFFD, so nothing fails and nothing reads past the text.
std::wstring Utf8ToWideLossy(std::string_view text);
std::string WideToUtf8Lossy(std::wstring_view text);
