// A whole construction from a project file on any bytes: a project the reader accepts is made by
// one of the four styles (chosen by the input's bytes, so every style is reached), in the same
// process, and the rendered timeline checked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "StyleHarness.h"
#include "styles/bramel/Bramel.h"
#include "styles/kovrid/Kovrid.h"
#include "styles/wistor/Wistor.h"
#include "styles/zerlo/Zerlo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::unique_ptr<Host> host = fuzz::OpenProject(std::string(reinterpret_cast<const char*>(data), size));
  if (!host) return 0;
  unsigned sum = 0;
  for (std::size_t i = 0; i < size; ++i) sum += data[i];
  switch (sum % 4) {
    case 0:
      fuzz::UseModule("kovrid", "Y31902_Kovrid");
      fuzz::Construct<style::Kovrid>(*host);
      break;
    case 1:
      fuzz::UseModule("bramel", "Y31903_Bramel");
      fuzz::Construct<style::Bramel>(*host);
      break;
    case 2:
      fuzz::UseModule("zerlo", "Y31904_Zerlo");
      fuzz::Construct<style::Zerlo>(*host);
      break;
    default:
      fuzz::UseModule("wistor", "Y31905_Wistor");
      fuzz::Construct<style::Wistor>(*host);
      break;
  }
  return 0;
}
