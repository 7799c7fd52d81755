/*
 * Builds clip-player effect parameters. The folder-only overload sets the class, kind, clip folder
 * and timing, and each file overload starts from it and adds the clip file name.
 */
#include "effects/ClipPlayer.h"

#include "effects/ClsidConstants.h"
#include "effects/TransformProperties.h"

namespace effects {

MPEffectParam MakeClipPlayer(EffectKind kind, const std::wstring& folder, ClipTiming timing) {
  MPEffectParam player(&CLSID_ZebEffect, kind);
  player.SetWideString(props::ZebPath, folder.c_str());
  // Only transform-duration timing writes a property; the player default leaves it unset.
  if (timing == ClipTiming::TransformDuration) player.SetLong(props::UseDXTDuration, 1);
  return player;
}

MPEffectParam MakeClipPlayer(EffectKind kind, const std::wstring& folder, const std::wstring& file, ClipTiming timing) {
  MPEffectParam player = MakeClipPlayer(kind, folder, timing);
  player.SetWideString(props::ZebFile, file.c_str());
  return player;
}

MPEffectParam MakeClipPlayer(EffectKind kind, const std::wstring& folder, const char* file, ClipTiming timing) {
  MPEffectParam player = MakeClipPlayer(kind, folder, timing);
  player.SetString(props::ZebFile, file);
  return player;
}

}  // namespace effects
