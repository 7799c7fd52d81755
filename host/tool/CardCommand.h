// `vxhost card PROJECT --style NAME --title|--credits [--text T] [--locale ID] [--out FILE.xtl]
// [--preview]`: renders one title or credits card through the registered text class of a style,
// with the project's output format, and saves it as an XTL document.
#pragma once

#include "host/tool/ToolCommand.h"

void AddCardCommand(CLI::App& app, ToolContext& context);
