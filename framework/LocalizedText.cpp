#include "framework/LocalizedText.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/com/Bstr.h"
#include "platform/win32/CodePage.h"

namespace {
// Set and read on the host's calling thread; atomic only so that a stray reader on another thread
// sees a whole value.
std::atomic<ULONG> g_currentLocale{1033};

const LocalizedTextEntry* FindRow(const LocalizedTextEntry* table, ULONG locale) {
  for (const LocalizedTextEntry* row = table; row->localeId != 0; ++row)
    if (static_cast<ULONG>(row->localeId) == locale) return row;
  return nullptr;
}
}  // namespace

void SetCurrentLocale(const ULONG* locale) { g_currentLocale.store(*locale, std::memory_order_relaxed); }

ULONG GetCurrentLocale() { return g_currentLocale.load(std::memory_order_relaxed); }

bool LocalizedText::Lookup(BSTR& out) const {
  SysFreeString(out);
  out = nullptr;
  if (!table_) {
    out = SysAllocString(L"");
    return false;
  }
  bool own = true;
  const LocalizedTextEntry* row = FindRow(table_, GetCurrentLocale());
  if (!row) {
    own = false;
    row = FindRow(table_, 1033);
  }
  if (!row) row = table_;  // the terminating row of an empty table gives the empty text

  // A UTF-8 text never has more characters than bytes; text that is not UTF-8 gives the empty
  // string rather than whatever the buffer held.
  const char* text = row->text ? row->text : "";
  std::size_t bytes = std::strlen(text);
  std::vector<wchar_t> wide(bytes + 10, L'\0');
  if (bytes > 0 && MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(bytes), wide.data(),
                                       static_cast<int>(wide.size() - 1)) == 0)
    wide[0] = L'\0';
  out = SysAllocString(wide.data());
  return own;
}

bool LocalizedText::GetText(BSTR* out) const {
  if (!out) return false;
  Bstr text;
  bool own = Lookup(*text.ReleaseAndGetAddressOf());
  *out = text.Copy();
  return own;
}
