// vxhost register MODULE, unregister MODULE, list.
#pragma once

#include "host/tool/ToolCommand.h"

void AddRegistrationCommands(CLI::App& app, ToolContext& context);
