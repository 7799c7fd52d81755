/*
 * Compares registry names without regard to letter case and looks up keys by one name or by a path
 * of names. CompareNames orders the keys and values of each Key through NameLess, and
 * IsValidKeyName decides which names a key may have.
 */
#include "platform/registry/RegistryTree.h"

#include <locale.h>
#include <wctype.h>

namespace regstore {

namespace {
// The process's own locale may be "C", whose case mapping stops at ASCII: fold with a Unicode
// locale of our own, whatever the program set.
locale_t UnicodeLocale() {
  // Built once, on first use. It falls back to en_US.UTF-8, and it stays null when neither locale
  // exists, in which case Fold leaves every non-ASCII character unchanged.
  static locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(0));
    return l;
  }();
  return loc;
}

wchar_t Fold(wchar_t c) {
  // ASCII is folded by hand, so the common case never touches the locale.
  if (c < 0x80) return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  locale_t loc = UnicodeLocale();
  return loc ? static_cast<wchar_t>(towupper_l(static_cast<wint_t>(c), loc)) : c;
}
}  // namespace

// Compares the folded characters in order, and a name that is a prefix of the other sorts first:
// "key" and "KEY" give 0, "ab" against "abc" gives -1.
int CompareNames(std::wstring_view a, std::wstring_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    wchar_t x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

Key* Key::Find(std::wstring_view name) const {
  auto it = subkeys.find(name);
  return it == subkeys.end() ? nullptr : it->second.get();
}

// An empty path returns this key itself, and a missing segment anywhere gives null. The const_cast
// lets a const key hand out its subkeys for change.
Key* Key::FindPath(const std::vector<std::wstring>& path) const {
  Key* k = const_cast<Key*>(this);
  for (const auto& seg : path) {
    k = k->Find(seg);
    if (!k) return nullptr;
  }
  return k;
}

bool IsValidKeyName(std::wstring_view name) {
  if (name.empty() || name.size() > 255) return false;
  for (wchar_t c : name) {
    // Besides the backslash, this refuses C0 controls, DEL, lone surrogate values and anything
    // above U+10FFFF.
    auto u = static_cast<std::uint32_t>(c);
    if (c == L'\\' || u < 0x20 || u == 0x7F || (u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) return false;
  }
  return true;
}

}  // namespace regstore
