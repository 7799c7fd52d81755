// The multimedia timer: a callback on a thread of its own, after a delay (once) or every delay
// milliseconds (periodic).
//
// timeKillEvent is always synchronous: when it returns, no callback of that timer runs or will
// run. A callback may kill its own timer: the kill then returns at once and the callback that is
// running is the last one.
#pragma once

#include "platform/com/Types.h"

using MMRESULT = UINT;
using LPTIMECALLBACK = void (*)(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);

inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

inline constexpr UINT TIME_ONESHOT = 0x0000;
inline constexpr UINT TIME_PERIODIC = 0x0001;
inline constexpr UINT TIME_CALLBACK_FUNCTION = 0x0000;
inline constexpr UINT TIME_CALLBACK_EVENT_SET = 0x0010;
inline constexpr UINT TIME_CALLBACK_EVENT_PULSE = 0x0020;
inline constexpr UINT TIME_KILL_SYNCHRONOUS = 0x0100;

// Starts a timer; answers its id (never 0), or 0 for a zero delay, a null callback or an event
// callback (only function callbacks exist here). `resolution` is accepted and not needed.
MMRESULT timeSetEvent(UINT delay, UINT resolution, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// Stops a timer; MMSYSERR_INVALPARAM for an id that is not running (never started, already
// killed, or a one-shot timer that has fired).
MMRESULT timeKillEvent(UINT timerId);
