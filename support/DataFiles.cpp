#include "support/DataFiles.h"

#include <locale.h>
#include <sys/stat.h>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/win32/Files.h"

namespace {

// The compiled-in data-file key: 1024 bytes from a fixed xorshift sequence. The first eight
// bytes are forced into 0x80..0xFF and the first is not 0xD3, so scrambling any file that starts
// with ASCII text or a UTF-8 byte-order mark never yields a file that starts with "<?xml" or a
// byte-order mark: a scrambled file is never taken for a plain one.
constexpr std::array<char, kDataFileKeyLength> MakeDefaultKey() {
  std::array<char, kDataFileKeyLength> key{};
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < kDataFileKeyLength; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    auto byte = static_cast<unsigned char>(x >> 24);
    if (i < 8) byte |= 0x80;
    if (i == 0 && byte == 0xD3) byte = 0xD4;
    key[static_cast<std::size_t>(i)] = static_cast<char>(byte);
  }
  return key;
}

constexpr std::array<char, kDataFileKeyLength> kDefaultKey = MakeDefaultKey();

// The key in use, and why the file VX_DATA_KEY_FILE names was not taken when it was not.
struct LoadedKey {
  std::array<char, kDataFileKeyLength> key = kDefaultKey;
  std::string problem;
};

LoadedKey LoadKey() {
  LoadedKey loaded;
  const char* file = std::getenv(kDataFileKeyVariable);
  if (file == nullptr || *file == '\0') return loaded;
  const std::string named = std::string("the key file '") + file + "' that " + kDataFileKeyVariable + " names";
  const char* const fallback = ": scrambled data files are read with the built-in key";
  std::FILE* f = OpenRegularFile(file);
  if (f == nullptr) {
    const int error = errno;
    std::string why = " cannot be opened (" + std::string(std::strerror(error)) + ")";
    if (error == ENOENT) why = " is missing";
    if (error == EINVAL || error == EISDIR) why = " is not a regular file";  // OpenRegularFile's answers
    loaded.problem = named + why + fallback;
    return loaded;
  }
  struct stat st {};
  std::array<char, kDataFileKeyLength + 1> read{};
  const bool measured = ::fstat(::fileno(f), &st) == 0;
  const std::size_t n = measured && st.st_size == kDataFileKeyLength ? std::fread(read.data(), 1, read.size(), f) : 0;
  const bool failed = !measured || std::ferror(f) != 0;
  const int error = errno;
  std::fclose(f);
  if (failed) {
    loaded.problem = named + " cannot be read (" + std::strerror(error) + ")" + fallback;
  } else if (n != static_cast<std::size_t>(kDataFileKeyLength)) {
    loaded.problem = named + " holds " + std::to_string(st.st_size) + " bytes, not " +
                     std::to_string(kDataFileKeyLength) + fallback;
  } else {
    std::memcpy(loaded.key.data(), read.data(), loaded.key.size());
  }
  return loaded;
}

// Read once per process, on first use.
const LoadedKey& Key() {
  static const LoadedKey key = LoadKey();
  return key;
}

void AppendUtf8(std::string& out, wchar_t c) {
  const auto v = static_cast<std::uint32_t>(c);
  if (v < 0x80) {
    out += static_cast<char>(v);
  } else if (v < 0x800) {
    out += static_cast<char>(0xC0 | (v >> 6));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else if (v < 0x10000) {
    if (v >= 0xD800 && v <= 0xDFFF) {
      out += '-';
      return;
    }
    out += static_cast<char>(0xE0 | (v >> 12));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else if (v <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (v >> 18));
    out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (v & 0x3F));
  } else {
    out += '-';
  }
}

// After a data file could not be opened: memory refused to the opening (the stream's record is
// allocated) says nothing of the file, and is thrown.
void ThrowIfOutOfMemory() {
  if (errno == ENOMEM) throw std::bad_alloc();
}

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

std::string NarrowString(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t c : text) AppendUtf8(out, c);
  return out;
}

