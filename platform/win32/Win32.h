// Everything of the Win32 stand-in in one include: last error, module path, temporary folder and
// free space, code pages, critical section, multimedia timer, keyboard state.
#pragma once

#include "platform/win32/CodePage.h"
#include "platform/win32/CritSec.h"
#include "platform/win32/Files.h"
#include "platform/win32/Keyboard.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MmTimer.h"
#include "platform/win32/Module.h"
