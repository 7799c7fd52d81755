// Everything of the Win32 stand-in in one include: last error, module path, temporary folder and
// free space, code pages, critical section, multimedia timer, keyboard state.
#pragma once

#include "platform/win32/codepage.h"
#include "platform/win32/critsec.h"
#include "platform/win32/files.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/lasterror.h"
#include "platform/win32/mmtimer.h"
#include "platform/win32/module.h"
