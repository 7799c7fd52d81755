// The localized tables of the text object: the default title and credits texts (16 locales)
// and the font settings of title and credits cards for four East Asian locales.
#pragma once

#include "framework/LocalizedText.h"

// 16 rows each, locale order 1030, 1031, 1033, 3082, 1035, 1036, 1040, 1041, 1042, 1043, 1044,
// 2070, 1046, 1053, 2052, 1028, then {0, ""}. A credits row is a credit line, a line feed and a
// web address.
extern const LocalizedTextEntry DefaultTitleTexts[];
extern const LocalizedTextEntry DefaultCreditsTexts[];
// Rows for 1041, 1042, 2052 and 1028, then {0, ""}: used only for the current locale's own row.
extern const LocalizedTextEntry CjkTitleFonts[];
extern const LocalizedTextEntry CjkCreditsFonts[];
