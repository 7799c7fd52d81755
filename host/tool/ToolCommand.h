// The tool's subcommands. Each group adds its subcommands to the application with a function
// `void AddXxxCommands(CLI::App&, ToolContext&)`; a subcommand's callback stores the process exit
// code in `ToolContext::exitCode`, or throws ToolFailure, which main turns into the one line the
// user sees.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

struct ToolContext {
  int exitCode = 0;
  // What a command wrote before its summary ("the movie was written to 'm.xtl'"), said when the
  // standard output then fails; empty when nothing was.
  std::string written;
};

// The exit codes of every subcommand.
inline constexpr int kExitDone = 0;
inline constexpr int kExitRefused = 1;       // an input was refused, or the work failed
inline constexpr int kExitUsage = 2;         // the command line itself is wrong
inline constexpr int kExitInterrupted = 130;  // as a shell reports a command ended by Ctrl-C

// A failure of a command: the line the user sees after "vxhost: ", and the exit code. An empty
// message ends the command without a line (a reader of the standard output that went away).
struct ToolFailure {
  std::string message;
  int exitCode = kExitRefused;
};

// A remark that does not stop the command, one line on the error stream.
inline void Warn(const std::string& message) { std::fprintf(stderr, "vxhost: warning: %s\n", message.c_str()); }

// Accepts a number from `low` to `high` (a whole one when `whole`), and says so otherwise.
inline CLI::Validator NumberBetween(double low, double high, bool whole = false) {
  return CLI::Validator(
      [low, high, whole](std::string& text) -> std::string {
        double value = 0;
        const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        if ((!whole || digitsOnly) && CLI::detail::lexical_cast(text, value) && value >= low && value <= high)
          return "";
        char range[96];
        std::snprintf(range, sizeof range, "%s from %.15g to %.15g", whole ? "a whole number" : "a number", low, high);
        return "'" + text + "' is not " + range;
      },
      "NUMBER");
}

// Refuses an empty file name, which names no file to write.
inline CLI::Validator NamesAFile() {
  return CLI::Validator([](std::string& text) -> std::string { return text.empty() ? "an empty name is no file" : ""; },
                        "FILE");
}
