// The text form of the registry store file:
//
//   VX REGISTRY 1
//   [HKEY_CLASSES_ROOT\CLSID\{...}]
//   @="Default value"
//   "Name"="text"          REG_SZ; \\ \" \n \r \t \0 and \u{hex} escapes
//   "Count"=dword:0000002a REG_DWORD
//   "Blob"=hex:01,02,ff    REG_BINARY; hex(N): for any other type N
//   END
//
// Every key has its own line (so empty keys survive), written depth first in name order; a hive
// has a line ([HKEY_CLASSES_ROOT]) only when values are set on the hive itself. The
// closing "END" line lets a cut-off file be told from a whole one. Lines starting with ';' and
// blank lines are ignored.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry/RegistryTree.h"

namespace regstore {

class RegistryFormat {
 public:
  static std::string Serialize(const Tree& tree);
  // On failure answers false with `error` = "line N: what" and leaves `tree` in an unspecified
  // state.
  static bool Parse(std::string_view text, Tree& tree, std::string& error);
};

// Lenient UTF-8 forms of wide text used by the store: every wchar_t value round-trips (values
// that are no Unicode scalar value are escaped by the serializer, never encoded).
std::string EncodeUtf8(std::wstring_view text);
// Strict decoding; false on a malformed sequence.
bool DecodeUtf8(std::string_view text, std::wstring& out);

}  // namespace regstore
