// Code-page conversion on any bytes. The first byte picks the code page and the flags; the rest is
// narrow text, and also read as wide characters (any 32-bit values). Checks that a size query and
// the conversion agree, that nothing is written past the output, and that UTF-8 round-trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/CodePage.h"

namespace {

constexpr UINT kCodePages[] = {CP_ACP, CP_OEMCP, CP_THREAD_ACP, CP_UTF8, 932, 936, 949, 950, 1252, 437};

void ToWide(UINT cp, DWORD flags, const char* text, int length) {
  int need = MultiByteToWideChar(cp, flags, text, length, nullptr, 0);
  if (need <= 0) return;
  std::vector<wchar_t> out(static_cast<std::size_t>(need) + 1, L'\x5A5A');
  int got = MultiByteToWideChar(cp, flags, text, length, out.data(), need);
  if (got != need || out[static_cast<std::size_t>(need)] != L'\x5A5A') std::abort();
  if (need > 1 && MultiByteToWideChar(cp, flags, text, length, out.data(), need - 1) != 0) std::abort();
}

void ToNarrow(UINT cp, DWORD flags, const wchar_t* text, int length) {
  BOOL usedDefault = 0;
  const char* defaultChar = cp == CP_UTF8 || cp == CP_ACP ? nullptr : "#";
  int need = WideCharToMultiByte(cp, flags, text, length, nullptr, 0, defaultChar, &usedDefault);
  if (need <= 0) return;
  std::vector<char> out(static_cast<std::size_t>(need) + 1, 'Z');
  int got = WideCharToMultiByte(cp, flags, text, length, out.data(), need, defaultChar, &usedDefault);
  if (got != need || out[static_cast<std::size_t>(need)] != 'Z') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  UINT cp = kCodePages[data[0] % std::size(kCodePages)];
  DWORD flags = (data[0] & 0x40) ? MB_ERR_INVALID_CHARS : 0;
  const char* text = reinterpret_cast<const char*>(data + 1);
  std::string narrow(text, size - 1);
  int length = static_cast<int>(size - 1);

  ToWide(cp, flags, text, length);
  ToWide(cp, flags, narrow.c_str(), -1);

  std::vector<wchar_t> wide((size - 1) / sizeof(wchar_t) + 1, L'\0');
  std::memcpy(wide.data(), text, (size - 1) / sizeof(wchar_t) * sizeof(wchar_t));
  int wideLength = static_cast<int>(wide.size() - 1);
  DWORD wflags = (data[0] & 0x80) ? WC_ERR_INVALID_CHARS : 0;
  ToNarrow(cp, wflags, wide.data(), wideLength);
  ToNarrow(cp, wflags, wide.data(), -1);

  if (auto w = MultiByteToWide(narrow, cp)) {
    // Text that reads as UTF-8 writes back to the same bytes.
    if (cp == CP_UTF8 || cp == CP_ACP) {
      auto back = WideToMultiByte(*w, cp);
      if (!back || *back != narrow) std::abort();
    }
  }
  WideToMultiByte(std::wstring_view(wide.data(), wide.size() - 1), cp);
  std::wstring lossy = Utf8ToWideLossy(narrow);
  WideToUtf8Lossy(lossy);
  WideToUtf8Lossy(std::wstring_view(wide.data(), wide.size() - 1));
  return 0;
}
