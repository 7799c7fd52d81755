// vxhost: the host tool. Each group of subcommands is added by one function (see ToolCommand.h);
// a new group is one more line in kCommandGroups (and its header).
//
// Exit codes: 0 done, 1 an input refused or the work failed, 2 a wrong command line, 130
// interrupted. Every failure is one line on the error stream, beginning "vxhost: ", but for a
// reader of the standard output that went away, which ends the tool with 1 in silence.
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <new>
#include <string>

#include <unistd.h>

#include "host/ExceptionText.h"
#include "host/tool/CardCommand.h"
#include "host/tool/ConstructCommands.h"
#include "host/tool/DetailsCommand.h"
#include "host/tool/Locales.h"
#include "host/tool/ProjectCommands.h"
#include "host/tool/RegistrationCommands.h"
#include "host/tool/StandardOutput.h"
#include "host/tool/ToolCommand.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VX_WRAP_ALLOCATIONS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define VX_WRAP_ALLOCATIONS 0
#endif
#endif
#ifndef VX_WRAP_ALLOCATIONS
#define VX_WRAP_ALLOCATIONS 1
#endif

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
//
// "Any allocation" means the libraries' too: the XML, picture and media libraries allocate with
// malloc, and a failure there is turned into the tool's out-of-memory failure by the code that
// called them, whose way out needs the room as much. So the C library's allocation functions are
// wrapped here, in the program, where they take the place of the C library's own for every
// library and module of the process (the C library lets a program replace them); each calls the
// C library's and, when that fails, gives the room back. Nothing else changes: the memory is the C
// library's, freed by its free. A sanitizer replaces these functions itself, so under one the
// wrappers are left out and operator new's handler alone gives the room back.
constexpr std::size_t kRoomsForTheWayOut[] = {std::size_t{32} << 20, std::size_t{8} << 20, std::size_t{1} << 20};
std::atomic<void*> roomForTheWayOut{nullptr};

void GiveBackTheRoom() noexcept {
  if (void* room = roomForTheWayOut.exchange(nullptr)) {
    const int saved = errno;
    std::free(room);
    errno = saved;
  }
}

