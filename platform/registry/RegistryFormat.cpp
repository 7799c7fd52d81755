/*
 * Converts the store's key tree to its line-based text form and back. Serialize walks each hive
 * depth first through WriteKey, which picks for each value the quoted, dword or hex form that
 * gives back its exact bytes, and frames the lines with the signature and END. Parse splits the
 * text into newline-ended lines and hands each to ParseLine, whose ParseState tracks whether the
 * signature and END were seen and which key the value lines belong to. AppendQuoted and ReadQuoted
 * escape names and strings so any wchar_t value round-trips, while EncodeUtf8 and DecodeUtf8 carry
 * the rest of the text.
 */
#include "platform/registry/RegistryFormat.h"

#include <cstdio>
#include <cstring>

#include "platform/registry/Registry.h"

namespace regstore {

namespace {

constexpr std::string_view kSignature = "VX REGISTRY 1";
constexpr std::string_view kEnd = "END";

// True for code points up to 0x10FFFF outside the surrogate range 0xD800-0xDFFF; AppendQuoted
// escapes every other value and DecodeUtf8 refuses it.
bool IsScalar(std::uint32_t u) { return u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF); }

// Picks 1 to 4 bytes by range; for example 0x20AC takes the three-byte form E2 82 AC. The
// four-byte form holds values up to 0x1FFFFF, which is why EncodeUtf8 masks to 21 bits.
void AppendUtf8(std::string& out, std::uint32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (u >> 18));
    out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

void AppendQuoted(std::string& out, std::wstring_view text) {
  out += '"';
  for (wchar_t c : text) {
    auto u = static_cast<std::uint32_t>(c);
    switch (c) {
      case L'\\':
        out += "\\\\";
        continue;
      case L'"':
        out += "\\\"";
        continue;
      case L'\n':
        out += "\\n";
        continue;
      case L'\r':
        out += "\\r";
        continue;
      case L'\t':
        out += "\\t";
        continue;
      case L'\0':
        out += "\\0";
        continue;
      default:
        break;
    }
    if (u < 0x20 || u == 0x7F || !IsScalar(u)) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u{%x}", u);
      out += buf;
    } else {
      AppendUtf8(out, u);
    }
  }
  out += '"';
}

// Two lowercase digits per byte, joined by commas: {0x01, 0xff} gives "01,ff"; no bytes give
// nothing, which ParseHexBytes reads back as empty.
void AppendHex(std::string& out, const std::vector<BYTE>& data) {
  static const char digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i) out += ',';
    out += digits[data[i] >> 4];
    out += digits[data[i] & 15];
  }
}

// Writes the key's line and value lines, then recurses into each subkey; path is one buffer
// extended by a backslash and the name before each recursion and cut back after it, so every line
// carries the full path. With writeLine false only the subkeys are written.
void WriteKey(std::string& out, std::wstring& path, const Key& key, bool writeLine) {
  if (writeLine) {
    out += '[';
    out += EncodeUtf8(path);
    out += "]\n";
    for (const auto& [name, v] : key.values) {
      if (name.empty()) {
        out += '@';
      } else {
        AppendQuoted(out, name);
      }
      out += '=';
      constexpr std::size_t w = sizeof(wchar_t);
      // REG_SZ gets the quoted form only when its bytes are whole wchar_t units ending in a
      // terminator, which is dropped here and re-added by ParseStringData; L"A" with its
      // terminator writes "A". Any other REG_SZ data falls through to hex(1): with its exact
      // bytes.
      if (v.type == REG_SZ && v.data.size() >= w && v.data.size() % w == 0) {
        std::wstring text(v.data.size() / w, L'\0');
        std::memcpy(text.data(), v.data.data(), v.data.size());
        if (text.back() == L'\0') {
          text.pop_back();
          AppendQuoted(out, text);
          out += '\n';
          continue;
        }
      }
      // A REG_DWORD whose data is not exactly 4 bytes is written as hex(4): instead.
      if (v.type == REG_DWORD && v.data.size() == 4) {
        std::uint32_t d;
        std::memcpy(&d, v.data.data(), 4);
        char buf[24];
        std::snprintf(buf, sizeof buf, "dword:%08x\n", d);
        out += buf;
        continue;
      }
      if (v.type == REG_BINARY) {
        out += "hex:";
      } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        out += buf;
      }
      AppendHex(out, v.data);
      out += '\n';
    }
  }
  for (const auto& [name, sub] : key.subkeys) {
    std::size_t len = path.size();
    path += L'\\';
    path += name;
    WriteKey(out, path, *sub, true);
    path.resize(len);
  }
}