std::string NarrowPath(const wchar_t* path) {
  if (path == nullptr) return {};
  return NarrowString(std::wstring(path));
}

int IsPlainXmlFile(const wchar_t* path) {
  if (path == nullptr) return -1;
  std::FILE* f = OpenRegularFile(NarrowPath(path));
  if (f == nullptr) {
    ThrowIfOutOfMemory();
    return -1;
  }
  unsigned char head[8] = {};
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  static const unsigned char kBom[3] = {0xEF, 0xBB, 0xBF};
  const unsigned char* start = head;
  std::size_t have = n;
  if (n >= 3 && std::memcmp(head, kBom, 3) == 0) {
    start += 3;
    have -= 3;
  }
  return have >= 5 && std::memcmp(start, "<?xml", 5) == 0 ? 1 : 0;
}

std::unique_ptr<char[]> ReadWholeFile(const wchar_t* path, int* size) {
  *size = 0;
  if (path == nullptr) return nullptr;
  std::FILE* f = OpenRegularFile(NarrowPath(path));
  if (f == nullptr) {
    ThrowIfOutOfMemory();
    return nullptr;
  }
  std::vector<char> bytes;
  char chunk[65536];
  bool ok = true;
  while (true) {
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > static_cast<std::size_t>(INT_MAX - 2)) {
      ok = false;  // too large for the int size of the interface
      break;
    }
    if (n < sizeof chunk) {
      ok = !std::ferror(f);
      break;
    }
  }
  std::fclose(f);
  if (!ok || bytes.empty()) return nullptr;
  auto buffer = std::make_unique<char[]>(bytes.size() + 2);  // value-initialised: the last two are 0
  std::memcpy(buffer.get(), bytes.data(), bytes.size());
  *size = static_cast<int>(bytes.size());
  return buffer;
}

void DescrambleBuffer(char* out, const char* in, int length, const char* key, int keyLength) {
  if (length <= 0) return;
  if (key == nullptr || keyLength <= 0) {
    if (out != in) std::memmove(out, in, static_cast<std::size_t>(length));
    return;
  }
  for (int i = 0; i < length; ++i) out[i] = static_cast<char>(key[i % keyLength] ^ in[i]);
}

std::unique_ptr<char[]> ReadDescrambledFile(const wchar_t* path, int* size, const char* key, int keyLength) {
  std::unique_ptr<char[]> scrambled = ReadWholeFile(path, size);
  if (!scrambled) return nullptr;
  auto plain = std::make_unique<char[]>(static_cast<std::size_t>(*size) + 2);
  DescrambleBuffer(plain.get(), scrambled.get(), *size, key, keyLength);
  return plain;
}

const char* GetDataFileKey(int* length) {
  if (length != nullptr) *length = kDataFileKeyLength;
  return Key().key.data();
}

const std::string& DataFileKeyProblem() { return Key().problem; }

double WideTextToDouble(const wchar_t* text) {
  if (text == nullptr) return 0.0;
  const std::string bytes = NarrowString(text);
  if (bytes.size() + 1 > 256) return 0.0;
  // atof's grammar as the data files use it: blanks, a sign, digits with one decimal point, an
  // exponent. Only that prefix is read, in the "C" locale, so neither LC_NUMERIC nor the newer
  // strtod forms (hexadecimal, inf, nan) change what a data file means.
  const char* s = bytes.c_str();
  std::size_t i = 0;
  while (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r')) ++i;
  const std::size_t begin = i;
  if (s[i] == '+' || s[i] == '-') ++i;
  std::size_t digits = 0;
  while (s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (s[i] == '.') {
    ++i;
    while (s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return 0.0;
  if (s[i] == 'e' || s[i] == 'E') {
    std::size_t j = i + 1;
    if (s[j] == '+' || s[j] == '-') ++j;
    if (s[j] >= '0' && s[j] <= '9') {
      while (s[j] >= '0' && s[j] <= '9') ++j;
      i = j;
    }
  }
  const std::string number(s + begin, s + i);
  const double value = strtod_l(number.c_str(), nullptr, CLocale());
  return value;
}
