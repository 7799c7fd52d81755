// The registry store file's reader. A file it accepts must be written back by the writer in a form
// that reads again into the same contents: parse, write, parse, write, and the two texts agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/registry/RegistryFormat.h"

using regstore::RegistryFormat;
using regstore::Tree;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Tree first;
  std::string error;
  if (!RegistryFormat::Parse(text, first, error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  std::string written = RegistryFormat::Serialize(first);
  Tree second;
  if (!RegistryFormat::Parse(written, second, error)) std::abort();
  if (RegistryFormat::Serialize(second) != written) std::abort();
  return 0;
}
