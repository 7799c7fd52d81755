/*
 * Keeps one ZebClipInfo per clip name, filled by reading the .zeb file on the first lookup; later
 * lookups, failed ones included, are answered from the map. MakeClipEffect looks its clip up
 * first, then builds a player for the same file.
 */
#include "styles/kovrid/ZebSequencer.h"

#include "effects/ClipPlayer.h"
#include "effects/ZebReader.h"

namespace style {

ZebSequencer::ZebSequencer(const wchar_t* folder) : folder_(folder ? folder : L"") {}

ZebClipInfo& ZebSequencer::LookupClip(const char* name) {
  const std::string key = name ? name : "";
  auto found = clips_.find(key);
  if (found != clips_.end()) return found->second;
  // The names are plain ASCII: widened character by character.
  std::wstring file;
  // Casting through unsigned char keeps bytes above 127 from turning negative.
  for (char c : key) file.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  file += L".zeb";
  const ZebLength length = ReadZebLength(folder_, file);
  ZebClipInfo info;
  info.duration = length.seconds;
  info.missing = length.missing;
  info.problem = length.problem;
  // References into a std::map stay valid across later insertions, so the one GetClip returns
  // outlives further lookups.
  return clips_.emplace(key, info).first->second;
}

float ZebSequencer::GetClipDuration(const char* name) { return LookupClip(name).duration; }

std::unique_ptr<MPEffectParam> ZebSequencer::MakeClipEffect(const char* name, int use) {
  LookupClip(name);
  const std::string file = std::string(name ? name : "") + ".zeb";
  return std::make_unique<MPEffectParam>(effects::MakeClipPlayer(
      use == kUseTransition ? EffectKind_Transition : EffectKind_Effect, folder_, file.c_str()));
}

}  // namespace style
