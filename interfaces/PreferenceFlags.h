// The user's preference bits (IVXUserPrefs::GetFlags) and what each one asks of a construction.
#pragma once

#include "platform/com/Types.h"

// The style lays the music sections itself.
inline constexpr ULONG kPrefComposeMusic = 0x1;
// The user's wanted duration is used (offered as the default and handed to the music).
inline constexpr ULONG kPrefUseWantedDuration = 0x2;
// Music options, read together with kPrefComposeMusic.
inline constexpr ULONG kPrefMusicOption10 = 0x10;
inline constexpr ULONG kPrefMusicOption20 = 0x20;
// A music option too; it also lets the maximum duration exceed the music.
inline constexpr ULONG kPrefMusicOption100 = 0x100;
// The maximum duration is not bounded by the natural duration of the material.
inline constexpr ULONG kPrefMaxIgnoresNatural = 0x200;
// With kPrefPicturePlacementChosen: the pictures are spread among the clips; without it they
// stay at their item positions.
inline constexpr ULONG kPrefSpreadPictures = 0x40;
// The user chose how pictures are placed (kPrefSpreadPictures says how); without it they are
// spread.
inline constexpr ULONG kPrefPicturePlacementChosen = 0x800;
// The host's shuffle amount is read.
inline constexpr ULONG kPrefReadShuffle = 0x400;
// Each music track's gain is normalised to its peak.
inline constexpr ULONG kPrefNormaliseMusicGain = 0x1000;
