/*
 * Implements the `details` subcommand. Its callback opens the project when one is given, then
 * finds the style's registered class, loads that class's module, and creates and initializes the
 * style. It applies any requested locale and prints the style's names, durations and capabilities
 * in that order. The options live in a shared DetailsOptions, which the command-line parser fills
 * before the callback reads it.
 */
#include "host/tool/DetailsCommand.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/Host.h"
#include "host/tool/ModuleLibrary.h"
#include "host/tool/ProjectCheck.h"
#include "host/tool/RegisteredClasses.h"
#include "host/tool/StyleCalls.h"
#include "host/tool/ToolCommand.h"

namespace {

// The name `vxhost list` shows (and `card --style` takes) for the text class a style names by its
// internal name: the registered text class of the style's own module that gives that internal
// name, as that is where the style's name comes from. Empty when none does.
std::string TextClassNamed(const std::string& internalName, const FoundClass& style) {
  std::vector<RegisteredClass> classes;
  // If the category cannot be listed, no class can be matched, and the caller prints the internal
  // name instead.
  if (FAILED(ListRegisteredClasses(kTextClasses.category, classes))) return "";
  for (const RegisteredClass& c : classes) {
    // Only text classes from the same module file as the style are tried; classes from other
    // modules are skipped without being created.
    if (c.module != style.entry.module) continue;
    try {
      // Each candidate gets its own ModuleLibrary, so the module is released (when DllCanUnloadNow
      // allows it) at the end of each iteration.
      ModuleLibrary module;
      ComPtr<IVXText> text;
      CreateRegisteredObject(module, FoundClass{c, style.moduleName}, IID_IVXText,
                             reinterpret_cast<void**>(text.GetAddressOf()));
      BSTR internal = nullptr;
      // The BSTR is freed whether or not GetInfo succeeded, before any return; a failed GetInfo
      // counts as no match.
      const bool same = SUCCEEDED(text->GetInfo(&internal, nullptr, nullptr)) && Text(internal) == internalName;
      SysFreeString(internal);
      // Prefers the ProgID and falls back to the CLSID string for a class registered without one.
      if (same) return c.progId.empty() ? GuidToString(c.clsid) : c.progId;
    } catch (const ToolFailure&) {
      // A class that cannot be made is not the one the style names.
    }
  }
  return "";
}

// Filled by the command-line parser. An empty project means no project was given. An unset locale
// leaves the style in the locale it chose itself.
struct DetailsOptions {
  std::string style;
  std::string project;
  std::optional<ULONG> locale;
};

void PrintNames(IVXStyle* style, const FoundClass& found) {
  ULONG locale = 0;
  Check(style->GetLocale(&locale), "the style gives no locale");
  UINT id = 0;
  BSTR internal = nullptr, name = nullptr, description = nullptr, icon = nullptr, sample = nullptr;
  Check(style->GetStyleDetails(&id, &internal, &name, &description, &icon, &sample), "the style gives no details");
  // The style's own display name comes first, then its module name and CLSID, so the line can be
  // traced back to the registration.
  std::printf("style: %s (%s) %s\n", Text(name).c_str(), found.moduleName.c_str(), GuidToString(found.entry.clsid).c_str());
  std::printf("id: %u\ninternal name: %s\nlocale: %lu\n", id, Text(internal).c_str(), static_cast<unsigned long>(locale));
  std::printf("description: %s\nicon: %s\nsample movie: %s\n", Text(description).c_str(), Text(icon).c_str(),
              Text(sample).c_str());
  // Every string from GetStyleDetails is released once all of them have been printed.
  for (BSTR b : {internal, name, description, icon, sample}) SysFreeString(b);

  BSTR titleStyle = nullptr, creditsStyle = nullptr;
  // When GetDefaultText fails, no text-renderer line is printed. Only the title style's name is
  // looked up; the credits style is only freed.
  if (SUCCEEDED(style->GetDefaultText(&titleStyle, &creditsStyle))) {
    const std::string internalName = Text(titleStyle);
    const std::string registered = TextClassNamed(internalName, found);
    if (!registered.empty()) {
      std::printf("text renderer: %s\n", registered.c_str());
    } else {
      std::printf("text renderer: %s (no registered text class of its module has that name)\n", internalName.c_str());
    }
    SysFreeString(titleStyle);
    SysFreeString(creditsStyle);
  }
}

// The durations the style offers the project, under the preferences the host hands it (those
// `vxhost construct` hands it too).
void PrintDurations(IVXStyle* style, Host* host, const std::string& project) {
  if (!host) {
    std::printf("durations: offered for a project (--project FILE)\n");
    return;
  }
  // The session preferences are rebuilt from the project's own preferences, as construct does.
  // This happens before UpdateStyleData so that the style reads the same preferences it would get
  // during construction.
  host->Session().Preferences() = HostPreferences(host->GetProject().preferences, std::nullopt, std::nullopt);
  // GetDurations depends on the project data loaded here, so this call must come first.
  Check(style->UpdateStyleData(host->AppInfo()), "the style cannot read the project");
  float mn = 0, mx = 0, def = 0;
  Check(style->GetDurations(&mn, &mx, &def), "the style gives no durations");
  std::printf("durations for %s: %.2f s to %.2f s, %.2f s by default\n", project.c_str(), mn, mx, def);
}

void PrintCapabilities(IVXStyle* style) {
  ULONG caps = 0;
  Check(style->GetCapabilities(&caps), "the style gives no capabilities");
  // Bits that are not in this table appear only in the hex value, not in the word list.
  static const std::pair<ULONG, const char*> kCaps[] = {
      {VX_STYLE_CAN_RANDOMIZE, "randomize"},
      {VX_STYLE_CAN_USE_ALL_SHOTS, "use all shots"},
      {VX_STYLE_CAN_DO_SMART_JOIN, "smart join"},
      {VX_STYLE_CAN_SCALE_MUSIC, "scale music"},
      {VX_STYLE_CAN_INTERLEAVE_IMAGES, "interleave pictures"},
      {VX_STYLE_CAN_REPEAT_VIDPIX, "repeat footage and pictures"},
      {VX_STYLE_CAN_REPEAT_MUSIC, "repeat music"}};
  std::string list;
  for (const auto& [bit, what] : kCaps)
    if (caps & bit) list += (list.empty() ? "" : ", ") + std::string(what);
  std::printf("capabilities: 0x%lx (%s)\n", static_cast<unsigned long>(caps), list.empty() ? "none" : list.c_str());
}

int Details(const DetailsOptions& options) {
  std::unique_ptr<Host> host;
  // The project is opened before the module is loaded, so a bad project file fails the command
  // first.
  if (!options.project.empty()) host = OpenProject(options.project);
  const FoundClass found = FindRegisteredClass(kStyleClasses, options.style);
  // A missing data folder only warns; the details are still shown.
  if (const std::string warning = MissingDataFolderWarning(found.entry.module); !warning.empty()) Warn(warning);
  ModuleLibrary module;
  // The ModuleLibrary is declared before the style, so it is destroyed after the style is released
  // and the module's code outlives the object.
  ComPtr<IVXStyle> style = CreateStyle(module, found);
  Check(style->Initialize(), "the style cannot initialize");
  // The locale is set after Initialize and before PrintNames, so the names and description come in
  // that locale.
  if (options.locale) Check(style->SetLocale(*options.locale), "the style refuses the locale");
  PrintNames(style.Get(), found);
  PrintDurations(style.Get(), host.get(), options.project);
  PrintCapabilities(style.Get());
  return kExitDone;
}

}  // namespace

void AddDetailsCommand(CLI::App& app, ToolContext& context) {
  // The options are held in a shared_ptr so that the storage outlives this function; the option
  // and callback lambdas keep it alive.
  auto details = std::make_shared<DetailsOptions>();
  CLI::App* show = app.add_subcommand("details", "Show a registered style's details as the host shows them");
  show->add_option("--style", details->style, "The style: its short name (Bramel), module name, ProgID or CLSID")
      ->required();
  show->add_option("--project", details->project, "A project file, for the durations the style offers it");
  show->add_option_function<ULONG>("--locale", [details](const ULONG& v) { details->locale = v; },
                                   "The locale id of the style's texts (1033 English; the list below)")
      ->check(LocaleIds());
  // The command's result reaches the tool through context.exitCode, not through a return value.
  show->callback([details, &context] { context.exitCode = Details(*details); });
}
