// The Bramel style's display name and description, one row per supported locale.
#pragma once

#include "framework/LocalizedText.h"

extern const LocalizedTextEntry BramelNames[17];
extern const LocalizedTextEntry BramelDescriptions[17];