void GiveBackTheRoomAndFail() {
  GiveBackTheRoom();
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

// One line on the error stream; an empty message says nothing (a failure the user has already seen
// the cause of, such as a reader of the standard output that went away). When the line itself
// cannot be made (memory has run out), the message goes out as it is.
int Fail(const std::string& message, int exitCode) noexcept {
  if (message.empty()) return exitCode;
  try {
    std::cerr << "vxhost: " << OneLine(message) << "\n";
  } catch (...) {
    std::fputs("vxhost: ", stderr);
    std::fputs(message.c_str(), stderr);
    std::fputs("\n", stderr);
  }
  return exitCode;
}

// The failure that ended the command, in words.
int FailWith(const std::exception_ptr& failure) noexcept {
  try {
    try {
      std::rethrow_exception(failure);
    } catch (const ToolFailure& f) {
      return Fail(f.message, f.exitCode);
    } catch (const std::exception& e) {
      // In words: the library's own exceptions name little more than their type.
      return Fail(ExceptionText(e), kExitRefused);
    } catch (...) {
      return Fail(kUnknownExceptionText, kExitRefused);
    }
  } catch (...) {
    // The words themselves could not be made.
    return Fail("out of memory", kExitRefused);
  }
}

// Every step, the setting up of the commands too, inside the handler that names a failure.
int Run(int argc, char** argv, ToolContext& context) noexcept {
  try {
    CLI::App app{"vxhost: registers style modules and drives them as their host application does"};
    app.set_version_flag("--version", "vxhost " VX_VERSION);
    app.footer(Footer());
    // At most one subcommand here, and none is checked after parsing: a word that is no
    // subcommand (or an unknown flag) is then reported by name instead of as a missing subcommand.
    app.require_subcommand(0, 1);
    for (CommandGroup add : kCommandGroups) add(app, context);
    try {
      app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
      // Help and the version are answers, on the output stream.
      if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
      return Fail(std::string(e.what()) + " (vxhost --help)", kExitUsage);
    }
    if (app.get_subcommands().empty()) return Fail("a subcommand is required (vxhost --help lists them)", kExitUsage);
    return context.exitCode;
  } catch (...) {
    return FailWith(std::current_exception());
  }
}

// The standard output flushed and closed, and its failure said; a reader that went away (EPIPE)
// ends the tool with exit code 1 in silence, as it ends a pipeline. A document already written
// stays, and the message says where.
int FinishOutput(int exitCode, const ToolContext& context) noexcept {
  const int error = FinishStandardOutput();
  if (error == 0) return exitCode;
  const int code = exitCode == kExitDone ? kExitRefused : exitCode;
  if (error == EPIPE) return code;
  try {
    std::string message = std::string("cannot write the standard output: ") + std::strerror(error);
    if (!context.written.empty()) message += " (" + context.written + ")";
    return Fail(message, code);
  } catch (...) {
    return Fail("cannot write the standard output", code);
  }
}

// The objects of the program's own files (the command-line library's validators among them) are
// made before main, where no handler can catch an allocation that fails: std::terminate would end
// the tool with an abort and the library's words. Until main begins, an uncaught failure of memory
// is said in the tool's words instead, exit 1; nothing has been done yet, so nothing is left behind.
// Any other way to terminate is left to the handler it would have met.
std::terminate_handler terminateBeforeMain = nullptr;

[[noreturn]] void FailBeforeMain() noexcept {
  bool memory = false;
  try {
    if (std::exception_ptr failure = std::current_exception()) std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    memory = true;
  } catch (...) {
  }
  if (!memory) {
    if (terminateBeforeMain) terminateBeforeMain();
    std::abort();
  }
  static const char kLine[] = "vxhost: out of memory\n";
  if (::write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
    // Nothing more can be said.
  }
  _exit(kExitRefused);
}

// Runs before the program's other static objects are made (a lower priority number runs first).
__attribute__((constructor(101))) void SayFailuresBeforeMain() {
  terminateBeforeMain = std::set_terminate(&FailBeforeMain);
}

}  // namespace

#if VX_WRAP_ALLOCATIONS
// The C library's own allocation functions, which it exports for a program that replaces them.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) {
  void* block = __libc_malloc(size);
  if (!block) GiveBackTheRoom();
  return block;
}

void* calloc(std::size_t count, std::size_t size) {
  void* block = __libc_calloc(count, size);
  if (!block) GiveBackTheRoom();
  return block;
}

// A size of 0 frees the block and answers null, which is no failure.
void* realloc(void* block, std::size_t size) {
  void* moved = __libc_realloc(block, size);
  if (!moved && size > 0) GiveBackTheRoom();
  return moved;
}

void* memalign(std::size_t alignment, std::size_t size) {
  void* block = __libc_memalign(alignment, size);
  if (!block) GiveBackTheRoom();
  return block;
}

// As the C library's: an alignment that is no power of two times the size of a pointer is refused.
int posix_memalign(void** block, std::size_t alignment, std::size_t size) {
  if (alignment == 0 || alignment % sizeof(void*) != 0 ||
      ((alignment / sizeof(void*)) & (alignment / sizeof(void*) - 1)))
    return EINVAL;
  const int saved = errno;
  void* made = __libc_memalign(alignment, size);
  errno = saved;
  if (!made) {
    GiveBackTheRoom();
    return ENOMEM;
  }
  *block = made;
  return 0;
}
}
#endif

int main(int argc, char** argv) {
  // From here every failure is caught and named; a terminate is a fault of the program again.
  std::set_terminate(terminateBeforeMain);
  // Only address space is taken: the pages are never touched.
  for (std::size_t room : kRoomsForTheWayOut)
    if (!roomForTheWayOut.load()) roomForTheWayOut = std::malloc(room);
  if (roomForTheWayOut.load()) std::set_new_handler(&GiveBackTheRoomAndFail);
  TakeOverStandardOutput();
  ToolContext context;
  const int exitCode = Run(argc, argv, context);
  return FinishOutput(exitCode, context);
}
