// The kinds of transition that the editing services' own transforms perform: an index into the
// transition-kind table (TransParam.cpp). Any value outside 0..16 is a kind without a transform.
#pragma once

namespace destl {

using TransitionKind = int;

namespace TransitionKinds {
inline constexpr TransitionKind CUT = 0;
inline constexpr TransitionKind TRANSITION = 1;
inline constexpr TransitionKind BLINDS = 2;
inline constexpr TransitionKind COMPOSITOR = 3;
inline constexpr TransitionKind FADE = 4;
inline constexpr TransitionKind IRIS = 5;
inline constexpr TransitionKind KEY = 6;
inline constexpr TransitionKind PIXELATE = 7;
inline constexpr TransitionKind RADIAL_WIPE = 8;
inline constexpr TransitionKind SLIDE = 9;
inline constexpr TransitionKind SPIRAL = 10;
inline constexpr TransitionKind STRETCH = 11;
inline constexpr TransitionKind WHEEL = 12;
inline constexpr TransitionKind WIPE = 13;
inline constexpr TransitionKind ZIGZAG = 14;
inline constexpr TransitionKind BARN = 15;
inline constexpr TransitionKind INSET = 16;
inline constexpr int kCount = 17;
}  // namespace TransitionKinds

}  // namespace destl
