// What a track carries. The kind is tested both as a value and as bits: bit 1 marks the only kind
// without a volume envelope (video), bits 2 and 16 the kinds whose envelope follows each clip's
// own fade points (music, sound).
#pragma once

namespace destl {

enum class TrackKind : int {
  Video = 1,
  Music = 2,
  ClipSound = 8,
  Sound = 16,
};

constexpr int KindBits(TrackKind k) { return static_cast<int>(k); }

}  // namespace destl
