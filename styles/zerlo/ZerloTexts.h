// The Zerlo style's display name and description, one row per supported locale.
#pragma once

#include "framework/LocalizedText.h"

extern const LocalizedTextEntry ZerloNames[17];
extern const LocalizedTextEntry ZerloDescriptions[17];
