// The C library's multibyte code page. 0 means the "ANSI" code page, which is UTF-8 on this
// system; a process (or a test standing in for a system of another language) may set a code page
// such as 932 or 936, which then governs the narrow file names and the text object's locale.
// Process-wide, like the rest of the C library's locale state.
#pragma once

namespace crt {

int _getmbcp();
// Sets the code page (0 returns to the ANSI code page); answers 0, or -1 for a negative value.
int _setmbcp(int codePage);

}  // namespace crt
