// The tool's subcommands. Each group adds its subcommands to the application with a function
// `void AddXxxCommands(CLI::App&, ToolContext&)`; a subcommand's callback stores the process exit
// code in `ToolContext::exitCode`.
#pragma once

#include <CLI/CLI.hpp>

struct ToolContext {
  int exitCode = 0;
};
