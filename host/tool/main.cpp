// vxhost: the host tool. Each group of subcommands is added by one function (see ToolCommand.h);
// a new group is one more line in kCommandGroups (and its header).
#include <iostream>

#include "host/tool/CardCommand.h"
#include "host/tool/ConstructCommands.h"
#include "host/tool/ProjectCommands.h"
#include "host/tool/RegistrationCommands.h"
#include "host/tool/ToolCommand.h"

namespace {

using CommandGroup = void (*)(CLI::App&, ToolContext&);
constexpr CommandGroup kCommandGroups[] = {
    &AddRegistrationCommands,
    &AddProjectCommands,
    &AddConstructCommands,
    &AddCardCommand,
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"vxhost: registers style modules and drives them as their host application does"};
  // At most one subcommand here, and none is checked after parsing: a word that is no
  // subcommand (or an unknown flag) is then reported by name instead of as a missing subcommand.
  app.require_subcommand(0, 1);
  ToolContext context;
  for (CommandGroup add : kCommandGroups) add(app, context);
  try {
    app.parse(argc, argv);
    if (app.get_subcommands().empty()) throw CLI::RequiredError("A subcommand");
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  } catch (const std::exception& e) {
    std::cerr << "vxhost: " << e.what() << "\n";
    return 1;
  }
  return context.exitCode;
}
