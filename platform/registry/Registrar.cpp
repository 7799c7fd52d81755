/*
 * Turns a registrar script into one tree of entries per root hive, then walks those trees to
 * create or delete registry keys and values. Parser first splits the whole text into tokens,
 * replacing %NAME% in words and quoted text as it goes. It then builds Root and Entry trees by
 * recursive descent and stops at the first error with a "line N: what" message. Registrar::Run
 * parses before it touches the registry, then applies RegisterEntries or UnregisterEntries to each
 * root inside one RegistryBatch. It abandons the batch on the first failure and commits it
 * otherwise. The Parser borrows the Registrar's replacement pairs by reference for one run.
 */
#include "platform/registry/Registrar.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <memory>

#include "platform/registry/RegistryBatch.h"
#include "platform/registry/RegistryTree.h"

namespace {

// The longest value name the registry takes.
constexpr std::size_t kMaxValueName = 16383;

// End marks the single sentinel token that Tokenize appends after the last real token.
enum class TokenKind { Word, Quoted, Open, Close, Equals, End };

struct Token {
  TokenKind kind = TokenKind::End;
  std::wstring text;
  // The line the token starts on; every parse error message quotes it.
  int line = 0;
};

enum class Removal { Normal, NoRemove, ForceRemove };

// One key or named value. For a key, hasValue says whether "= type value" gave it a default value,
// and children holds its nested block. value keeps the script's text; ParseValue only checks it,
// and SetEntryValue converts it when writing.
struct Entry {
  Removal removal = Removal::Normal;
  bool isNamedValue = false;  // a "val" entry
  std::wstring name;
  bool hasValue = false;
  wchar_t type = L's';
  std::wstring value;
  std::vector<Entry> children;
  int line = 0;
};

// hive is always HKEY_CLASSES_ROOT or HKEY_LOCAL_MACHINE, because Parse accepts no other root.
struct Root {
  HKEY hive;
  std::vector<Entry> entries;
};

// Only Word tokens can match a keyword, so a quoted 'val', 'NoRemove' or 'HKCR' is always read as
// a name. The match ignores letter case.
bool Is(const Token& t, std::wstring_view keyword) {
  return t.kind == TokenKind::Word && regstore::CompareNames(t.text, keyword) == 0;
}

// Keeps a string_view of the script and a reference to the replacements, so both must outlive the
// Parser.
class Parser {
 public:
  Parser(std::wstring_view text, const std::vector<std::pair<std::wstring, std::wstring>>& repl)
      : text_(text), repl_(repl) {}

  // An empty script yields no roots and succeeds. A root is added only after its whole block
  // parses, so on failure roots can still hold earlier roots, which Run discards.
  bool Parse(std::vector<Root>& roots) {
    if (!Tokenize()) return false;
    while (Peek().kind != TokenKind::End) {
      const Token& t = Next();
      Root root;
      if (Is(t, L"HKCR") || Is(t, L"HKEY_CLASSES_ROOT")) {
        root.hive = HKEY_CLASSES_ROOT;
      } else if (Is(t, L"HKLM") || Is(t, L"HKEY_LOCAL_MACHINE")) {
        root.hive = HKEY_LOCAL_MACHINE;
      } else {
        return Fail(t.line, L"expected a root key (HKCR or HKLM), found '" + t.text + L"'");
      }
      if (!ParseBlock(root.entries, 0)) return false;
      roots.push_back(std::move(root));
    }
    return true;
  }

  const std::wstring& Error() const { return error_; }

 private:
  // Always returns false, so callers can write "return Fail(...)". Each call overwrites the
  // message.
  bool Fail(int line, const std::wstring& what) {
    error_ = L"line " + std::to_wstring(line) + L": " + what;
    return false;
  }

  // Replaces %NAME% and %%; unknown names are an error.
  bool Substitute(Token& t) {
    // Example with the replacement M -> x: "a%%b%M%" becomes "a" + "%" (empty name) + "b" + "x" =
    // "a%bx". Replacement text is appended without being scanned again, so a % inside a value
    // stays literal.
    if (t.text.find(L'%') == std::wstring::npos) return true;
    std::wstring out;
    std::size_t i = 0;
    while (i < t.text.size()) {
      wchar_t c = t.text[i];
      if (c != L'%') {
        out += c;
        ++i;
        continue;
      }
      std::size_t close = t.text.find(L'%', i + 1);
      if (close == std::wstring::npos) return Fail(t.line, L"unpaired '%' in '" + t.text + L"'");
      std::wstring_view name(t.text.data() + i + 1, close - i - 1);
      if (name.empty()) {
        out += L'%';
      } else {
        bool found = false;
        for (const auto& [n, v] : repl_) {
          if (regstore::CompareNames(n, name) == 0) {
            out += v;
            found = true;
            break;
          }
        }
        if (!found) return Fail(t.line, L"no replacement for %" + std::wstring(name) + L"%");
      }
      i = close + 1;
    }
    t.text = std::move(out);
    return true;
  }

