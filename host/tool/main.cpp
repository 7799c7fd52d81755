// vxhost: the host tool. Each group of subcommands is added by one function (see ToolCommand.h);
// a new group is one more line in kCommandGroups (and its header).
//
// Exit codes: 0 done, 1 an input refused or the work failed, 2 a wrong command line, 130
// interrupted. Every failure is one line on the error stream, beginning "vxhost: ".
#include <cctype>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>

#include "host/ExceptionText.h"
#include "host/tool/CardCommand.h"
#include "host/tool/ConstructCommands.h"
#include "host/tool/DetailsCommand.h"
#include "host/tool/Locales.h"
#include "host/tool/ProjectCommands.h"
#include "host/tool/RegistrationCommands.h"
#include "host/tool/ToolCommand.h"

namespace {

using CommandGroup = void (*)(CLI::App&, ToolContext&);
constexpr CommandGroup kCommandGroups[] = {
    &AddRegistrationCommands, &AddProjectCommands, &AddConstructCommands, &AddDetailsCommand, &AddCardCommand,
};

std::string Footer() {
  return "Styles are found in the registry file that VX_REGISTRY names (default: vexal/registry.txt under\n"
         "$XDG_DATA_HOME or ~/.local/share).\nLocale ids: " +
         LocaleList() +
         ".\n"
         "A project without \"flags\" gets 0x1 (the style lays the music), plus 0x2 (the duration is kept)\n"
         "when its duration is above 0; examples/README.md describes every flag.\n"
         "Exit codes: 0 done, 1 an input refused or the work failed, 2 a wrong command line, 130 interrupted.";
}

// A message as one line after "vxhost: ", beginning in lower case as the tool's own do.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
      !std::isupper(static_cast<unsigned char>(text[1])))
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Room kept for the way out once memory has run out. Letting go of what was built may itself
// need memory (the JSON library's destructors allocate as they take a large document apart), and
// an allocation failing there would end the tool without a word. The first allocation that fails
// gives the room back and fails as it would have; later ones fail as usual. Under a limit too
// tight for the most room, less is kept.
constexpr std::size_t kRoomsForTheWayOut[] = {std::size_t{32} << 20, std::size_t{8} << 20, std::size_t{1} << 20};
void* roomForTheWayOut = nullptr;

void GiveBackTheRoomAndFail() {
  std::free(roomForTheWayOut);
  roomForTheWayOut = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

int Fail(const std::string& message, int exitCode) {
  std::cerr << "vxhost: " << OneLine(message) << "\n";
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // Only address space is taken: the pages are never touched.
  for (std::size_t room : kRoomsForTheWayOut)
    if (!roomForTheWayOut) roomForTheWayOut = std::malloc(room);
  if (roomForTheWayOut) std::set_new_handler(&GiveBackTheRoomAndFail);
  CLI::App app{"vxhost: registers style modules and drives them as their host application does"};
  app.set_version_flag("--version", "vxhost " VX_VERSION);
  app.footer(Footer());
  // At most one subcommand here, and none is checked after parsing: a word that is no
  // subcommand (or an unknown flag) is then reported by name instead of as a missing subcommand.
  app.require_subcommand(0, 1);
  ToolContext context;
  for (CommandGroup add : kCommandGroups) add(app, context);
  try {
    app.parse(argc, argv);
    if (app.get_subcommands().empty()) return Fail("a subcommand is required (vxhost --help lists them)", kExitUsage);
  } catch (const CLI::ParseError& e) {
    // Help and the version are answers, on the output stream.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
    return Fail(std::string(e.what()) + " (vxhost --help)", kExitUsage);
  } catch (const ToolFailure& f) {
    return Fail(f.message, f.exitCode);
  } catch (const std::exception& e) {
    // In words: the library's own exceptions name little more than their type.
    return Fail(ExceptionText(e), kExitRefused);
  } catch (...) {
    return Fail(kUnknownExceptionText, kExitRefused);
  }
  return context.exitCode;
}
