// Kovrid's parameter file on any bytes: the file replaced in a copy of the shipped data folder,
// then a whole construction of a small project by the style, its timeline checked.
#include <cstddef>
#include <cstdint>

#include "StyleHarness.h"
#include "styles/kovrid/Kovrid.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = fuzz::UseModule("kovrid", "Y31902_Kovrid");
  fuzz::Scratch::Write("Y31902_Kovrid/Y31902_Kovrid.spec", data, size);
  std::unique_ptr<Host> host = fuzz::OpenProject(fuzz::kSmallProject);
  if (!host) std::abort();
  fuzz::Construct<style::Kovrid>(*host);
  return 0;
}