// Answers -1 for anything but a hexadecimal digit of either case.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted string at text[pos] (which must be '"'); pos ends after the closing quote.
bool ReadQuoted(std::string_view text, std::size_t& pos, std::wstring& out, std::string& error) {
  out.clear();
  ++pos;
  // Unescaped bytes gather in raw and are decoded as UTF-8 at each escape and at the closing
  // quote, so the text keeps its order around escaped characters and malformed UTF-8 anywhere
  // fails.
  std::string raw;
  while (pos < text.size() && text[pos] != '"') {
    char c = text[pos];
    if (c != '\\') {
      raw += c;
      ++pos;
      continue;
    }
    if (pos + 1 >= text.size()) break;
    char e = text[pos + 1];
    pos += 2;
    std::wstring decoded;
    if (!DecodeUtf8(raw, decoded)) {
      error = "malformed UTF-8 text";
      return false;
    }
    out += decoded;
    raw.clear();
    switch (e) {
      case '\\':
        out += L'\\';
        break;
      case '"':
        out += L'"';
        break;
      case 'n':
        out += L'\n';
        break;
      case 'r':
        out += L'\r';
        break;
      case 't':
        out += L'\t';
        break;
      case '0':
        out += L'\0';
        break;
      case 'u': {
        if (pos >= text.size() || text[pos] != '{') {
          error = "malformed \\u escape";
          return false;
        }
        ++pos;
        std::uint64_t u = 0;
        std::size_t digits = 0;
        // Stopping at a ninth digit lets more than 8 digits be reported as malformed; 64 bits hold
        // nine digits without overflow. No scalar check follows, so a value AppendQuoted escaped
        // comes back as it was.
        while (pos < text.size() && HexValue(text[pos]) >= 0 && digits < 9) {
          u = u * 16 + static_cast<std::uint64_t>(HexValue(text[pos]));
          ++pos;
          ++digits;
        }
        if (digits == 0 || digits > 8 || pos >= text.size() || text[pos] != '}') {
          error = "malformed \\u escape";
          return false;
        }
        ++pos;
        out += static_cast<wchar_t>(static_cast<std::uint32_t>(u));
        break;
      }
      default:
        error = "unknown escape in quoted text";
        return false;
    }
  }
  if (pos >= text.size()) {
    error = "unterminated quoted text";
    return false;
  }
  std::wstring decoded;
  if (!DecodeUtf8(raw, decoded)) {
    error = "malformed UTF-8 text";
    return false;
  }
  out += decoded;
  // Steps past the closing quote.
  ++pos;
  return true;
}

// Pairs of hex digits of either case joined by single commas; an empty string is zero bytes, while
// "01," and "1,ff" fail.
bool ParseHexBytes(std::string_view s, std::vector<BYTE>& out) {
  out.clear();
  if (s.empty()) return true;
  std::size_t pos = 0;
  while (true) {
    if (pos + 2 > s.size()) return false;
    int h = HexValue(s[pos]), l = HexValue(s[pos + 1]);
    if (h < 0 || l < 0) return false;
    out.push_back(static_cast<BYTE>(h * 16 + l));
    pos += 2;
    if (pos == s.size()) return true;
    if (s[pos] != ',') return false;
    ++pos;
  }
}

// The first segment must equal a hive name; each later segment is checked with IsValidKeyName,
// then found or created, so a key line creates missing ancestors and a repeated key line returns
// the same key. Depth past kMaxKeyDepth fails; current changes only on success.
bool ParseKeyLine(std::string_view inner, Tree& tree, Key*& current, std::string& error) {
  std::wstring path;
  if (!DecodeUtf8(inner, path)) {
    error = "malformed UTF-8 in key path";
    return false;
  }
  std::wstring_view rest = path;
  std::size_t slash = rest.find(L'\\');
  std::wstring_view hiveName = rest.substr(0, slash);
  int hive = -1;
  for (int h = 0; h < kHiveCount; ++h)
    if (hiveName == kHiveNames[h]) hive = h;
  if (hive < 0) {
    error = "unknown hive in key path";
    return false;
  }
  Key* k = &tree.hives[hive];
  std::size_t depth = 0;
  while (slash != std::wstring_view::npos) {
    if (++depth > kMaxKeyDepth) {
      error = "key path nested too deep";
      return false;
    }
    rest = rest.substr(slash + 1);
    slash = rest.find(L'\\');
    std::wstring_view seg = rest.substr(0, slash);
    if (!IsValidKeyName(seg)) {
      error = "invalid key name in key path";
      return false;
    }
    auto& slot = k->subkeys[std::wstring(seg)];
    if (!slot) slot = std::make_unique<Key>();
    k = slot.get();
  }
  current = k;
  return true;
}

// The value data of each form, after "name=": each false with the error set when malformed.