  // Splits on whitespace only, so "{", "}" and "=" become their own tokens only when whitespace
  // separates them; "a{" is one Word. An apostrophe starts quoted text only at the start of a
  // token. Quoted text runs to the next apostrophe with no escape and may span lines. Its newlines
  // are counted so that later line numbers stay right.
  bool Tokenize() {
    int line = 1;
    std::size_t i = 0;
    while (true) {
      while (i < text_.size() && std::iswspace(static_cast<wint_t>(text_[i]))) {
        if (text_[i] == L'\n') ++line;
        ++i;
      }
      if (i >= text_.size()) break;
      Token t;
      t.line = line;
      if (text_[i] == L'\'') {
        std::size_t close = text_.find(L'\'', i + 1);
        if (close == std::wstring_view::npos) return Fail(line, L"unterminated quoted text");
        t.kind = TokenKind::Quoted;
        t.text = std::wstring(text_.substr(i + 1, close - i - 1));
        for (wchar_t c : t.text)
          if (c == L'\n') ++line;
        i = close + 1;
      } else {
        std::size_t start = i;
        while (i < text_.size() && !std::iswspace(static_cast<wint_t>(text_[i]))) ++i;
        t.text = std::wstring(text_.substr(start, i - start));
        t.kind = t.text == L"{"   ? TokenKind::Open
                 : t.text == L"}" ? TokenKind::Close
                 : t.text == L"=" ? TokenKind::Equals
                                  : TokenKind::Word;
      }
      if ((t.kind == TokenKind::Word || t.kind == TokenKind::Quoted) && !Substitute(t)) return false;
      tokens_.push_back(std::move(t));
    }
    Token end;
    end.line = line;
    // The sentinel carries the last line, so a "missing '}'" error points at the end of the
    // script.
    tokens_.push_back(end);
    return true;
  }

  // Reading past the end returns the End sentinel, so lookahead never leaves tokens_.
  const Token& Peek(std::size_t ahead = 0) const {
    std::size_t k = pos_ + ahead;
    return k < tokens_.size() ? tokens_[k] : tokens_.back();
  }
  // Never moves past the sentinel, so repeated calls at the end keep returning End. The returned
  // references stay valid because tokens_ does not change after Tokenize.
  const Token& Next() {
    const Token& t = Peek();
    if (pos_ < tokens_.size() - 1) ++pos_;
    return t;
  }

  bool ParseName(std::wstring& name) {
    const Token& t = Next();
    if (t.kind != TokenKind::Word && t.kind != TokenKind::Quoted) return Fail(t.line, L"expected a key or value name");
    name = t.text;
    return true;
  }

  bool ParseValue(Entry& e) {
    const Token& type = Next();
    // The type letter is a keyword compared without case, so "S" is also accepted.
    if (Is(type, L"s")) {
      e.type = L's';
    } else if (Is(type, L"d")) {
      e.type = L'd';
    } else if (Is(type, L"b")) {
      e.type = L'b';
    } else {
      return Fail(type.line, L"expected a value type (s, d or b) after '='");
    }
    const Token& v = Next();
    if (v.kind != TokenKind::Word && v.kind != TokenKind::Quoted) return Fail(v.line, L"expected a value");
    e.hasValue = true;
    e.value = v.text;
    if (e.type == L'd') {
      // Only ASCII reaches the number reader: a wider character would be cut to its low byte
      // and a NUL would end the text early, each reading as some other number.
      for (wchar_t c : e.value)
        if (c == L'\0' || static_cast<std::uint32_t>(c) > 0x7F) return Fail(v.line, L"'" + e.value + L"' is not a number");
      std::string narrow(e.value.begin(), e.value.end());
      char* end = nullptr;
      errno = 0;
      // Base 0 accepts "26", "0x1A" (26) and leading-zero octal ("010" is 8). The checks then
      // reject empty text, trailing characters, overflow (errno), values above 0xFFFFFFFF and a
      // leading '-', which strtoull would otherwise wrap into a large positive number.
      unsigned long long n = std::strtoull(narrow.c_str(), &end, 0);
      if (narrow.empty() || *end || errno || n > 0xFFFFFFFFull || narrow[0] == '-')
        return Fail(v.line, L"'" + e.value + L"' is not a number");
    } else if (e.type == L'b') {
      // Hex digits must come in pairs. An empty value passes the check and is written as zero
      // bytes.
      if (e.value.size() % 2) return Fail(v.line, L"binary value with an odd number of digits");
      for (wchar_t c : e.value)
        if (!std::iswxdigit(static_cast<wint_t>(c)) || c > 0x7F)
          return Fail(v.line, L"binary value with a character that is no hexadecimal digit");
    }
    return true;
  }

