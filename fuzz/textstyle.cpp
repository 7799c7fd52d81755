// The text-style reader on any bytes: the title and the credits file replaced in a copy of
// Bramel's shipped data folder (whose clips, sounds and pictures a file may name), then both
// cards rendered, their length and font asked for, and each timeline checked.
#include <cstddef>
#include <cmath>
#include <cstdint>

#include "StyleHarness.h"
#include "text/TextBase.h"

namespace {

class FuzzText : public TextBase {};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string folder = fuzz::UseModule("bramel", "Y31903_Bramel");
  fuzz::Scratch::Write("Y31903_Bramel/Y31903_Bramel_Title.xml", data, size);
  fuzz::Scratch::Write("Y31903_Bramel/Y31903_Bramel_Credits.xml", data, size);
  ComPtr<IVXText2> text(new FuzzText());
  Bstr words(L"Summer \"at\" the sea & more");
  text->SetString(words.Get());
  for (ULONG type : {0x10001u, 0x20001u}) {
    if (FAILED(text->SetParamType(type))) std::abort();
    float duration = 0.0f;
    if (SUCCEEDED(text->GetDuration(&duration)) && !std::isfinite(duration)) std::abort();
    BSTR font = nullptr;
    text->GetFont(&font);
    SysFreeString(font);
    ComPtr<IAMTimeline> timeline;
    if (SUCCEEDED(text->RenderText(timeline.ReleaseAndGetAddressOf(), 0))) fuzz::CheckTimeline(timeline.Get());
  }
  return 0;
}