// "text": a string, quoted as names are, with nothing after it.
bool ParseStringData(std::string_view data, Value& v, std::string& error) {
  std::wstring text;
  std::size_t p = 0;
  if (!ReadQuoted(data, p, text, error)) return false;
  if (p != data.size()) {
    error = "unexpected text after the quoted value";
    return false;
  }
  // The terminator is appended to match the form WriteKey quotes: "A" becomes two wchar_t units, 2
  // * sizeof(wchar_t) bytes.
  text += L'\0';
  v.type = REG_SZ;
  v.data.resize(text.size() * sizeof(wchar_t));
  std::memcpy(v.data.data(), text.data(), v.data.size());
  return true;
}

// The number of `digits` (hexadecimal, nothing else), in `value`; false when one is no digit.
bool ParseHexNumber(std::string_view digits, std::uint32_t& value) {
  // Empty digits give 0 and overflow wraps, so callers limit the count to 8.
  std::uint32_t n = 0;
  for (char c : digits) {
    const int x = HexValue(c);
    if (x < 0) return false;
    n = n * 16 + static_cast<std::uint32_t>(x);
  }
  value = n;
  return true;
}

// dword:XXXXXXXX, exactly 8 hexadecimal digits.
bool ParseDwordData(std::string_view data, Value& v, std::string& error) {
  // Skips "dword:", which ParseValueLine has checked. The bytes are copied in native order, as
  // WriteKey reads them: dword:0000002a stores 42.
  const std::string_view h = data.substr(6);
  std::uint32_t d = 0;
  if (h.size() != 8 || !ParseHexNumber(h, d)) {
    error = "a dword needs 8 hexadecimal digits";
    return false;
  }
  v.type = REG_DWORD;
  v.data.resize(4);
  std::memcpy(v.data.data(), &d, 4);
  return true;
}

// hex:bytes (binary) or hex(type):bytes, the type in 1 to 8 hexadecimal digits.
bool ParseHexData(std::string_view data, Value& v, std::string& error) {
  const std::size_t colon = data.find(':');
  if (colon == std::string_view::npos) {
    error = "expected ':' after hex";
    return false;
  }
  // The text between "hex" and the first ':' is empty for REG_BINARY, else "(N)" with 1 to 8
  // digits, hence sizes 3 to 10; "hex(7):" gives type 7, and "hex:" with no bytes is an empty
  // REG_BINARY.
  const std::string_view tag = data.substr(3, colon - 3);
  if (tag.empty()) {
    v.type = REG_BINARY;
  } else if (tag.size() < 3 || tag.front() != '(' || tag.back() != ')' || tag.size() > 10 ||
             !ParseHexNumber(tag.substr(1, tag.size() - 2), v.type)) {
    error = "malformed hex(type) tag";
    return false;
  }
  if (!ParseHexBytes(data.substr(colon + 1), v.data)) {
    error = "malformed hexadecimal bytes";
    return false;
  }
  return true;
}

// The name before '=' ('@' for the default value, else quoted and not empty), leaving `pos` on
// the '='.
bool ParseValueName(std::string_view line, std::size_t& pos, std::wstring& name, std::string& error) {
  // Callers pass a non-empty line starting with '@' or '"'. '@' leaves name empty; a quoted empty
  // name is refused so the default value has one spelling.
  if (line[0] == '@') {
    pos = 1;
  } else {
    if (!ReadQuoted(line, pos, name, error)) return false;
    if (name.empty()) {
      error = "empty value name (the default value is written @)";
      return false;
    }
  }
  if (pos >= line.size() || line[pos] != '=') {
    error = "expected '=' after the value name";
    return false;
  }
  return true;
}

bool ParseValueLine(std::string_view line, Key& key, std::string& error) {
  std::wstring name;
  std::size_t pos = 0;
  if (!ParseValueName(line, pos, name, error)) return false;
  const std::string_view data = line.substr(pos + 1);
  Value v;
  bool ok = false;
  // The form is chosen from the first characters of the data; a value line whose name the key
  // already holds replaces that value.
  if (!data.empty() && data[0] == '"') {
    ok = ParseStringData(data, v, error);
  } else if (data.starts_with("dword:")) {
    ok = ParseDwordData(data, v, error);
  } else if (data.starts_with("hex")) {
    ok = ParseHexData(data, v, error);
  } else {
    error = "unknown value form";
  }
  if (!ok) return false;
  key.values[name] = std::move(v);
  return true;
}

// Where the reading of a store's lines stands.
struct ParseState {
  bool sawSignature = false;
  bool sawEnd = false;
  Key* current = nullptr;  // the key the value lines belong to
};

