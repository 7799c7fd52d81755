// The photo styles' clip list ("photo-anims.xml") on any bytes: the file replaced in a copy of
// Bramel's shipped data folder, then a whole construction of a small project by the style, its
// timeline checked.
#include <cstddef>
#include <cstdint>

#include "StyleHarness.h"
#include "styles/bramel/Bramel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = fuzz::UseModule("bramel", "Y31903_Bramel");
  fuzz::Scratch::Write("Y31903_Bramel/photo-anims.xml", data, size);
  std::unique_ptr<Host> host = fuzz::OpenProject(fuzz::kSmallProject);
  if (!host) std::abort();
  fuzz::Construct<style::Bramel>(*host);
  return 0;
}
