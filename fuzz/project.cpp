// The project-file reader on any bytes: a refused file is one ProjectError; anything else that
// escapes (another exception, a crash, a sanitizer report, a runaway allocation) is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/ProjectError.h"
#include "host/ProjectReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    Project project = ProjectReader::Parse(text, "fuzz.json", "/nonexistent/fuzz");
    (void)project;
  } catch (const ProjectError&) {
  }
  return 0;
}
