// The tool's subcommands. Each area of the tool adds its subcommands to the application; a
// subcommand's callback stores the process exit code in `ToolContext::exitCode`.
#pragma once

#include <CLI/CLI.hpp>

struct ToolContext {
  int exitCode = 0;
};

// register MODULE, unregister MODULE, list
void AddRegistrationCommands(CLI::App& app, ToolContext& context);