  // `depth`: how many keys below its hive the block's own key lies (0 for a root's block).
  bool ParseBlock(std::vector<Entry>& entries, std::size_t depth) {
    const Token& open = Next();
    if (open.kind != TokenKind::Open) return Fail(open.line, L"expected '{'");
    while (true) {
      const Token& t = Peek();
      if (t.kind == TokenKind::Close) {
        Next();
        return true;
      }
      if (t.kind == TokenKind::End) return Fail(t.line, L"missing '}' at the end of the script");
      Entry e;
      e.line = t.line;
      if (Is(t, L"NoRemove")) {
        e.removal = Removal::NoRemove;
        Next();
      } else if (Is(t, L"ForceRemove")) {
        e.removal = Removal::ForceRemove;
        Next();
      }
      // "val" introduces a named value unless it is itself the name of a key ("val = ..." or
      // "val {").
      if (Is(Peek(), L"val") && (Peek(1).kind == TokenKind::Word || Peek(1).kind == TokenKind::Quoted)) {
        if (e.removal != Removal::Normal) return Fail(t.line, L"NoRemove and ForceRemove apply to keys only");
        Next();
        e.isNamedValue = true;
        if (!ParseName(e.name)) return false;
        if (e.name.size() > kMaxValueName) return Fail(e.line, L"value name longer than 16383 characters");
        const Token& eq = Next();
        if (eq.kind != TokenKind::Equals) return Fail(eq.line, L"expected '=' after a value name");
        if (!ParseValue(e)) return false;
        entries.push_back(std::move(e));
        continue;
      }
      if (!ParseName(e.name)) return false;
      // A name may be a path ("a\\b"): every key on it must be one the registry accepts, and the
      // whole nesting stays within the registry's depth (which also bounds this recursion).
      std::size_t keyDepth = depth;
      // Example: depth 1 and the name "a\\b". The loop checks the segments "a" and "b" and adds
      // one for each backslash, so keyDepth is 2. The ++ below then makes it 3, the depth of the
      // deepest key. A doubled or trailing backslash gives an empty segment, which is also passed
      // to IsValidKeyName. For the last segment slash is npos, and substr clamps the count to the
      // end of the name.
      for (std::size_t start = 0;; ++keyDepth) {
        std::size_t slash = e.name.find(L'\\', start);
        if (!regstore::IsValidKeyName(std::wstring_view(e.name).substr(start, slash - start)))
          return Fail(e.line, L"invalid key name '" + e.name + L"'");
        if (slash == std::wstring::npos) break;
        start = slash + 1;
      }
      if (++keyDepth > regstore::kMaxKeyDepth)
        return Fail(e.line, L"keys nested deeper than " + std::to_wstring(regstore::kMaxKeyDepth));
      // "= type value" after a key name sets that key's default value.
      if (Peek().kind == TokenKind::Equals) {
        Next();
        if (!ParseValue(e)) return false;
      }
      // Children get keyDepth, so path names at every level add up against the limit.
      if (Peek().kind == TokenKind::Open && !ParseBlock(e.children, keyDepth)) return false;
      entries.push_back(std::move(e));
    }
  }

