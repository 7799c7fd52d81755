// Texts shown to the user, kept as small tables of (locale id, UTF-8 text) rows, and the
// process-wide current locale that selects the row.
#pragma once

#include "platform/com/Types.h"

// One row. A table is a static array of rows ending with {0, ""}.
struct LocalizedTextEntry {
  int localeId;
  const char* text;
};

// The current locale: 1033 until set; shared by every style and text object of the process.
// Any value is accepted, 0 included.
void SetCurrentLocale(const ULONG* locale);
ULONG GetCurrentLocale();

class LocalizedText {
 public:
  explicit LocalizedText(const LocalizedTextEntry* table = nullptr) { SetTable(table); }
  void SetTable(const LocalizedTextEntry* table) { table_ = table; }
  const LocalizedTextEntry* Table() const { return table_; }

  // Replaces `out` (freeing its previous string) by the text of the current locale's row, else of
  // the first 1033 row, else of the first row. True only when the current locale's own row was
  // found. Without a table the text is empty and the answer false.
  bool Lookup(BSTR& out) const;
  // As Lookup, into a new string that the caller owns; false, with nothing written, for a null
  // pointer.
  bool GetText(BSTR* out) const;

 private:
  const LocalizedTextEntry* table_ = nullptr;
};
