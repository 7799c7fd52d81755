// The effect catalogue on any XML: the root read as an effect container, each child as an effect,
// a sound element and a parameter list, and the sounds of the result placed on a span.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "effects/ClsidConstants.h"
#include "effects/XMLEffectSpecs.h"
#include "support/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static XMLEffectSpecs specs(L"/data/Y31903_Bramel/", true);
  XmlDocument doc;
  if (!doc.LoadBuffer(data, size, L"/*")) return 0;
  std::shared_ptr<MPEffectParam> stack = specs.ParseStack(doc, nullptr);
  std::vector<destl::SrcClip> clips;
  if (stack) stack->PlaceSoundFX(clips, 0.0f, 8.0f, 6.0f);
  const int n = doc.GetChildCount();
  for (int i = 0; i < n && i < 64; ++i) {
    const XmlNode child = doc.GetChild(i);
    specs.ParseEffect(child);
    if (auto sound = specs.ParseSoundFX(child)) sound->AddClips(clips, 1.0f, 3.0f, 2.5f);
    MPEffectParam effect(&CLSID_PictureEffect, EffectKind_Effect, false, false);
    specs.ReadParams(child, &effect);
  }
  InferParamType(reinterpret_cast<const char*>(doc.GetTextA().c_str()));
  return 0;
}
