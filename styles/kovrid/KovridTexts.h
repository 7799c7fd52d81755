// The Kovrid style's display name and description, one row per supported locale.
#pragma once

#include "framework/LocalizedText.h"

extern const LocalizedTextEntry KovridNames[17];
extern const LocalizedTextEntry KovridDescriptions[17];
