/*
 * Converts between wide text, which is UTF-32 here, and byte text in UTF-8 or a few code pages,
 * behind the platform's MultiByteToWideChar and WideCharToMultiByte and a set of convenience
 * functions. UTF-8 and the default code page aliases go through a strict hand-written coder, while
 * 932, 936, 949, 950 and 1252 go through iconv with one cached descriptor per thread, code page
 * and direction. Decode and Encode pick the path; the platform calls check their arguments, report
 * failure through SetLastError and copy results out through Deliver. The optional forms return
 * nullopt on failure, the Utf8 forms throw range_error, and the lossy forms substitute U+FFFD.
 */
#include "platform/win32/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <map>
#include <stdexcept>
#include <utility>

#include "platform/win32/LastError.h"
#include "platform/win32/ThreadOwned.h"

namespace {

// The iconv name of a double-byte or Western code page; null for UTF-8 and for code pages this
// system does not convert.
const char* IconvName(UINT codePage) {
  // Any code page not listed gets null, so IsValidCodePage refuses it unless it is a UTF-8 alias.
  switch (codePage) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 1252: return "CP1252";
    default: return nullptr;
  }
}

bool IsUtf8(UINT codePage) {
  // The system default code pages are all treated as UTF-8.
  return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP || codePage == CP_UTF8;
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr const char* kWideName = "UTF-32BE";
#else
// The native byte order lets iconv read and write wchar_t buffers directly.
constexpr const char* kWideName = "UTF-32LE";
#endif
static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32 on this system");

enum class Status { Ok, Malformed, Unsupported };

// iconv descriptors are costly to open and not safe to share between threads: each thread keeps
// its own, one per code page and direction.
class IconvCache {
 public:
  // Descriptors that failed to open are kept as (iconv_t)-1 and are not closed.
  ~IconvCache() {
    for (auto& [key, cd] : open_)
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  // (codePage, toWide) -> descriptor, reset to its initial state; (iconv_t)-1 when unavailable.
  iconv_t Get(UINT codePage, bool toWide) {
    // A failed open is cached as well, so an unsupported code page is tried only once per thread.
    auto key = std::make_pair(codePage, toWide);
    auto it = open_.find(key);
    if (it == open_.end()) {
      const char* name = IconvName(codePage);
      iconv_t cd = name ? (toWide ? iconv_open(kWideName, name) : iconv_open(name, kWideName))
                        : reinterpret_cast<iconv_t>(-1);
      it = open_.emplace(key, cd).first;
    }
    // A call with null input clears any shift state left by an earlier conversion that stopped
    // partway.
    if (it->second != reinterpret_cast<iconv_t>(-1)) iconv(it->second, nullptr, nullptr, nullptr, nullptr);
    return it->second;
  }

 private:
  std::map<std::pair<UINT, bool>, iconv_t> open_;
};

// Each call looks in the calling thread's own cache, so no descriptor is used by two threads.
iconv_t Descriptor(UINT codePage, bool toWide) {
  static ThreadOwned<IconvCache> caches;
  return caches.Get().Get(codePage, toWide);
}

}  // namespace

// Returns the length, 1 to 4, of a well-formed sequence at `at` and stores its code point, or 0
// for a position past the end, a stray continuation or F8+ lead byte, a cut-off sequence, an
// overlong form, a surrogate or a value above U+10FFFF. For example, C3 A9 gives (0x03 << 6) |
// 0x29 = U+00E9 and length 2, while the overlong C0 80 gives 0.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, char32_t* point) {
  if (at >= text.size()) return 0;
  const auto b = static_cast<unsigned char>(text[at]);
  if (b < 0x80) {
    if (point) *point = b;
    return 1;
  }
  std::size_t extra;
  char32_t cp, min;
  if ((b & 0xE0) == 0xC0) {
    extra = 1, cp = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2, cp = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3, cp = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // The lead byte needs `extra` bytes after it: E2 with only two bytes left in all returns 0.
  if (text.size() - at <= extra) return 0;
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto c = static_cast<unsigned char>(text[at + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  if (point) *point = cp;
  return extra + 1;
}

// Each byte of a malformed sequence or of a control character becomes \xHH in upper case. C1
// controls are escaped through both UTF-8 bytes, so U+0085 becomes "\xC2\x85", and a lone 0x01
// becomes "\x01".
std::string PrintableText(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  const auto escape = [&out](std::string_view bytes) {
    for (const char byte : bytes) {
      const auto c = static_cast<unsigned char>(byte);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  };
  for (std::size_t i = 0; i < text.size();) {
    char32_t point = 0;
    const std::size_t length = Utf8SequenceAt(text, i, &point);
    // A bad byte is escaped alone and scanning resumes at the very next byte, so one broken
    // sequence cannot swallow the valid text that follows it.
    if (length == 0) {
      escape(text.substr(i, 1));
      ++i;
      continue;
    }
    const std::string_view sequence = text.substr(i, length);
    if (point < 0x20 || (point >= 0x7F && point <= 0x9F)) escape(sequence);
    else out += sequence;
    i += length;
  }
  return out;
}

namespace {

bool IsScalarValue(wchar_t c) {
  auto u = static_cast<std::uint32_t>(c);
  return u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut-off sequence.
// Lossy decoding puts U+FFFD for each byte that does not start a well-formed sequence instead.
Status DecodeUtf8(const char* text, std::size_t n, std::wstring& out, bool lossy = false) {
  // In strict mode the first bad byte ends the decode with `out` partly filled; every caller
  // discards it on failure.
  const std::string_view view(text, n);
  out.reserve(out.size() + n);
  for (std::size_t i = 0; i < n;) {
    char32_t cp = 0;
    const std::size_t length = Utf8SequenceAt(view, i, &cp);
    if (length == 0) {
      if (!lossy) return Status::Malformed;
      // One U+FFFD per bad byte: the cut-off E2 82 gives two, since 82 then fails on its own as a
      // continuation byte.
      out.push_back(L'\xFFFD');
      ++i;
      continue;
    }
    out.push_back(static_cast<wchar_t>(cp));
    i += length;
  }
  return Status::Ok;
}

// Lossy encoding puts U+FFFD for a wide character that is not a Unicode scalar value.
Status EncodeUtf8(const wchar_t* text, std::size_t n, std::string& out, bool lossy = false) {
  out.reserve(out.size() + n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!IsScalarValue(text[i]) && !lossy) return Status::Malformed;
    // U+20AC takes the three-byte branch: E0|2, 80|0x02, 80|0x2C, that is E2 82 AC.
    auto cp = IsScalarValue(text[i]) ? static_cast<std::uint32_t>(text[i]) : 0xFFFDu;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return Status::Ok;
}

// Code page 1252 leaves five bytes undefined; they stand for the control characters of the same
// value, so that every byte string is text of the code page and survives a round trip.
bool IsUndefined1252(std::uint32_t c) { return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D; }

// Converts in one pass into a buffer sized for the worst case. When iconv stops with EILSEQ on one
// of the five undefined 1252 bytes, that byte becomes the wide character of the same value (0x81
// gives U+0081) and conversion resumes after it. Any other stop, such as incomplete input or an
// illegal byte in another code page, is Malformed.
Status DecodeIconv(UINT codePage, const char* text, std::size_t n, std::wstring& out) {
  iconv_t cd = Descriptor(codePage, true);
  if (cd == reinterpret_cast<iconv_t>(-1)) return Status::Unsupported;
  // A double-byte code page never gives more characters than bytes.
  std::wstring buffer(n + 1, L'\0');
  char* in = const_cast<char*>(text);
  std::size_t inLeft = n;
  char* o = reinterpret_cast<char*>(buffer.data());
  std::size_t outLeft = buffer.size() * sizeof(wchar_t);
  while (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
    auto byte = static_cast<unsigned char>(*in);
    if (errno != EILSEQ || codePage != 1252 || !IsUndefined1252(byte)) return Status::Malformed;
    wchar_t c = static_cast<wchar_t>(byte);
    std::memcpy(o, &c, sizeof c);
    o += sizeof c;
    outLeft -= sizeof c;
    ++in;
    --inLeft;
  }
  // The flush writes any output still pending from the shift state.
  if (iconv(cd, nullptr, nullptr, &o, &outLeft) == static_cast<std::size_t>(-1)) return Status::Malformed;
  // This counts the wide characters actually written, not the size of the buffer.
  std::size_t produced = (buffer.size() * sizeof(wchar_t) - outLeft) / sizeof(wchar_t);
  out.append(buffer.data(), produced);
  return Status::Ok;
}

// Characters the code page lacks become `defaultChar`, or fail the whole conversion when it is
// null; *usedDefault tells whether any did.
Status EncodeIconv(UINT codePage, const wchar_t* text, std::size_t n, std::string& out, const char* defaultChar,
                   bool* usedDefault) {
  // Checking the whole text first means an EILSEQ later can only be a character the code page
  // lacks.
  for (std::size_t i = 0; i < n; ++i)
    if (!IsScalarValue(text[i])) return Status::Malformed;
  iconv_t cd = Descriptor(codePage, false);
  if (cd == reinterpret_cast<iconv_t>(-1)) return Status::Unsupported;
  char* in = reinterpret_cast<char*>(const_cast<wchar_t*>(text));
  std::size_t inLeft = n * sizeof(wchar_t);
  // Output goes out in 256-byte chunks; E2BIG only means the chunk is full, so its bytes are kept
  // and the loop goes on.
  char chunk[256];
  while (inLeft > 0) {
    char* o = chunk;
    std::size_t outLeft = sizeof chunk;
    std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    int err = errno;
    // The bytes converted before any stop are kept, whatever the reason for the stop.
    out.append(chunk, static_cast<std::size_t>(o - chunk));
    if (r != static_cast<std::size_t>(-1) || err == E2BIG) continue;
    if (err != EILSEQ) return Status::Malformed;
    wchar_t w;
    std::memcpy(&w, in, sizeof w);
    auto c = static_cast<std::uint32_t>(w);
    // This mirrors DecodeIconv: U+0081 goes back out as byte 0x81.
    if (codePage == 1252 && IsUndefined1252(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      // The input is known to be well formed, so this character is one the code page lacks.
      if (!defaultChar) return Status::Malformed;
      out += defaultChar;
      if (usedDefault) *usedDefault = true;
    }
    in += sizeof(wchar_t);
    // Skips the character just handled so that iconv resumes after it.
    inLeft -= sizeof(wchar_t);
  }
  char* o = chunk;
  std::size_t outLeft = sizeof chunk;
  // Final flush, in case a shift sequence must close the output.
  if (iconv(cd, nullptr, nullptr, &o, &outLeft) == static_cast<std::size_t>(-1)) return Status::Malformed;
  out.append(chunk, static_cast<std::size_t>(o - chunk));
  return Status::Ok;
}

Status Decode(UINT codePage, const char* text, std::size_t n, std::wstring& out) {
  if (IsUtf8(codePage)) return DecodeUtf8(text, n, out);
  return DecodeIconv(codePage, text, n, out);
}

Status Encode(UINT codePage, const wchar_t* text, std::size_t n, std::string& out, const char* defaultChar,
              bool* usedDefault) {
  // The UTF-8 path ignores defaultChar, since it can encode every scalar value.
  if (IsUtf8(codePage)) return EncodeUtf8(text, n, out);
  return EncodeIconv(codePage, text, n, out, defaultChar, usedDefault);
}

// Returns 0, which the platform calls use as their failure result.
int Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// An unconvertible code page maps to ERROR_INVALID_PARAMETER, and malformed or unrepresentable
// text to ERROR_NO_UNICODE_TRANSLATION.
int FailFor(Status s) { return Fail(s == Status::Unsupported ? ERROR_INVALID_PARAMETER : ERROR_NO_UNICODE_TRANSLATION); }

// Copies a result into the caller's buffer (or just sizes it when outSize is 0).
template <class Char>
int Deliver(const std::basic_string<Char>& result, Char* out, int outSize) {
  // A result longer than INT32_MAX cannot be reported as an int count.
  if (result.size() > static_cast<std::size_t>(INT32_MAX)) return Fail(ERROR_INVALID_PARAMETER);
  int n = static_cast<int>(result.size());
  // An outSize of 0 only asks for the needed count, and `out` is left untouched.
  if (outSize == 0) return n;
  // A buffer that is too small receives nothing at all, never a partial copy.
  if (n > outSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(out, result.data(), result.size() * sizeof(Char));
  return n;
}

// Flag bits are only checked against these sets; none of them changes the conversion, which is
// always strict.
constexpr DWORD kMultiByteFlags = 0x1 | 0x2 | 0x4 | MB_ERR_INVALID_CHARS;
constexpr DWORD kWideCharFlags = 0x10 | 0x20 | 0x40 | WC_ERR_INVALID_CHARS | 0x200 | WC_NO_BEST_FIT_CHARS;

}  // namespace

// For an iconv code page this opens, and caches for the thread, the descriptor that decodes into
// wide text.
bool IsValidCodePage(UINT codePage) {
  return IsUtf8(codePage) || Descriptor(codePage, true) != reinterpret_cast<iconv_t>(-1);
}

int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int length, wchar_t* out, int outSize) {
  // Refuses null text, a zero length, a length below -1, a negative outSize, a buffer size without
  // a buffer, and an output that starts where the input does.
  if (!text || length == 0 || length < -1 || outSize < 0 || (outSize > 0 && !out) ||
      (out && static_cast<const void*>(out) == static_cast<const void*>(text)))
    return Fail(ERROR_INVALID_PARAMETER);
  if (flags & ~kMultiByteFlags) return Fail(ERROR_INVALID_FLAGS);
  if (!IsValidCodePage(codePage)) return Fail(ERROR_INVALID_PARAMETER);
  // A length of -1 includes the terminator: "ab" decodes to 3 wide characters ending in L'\0'.
  std::size_t n = length == -1 ? std::strlen(text) + 1 : static_cast<std::size_t>(length);
  std::wstring result;
  Status s = Decode(codePage, text, n, result);
  if (s != Status::Ok) return FailFor(s);
  return Deliver(result, out, outSize);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* text, int length, char* out, int outSize,
                        const char* defaultChar, BOOL* usedDefaultChar) {
  if (!text || length == 0 || length < -1 || outSize < 0 || (outSize > 0 && !out) ||
      (out && static_cast<const void*>(out) == static_cast<const void*>(text)))
    return Fail(ERROR_INVALID_PARAMETER);
  if (flags & ~kWideCharFlags) return Fail(ERROR_INVALID_FLAGS);
  if (!IsValidCodePage(codePage)) return Fail(ERROR_INVALID_PARAMETER);
  // UTF-8 represents every character: a default character makes no sense there.
  if (IsUtf8(codePage) && (defaultChar || usedDefaultChar)) return Fail(ERROR_INVALID_PARAMETER);
  std::size_t n = length == -1 ? std::wcslen(text) + 1 : static_cast<std::size_t>(length);
  std::string result;
  bool used = false;
  // A null or empty defaultChar becomes "?", so on an iconv code page a missing character such as
  // U+4E00 in 1252 becomes "?" rather than failing the call.
  Status s = Encode(codePage, text, n, result, defaultChar && *defaultChar ? defaultChar : "?", &used);
  if (s != Status::Ok) return FailFor(s);
  int r = Deliver(result, out, outSize);
  // The flag is written only when the call succeeds, including a call that only asks for the size.
  if (r && usedDefaultChar) *usedDefaultChar = used ? 1 : 0;
  return r;
}

std::optional<std::wstring> MultiByteToWide(std::string_view text, UINT codePage) {
  std::wstring out;
  // Empty text succeeds for any valid code page without converting anything.
  if (text.empty()) return IsValidCodePage(codePage) ? std::optional<std::wstring>(out) : std::nullopt;
  if (!IsValidCodePage(codePage) || Decode(codePage, text.data(), text.size(), out) != Status::Ok) return std::nullopt;
  return out;
}

std::optional<std::string> WideToMultiByte(std::wstring_view text, UINT codePage) {
  std::string out;
  if (text.empty()) return IsValidCodePage(codePage) ? std::optional<std::string>(out) : std::nullopt;
  // No default character is given here, so any character the code page lacks gives nullopt.
  if (!IsValidCodePage(codePage) || Encode(codePage, text.data(), text.size(), out, nullptr, nullptr) != Status::Ok)
    return std::nullopt;
  return out;
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  // Strict decoding: any malformed byte throws, and no partial result is returned.
  if (DecodeUtf8(text.data(), text.size(), out) != Status::Ok) throw std::range_error("malformed UTF-8 text");
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  // Any wide character that is not a scalar value throws.
  if (EncodeUtf8(text.data(), text.size(), out) != Status::Ok) throw std::range_error("wide text is not Unicode");
  return out;
}

std::wstring Utf8ToWideLossy(std::string_view text) {
  std::wstring out;
  // The lossy forms never fail; their status is ignored.
  DecodeUtf8(text.data(), text.size(), out, true);
  return out;
}

std::string WideToUtf8Lossy(std::wstring_view text) {
  std::string out;
  EncodeUtf8(text.data(), text.size(), out, true);
  return out;
}
