// The animation clip reader on any bytes: the duration (records only), a full load with the
// verbose dump (into /dev/null) and the element pictures looked for beside the clip.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzScratch.h"
#include "effects/ZebReader.h"
#include "platform/win32/CodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::wstring folder = Utf8ToWide(fuzz::Scratch::Folder() + "/");
  static std::FILE* sink = std::fopen("/dev/null", "w");
  fuzz::Scratch::Write("clip.zeb", data, size);
  const float duration = GetZebDuration(folder, L"clip.zeb");
  ZebReader reader;
  reader.debugStream = sink;
  auto clip = reader.Load(folder, L"clip.zeb", true, true);
  // The two reads agree: the duration is the loaded root's span, or -1 without one.
  if (clip && clip->root && duration != -1.0f) {
    const double span = clip->root->end - clip->root->begin;
    if (static_cast<double>(duration) != static_cast<double>(static_cast<float>(span))) std::abort();
  } else if (duration != -1.0f) {
    std::abort();
  }
  if (clip) {
    for (const auto& [id, image] : clip->images) ClassifyPlaceholderTag(image);
  }
  return 0;
}
