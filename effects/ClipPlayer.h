// The clip-player effect: an animated clip file (".zeb") laid over a node as an effect or played
// between two as a transition. Every style, the catalogue and the title card build it here, so
// the player is always given its properties the same way.
#pragma once

#include <string>

#include "effects/MPEffectParam.h"

namespace effects {

// How the player is timed: told to take the transform's own Duration ("UseDXTDuration" = 1,
// what every style and the catalogue ask for), or left to its default (the title card).
enum class ClipTiming { TransformDuration, PlayerDefault };

// A clip player of `kind` (EffectKind_Effect or EffectKind_Transition: the player always has the
// automatic Progress and Duration) reading its clips from `folder` ("ZebPath"), without a clip
// file: the catalogue's prototypes get theirs from the data.
MPEffectParam MakeClipPlayer(EffectKind kind, const std::wstring& folder,
                             ClipTiming timing = ClipTiming::TransformDuration);
// The same player on the clip file ("ZebFile", the file name with its extension).
MPEffectParam MakeClipPlayer(EffectKind kind, const std::wstring& folder, const std::wstring& file,
                             ClipTiming timing = ClipTiming::TransformDuration);
// A narrow file name is widened as MPEffectParam::SetString widens it; null is the empty name.
MPEffectParam MakeClipPlayer(EffectKind kind, const std::wstring& folder, const char* file,
                             ClipTiming timing = ClipTiming::TransformDuration);

}  // namespace effects
