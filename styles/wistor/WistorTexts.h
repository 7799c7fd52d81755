// The Wistor style's display name and description, one row per supported locale.
#pragma once

#include "framework/LocalizedText.h"

extern const LocalizedTextEntry WistorNames[17];
extern const LocalizedTextEntry WistorDescriptions[17];
