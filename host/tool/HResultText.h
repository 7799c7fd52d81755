// An HRESULT in words, for messages: "E_POINTER (0x80004003): a required pointer was null".
#pragma once

#include <string>

#include "platform/com/Types.h"

std::string HResultText(HRESULT hr);
