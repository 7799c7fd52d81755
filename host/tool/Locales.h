// The languages the styles' texts come in, by the locale ids a host passes.
#pragma once

#include <string>

#include "platform/com/Types.h"

// Whether the styles have texts for the locale id.
bool IsKnownLocale(ULONG locale);

// "1030 Danish, 1031 German, ...": every id with its language, for help and messages.
std::string LocaleList();

// The user's language from the environment as a locale id: LC_ALL, else LANG ("de_DE.UTF-8"
// gives 1031); 1033 (English) for any other language or when neither is set.
ULONG LocaleFromEnvironment();
