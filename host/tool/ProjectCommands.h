// `vxhost project FILE`: reads a project file as the host does and tells what it holds, or the one
// message that says where and why it was refused.
#pragma once

#include "host/tool/ToolCommand.h"

void AddProjectCommands(CLI::App& app, ToolContext& context);