  std::wstring_view text_;
  const std::vector<std::pair<std::wstring, std::wstring>>& repl_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  std::wstring error_;
};

HRESULT FromWin32(LONG r) { return HResultFromWin32(static_cast<std::uint32_t>(r)); }

// For 's' the data is (length + 1) * sizeof(wchar_t) bytes, terminator included. 'd' parses again
// text that ParseValue already checked, so no error check is needed here; it stores 4 bytes in
// host order. 'b' turns each digit pair into one byte: "0aFF" gives {0x0A, 0xFF}, and OR with 0x20
// folds upper-case letters to lower case.
LONG SetEntryValue(HKEY key, const std::wstring& name, const Entry& e) {
  std::vector<BYTE> bytes;
  DWORD type = REG_SZ;
  if (e.type == L's') {
    bytes.resize((e.value.size() + 1) * sizeof(wchar_t));
    std::memcpy(bytes.data(), e.value.c_str(), bytes.size());
  } else if (e.type == L'd') {
    std::string narrow(e.value.begin(), e.value.end());
    auto d = static_cast<std::uint32_t>(std::strtoull(narrow.c_str(), nullptr, 0));
    type = REG_DWORD;
    bytes.resize(4);
    std::memcpy(bytes.data(), &d, 4);
  } else {
    type = REG_BINARY;
    for (std::size_t i = 0; i + 1 < e.value.size(); i += 2) {
      auto hex = [](wchar_t c) { return c <= L'9' ? c - L'0' : (c | 0x20) - L'a' + 10; };
      bytes.push_back(static_cast<BYTE>(hex(e.value[i]) * 16 + hex(e.value[i + 1])));
    }
  }
  // An empty name writes the key's default value.
  return RegSetValueExW(key, name.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
}

// Closes the key on every return path, including early error returns.
struct KeyCloser {
  HKEY k = nullptr;
  ~KeyCloser() {
    if (k) RegCloseKey(k);
  }
};

// Works depth first and stops at the first error, leaving earlier changes in the open batch for
// Run to abandon. ForceRemove deletes the existing tree first, so the key ends up with only what
// the script lists; a key that is missing is accepted. NoRemove has no effect when registering.
LONG RegisterEntries(HKEY parent, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    if (e.isNamedValue) {
      if (LONG r = SetEntryValue(parent, e.name, e); r != ERROR_SUCCESS) return r;
      continue;
    }
    if (e.removal == Removal::ForceRemove) {
      LONG r = RegDeleteTreeW(parent, e.name.c_str());
      if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return r;
    }
    KeyCloser key;
    if (LONG r = RegCreateKeyExW(parent, e.name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key.k, nullptr);
        r != ERROR_SUCCESS)
      return r;
    if (e.hasValue)
      if (LONG r = SetEntryValue(key.k, L"", e); r != ERROR_SUCCESS) return r;
    if (LONG r = RegisterEntries(key.k, e.children); r != ERROR_SUCCESS) return r;
  }
  return ERROR_SUCCESS;
}

// Deletes children before their parent, so the subkey count below sees only keys the script did
// not name. A value or key that is already absent is not an error.
LONG UnregisterEntries(HKEY parent, const std::vector<Entry>& entries) {
  for (const Entry& e : entries) {
    if (e.isNamedValue) {
      LONG r = RegDeleteValueW(parent, e.name.c_str());
      if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return r;
      continue;
    }
    if (e.removal == Removal::ForceRemove) {
      LONG r = RegDeleteTreeW(parent, e.name.c_str());
      if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return r;
      continue;
    }
    // The inner scope closes the key before RegDeleteKeyW deletes it through the parent.
    DWORD subkeys = 0;
    {
      KeyCloser key;
      LONG r = RegOpenKeyExW(parent, e.name.c_str(), 0, KEY_ALL_ACCESS, &key.k);
      if (r == ERROR_FILE_NOT_FOUND) continue;  // nothing of it to remove
      if (r != ERROR_SUCCESS) return r;
      if (r = UnregisterEntries(key.k, e.children); r != ERROR_SUCCESS) return r;
      // The children are removed, but the key itself stays.
      if (e.removal == Removal::NoRemove) continue;
      r = RegQueryInfoKeyW(key.k, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr);
      if (r != ERROR_SUCCESS) return r;
    }
    if (subkeys == 0) {  // keys that other registrations placed below it keep it alive
      LONG r = RegDeleteKeyW(parent, e.name.c_str());
      if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND) return r;
    }
  }
  return ERROR_SUCCESS;
}

}  // namespace

// Names match without regard to case. A repeated name replaces only the value, so the first
// spelling of the name is kept.
void Registrar::AddReplacement(std::wstring name, std::wstring value) {
  for (auto& [n, v] : replacements_) {
    if (regstore::CompareNames(n, name) == 0) {
      v = std::move(value);
      return;
    }
  }
  replacements_.emplace_back(std::move(name), std::move(value));
}

void Registrar::ClearReplacements() { replacements_.clear(); }

HRESULT Registrar::StringRegister(std::wstring_view script) { return Run(script, true); }

HRESULT Registrar::StringUnregister(std::wstring_view script) { return Run(script, false); }

// error_ is cleared first, so ErrorText is empty after any outcome other than a syntax error.
HRESULT Registrar::Run(std::wstring_view script, bool doRegister) {
  error_.clear();
  std::vector<Root> roots;
  Parser parser(script, replacements_);
  if (!parser.Parse(roots)) {
    error_ = parser.Error();
    return REGISTRAR_E_SYNTAX;
  }
  RegistryBatch batch;  // one change of the store for the whole script
  // If the batch cannot begin, the call returns before any change is made.
  if (LONG began = batch.BeginResult(); began != ERROR_SUCCESS) return FromWin32(began);
  LONG r = ERROR_SUCCESS;
  for (const Root& root : roots) {
    r = doRegister ? RegisterEntries(root.hive, root.entries) : UnregisterEntries(root.hive, root.entries);
    if (r != ERROR_SUCCESS) break;
  }
  if (r != ERROR_SUCCESS) {
    batch.Abandon();  // a script that fails part-way changes nothing
    return FromWin32(r);
  }
  // Only a parse that succeeds and a full apply reach Commit, whose result becomes the call's
  // status.
  return FromWin32(batch.Commit());
}