// One line (without its end) in its place among the lines: false with the error set when it does
// not belong there or is malformed.
bool ParseLine(std::string_view line, ParseState& state, Tree& tree, std::string& error) {
  // Checked before the comment test, so even a ';' line after END fails.
  if (state.sawEnd) {
    if (line.empty()) return true;
    error = "text after END";
    return false;
  }
  // Blank and ';' lines are skipped before the signature too, so comments may precede it.
  if (line.empty() || line[0] == ';') return true;
  if (!state.sawSignature) {
    if (line != kSignature) {
      error = "not a registry store (expected \"VX REGISTRY 1\")";
      return false;
    }
    state.sawSignature = true;
    return true;
  }
  if (line == kEnd) {
    state.sawEnd = true;
    return true;
  }
  if (line[0] == '[') {
    // A bare "[" fails here; "[]" reaches ParseKeyLine with an empty path.
    if (line.size() < 2 || line.back() != ']') {
      error = "a key line must end with ']'";
      return false;
    }
    return ParseKeyLine(line.substr(1, line.size() - 2), tree, state.current, error);
  }
  if (line[0] == '@' || line[0] == '"') {
    if (!state.current) {
      error = "a value before the first key";
      return false;
    }
    return ParseValueLine(line, *state.current, error);
  }
  error = "unrecognised line";
  return false;
}

}  // namespace

std::string EncodeUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  // Masking to 21 bits keeps each unit within AppendUtf8's four-byte form.
  for (wchar_t c : text) AppendUtf8(out, static_cast<std::uint32_t>(c) & 0x1FFFFF);
  return out;
}

bool DecodeUtf8(std::string_view text, std::wstring& out) {
  out.clear();
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    std::uint32_t u;
    int more;
    // The lead byte fixes the count of continuation bytes: C2-DF one, E0-EF two, F0-F4 three;
    // continuation bytes, C0, C1 and F5-FF fail as leads. E2 82 AC builds 0x2, then 0x82, then
    // 0x20AC.
    if (b < 0x80) {
      u = b;
      more = 0;
    } else if (b >= 0xC2 && b < 0xE0) {
      u = b & 0x1F;
      more = 1;
    } else if (b >= 0xE0 && b < 0xF0) {
      u = b & 0x0F;
      more = 2;
    } else if (b >= 0xF0 && b < 0xF5) {
      u = b & 0x07;
      more = 3;
    } else {
      return false;
    }
    // Fails when the sequence would run past the end of the text.
    if (more > 0 && i + static_cast<std::size_t>(more) >= text.size()) return false;
    for (int k = 1; k <= more; ++k) {
      auto c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) return false;
      u = (u << 6) | (c & 0x3F);
    }
    // Refuses overlong three- and four-byte forms (the C2 floor already excludes two-byte ones)
    // and whatever IsScalar refuses; on failure out holds what was decoded so far.
    if ((more == 2 && u < 0x800) || (more == 3 && u < 0x10000) || !IsScalar(u)) return false;
    out += static_cast<wchar_t>(u);
    i += static_cast<std::size_t>(more) + 1;
  }
  return true;
}

std::string RegistryFormat::Serialize(const Tree& tree) {
  // Output starts with the signature and a ';' line that Parse skips and always ends with "END\n",
  // so it passes Parse's framing checks.
  std::string out;
  out += kSignature;
  out += "\n; Rewritten as a whole on every change: edit only while no program uses it.\n";
  for (int h = 0; h < kHiveCount; ++h) {
    std::wstring path(kHiveNames[h]);
    // A hive's own line only when it holds values (set on the hive itself): its keys imply it.
    WriteKey(out, path, tree.hives[h], !tree.hives[h].values.empty());
  }
  out += kEnd;
  out += '\n';
  return out;
}

bool RegistryFormat::Parse(std::string_view text, Tree& tree, std::string& error) {
  std::size_t pos = 0;
  int lineNo = 0;
  ParseState state;
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  while (pos < text.size()) {
    std::size_t eol = text.find('\n', pos);
    // A last line without '\n' counts as a cut-off write, even if it would parse.
    if (eol == std::string_view::npos) {
      ++lineNo;
      return fail("the file ends in the middle of a line (cut off?)");
    }
    std::string_view line = text.substr(pos, eol - pos);
    pos = eol + 1;
    ++lineNo;
    // Dropping a trailing '\r' lets files with CRLF line ends parse.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string what;
    if (!ParseLine(line, state, tree, what)) return fail(what);
  }
  if (!state.sawSignature) {
    ++lineNo;
    return fail("empty file, not a registry store");
  }
  if (!state.sawEnd) {
    ++lineNo;
    return fail("missing END line (the file was cut off)");
  }
  return true;
}

}  // namespace regstore
