// vxhost details --style NAME [--project FILE] [--locale ID]: what the host shows of a registered
// style: identifiers, names and description in the locale, the icon and sample movie, the
// durations it offers a project and its capabilities.
#pragma once

#include "host/tool/ToolCommand.h"

void AddDetailsCommand(CLI::App& app, ToolContext& context);
