// The keyboard state. There is no keyboard to ask: every key reads as up and not toggled, so
// anything tied to a toggled key (a debugging caption under NUM LOCK) stays off.
#pragma once

#include "platform/com/Types.h"

inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_CAPITAL = 0x14;
inline constexpr int VK_NUMLOCK = 0x90;
inline constexpr int VK_SCROLL = 0x91;

inline SHORT GetKeyState(int) { return 0; }
