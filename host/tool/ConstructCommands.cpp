#include "host/tool/ConstructCommands.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/StyleEventSink.h"
#include "host/tool/HResultText.h"
#include "host/tool/ModuleLibrary.h"
#include "host/tool/RegisteredClasses.h"
#include "interfaces/identifiers.h"
#include "interfaces/vxstyle.h"
#include "platform/des/xtl.h"
#include "platform/win32/codepage.h"
#include "platform/registry/registry.h"

namespace {

struct ConstructOptions {
  std::string project;
  std::string style;
  std::string out;
  bool preview = false;
  std::optional<ULONG> seed;
  std::optional<double> duration;
  std::optional<ULONG> locale;
};

// A failure of the command: the one line the user sees, and the exit code.
struct Failure {
  std::string message;
  int exitCode = 1;
};

constexpr int kCancelledExit = 130;  // as a shell reports a command ended by Ctrl-C

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ---- Ctrl-C ---------------------------------------------------------------------------------

// SIGINT and SIGTERM are blocked in every thread and taken by one watcher thread, which asks the
// style to cancel. Nothing runs inside a signal handler, so the watcher may take locks and call
// the style. SIGUSR1, sent to the watcher alone, ends it.
class InterruptWatcher {
 public:
  InterruptWatcher() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    sigaddset(&set_, SIGUSR1);
    // Threads made from now on (the progress timer's among them) inherit the blocked set.
    pthread_sigmask(SIG_BLOCK, &set_, &previous_);
    started_ = pthread_create(&thread_, nullptr, &InterruptWatcher::Run, this) == 0;
  }
  ~InterruptWatcher() {
    stopping_ = true;
    if (started_) {
      pthread_kill(thread_, SIGUSR1);
      pthread_join(thread_, nullptr);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  InterruptWatcher(const InterruptWatcher&) = delete;
  InterruptWatcher& operator=(const InterruptWatcher&) = delete;

  // The style to cancel on an interrupt (null: none yet). Held without a reference: the caller
  // clears it before the style goes.
  void Watch(IVXStyle* style) {
    std::lock_guard<std::mutex> lock(mutex_);
    style_ = style;
    if (style_ && interrupted_) style_->CancelConstruction();
  }
  bool Interrupted() const { return interrupted_; }

 private:
  static void* Run(void* self) {
    auto* w = static_cast<InterruptWatcher*>(self);
    for (;;) {
      int sig = 0;
      if (sigwait(&w->set_, &sig) != 0) continue;
      if (sig == SIGUSR1) {
        if (w->stopping_) return nullptr;
        continue;
      }
      std::lock_guard<std::mutex> lock(w->mutex_);
      w->interrupted_ = true;
      if (w->style_) w->style_->CancelConstruction();
    }
  }

  sigset_t set_{};
  sigset_t previous_{};
  pthread_t thread_{};
  bool started_ = false;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> interrupted_{false};
  std::mutex mutex_;
  IVXStyle* style_ = nullptr;
};

// ---- Finding and creating the style -----------------------------------------------------------

struct FoundStyle {
  RegisteredClass entry;
  std::string moduleName;  // the module's file name without extension
};

// The registered style that `name` names: its CLSID, its ProgID (with or without the version),
// its module's name, or the short name after the module name's first underscore ("Bramel" for
// Y31903_Bramel), letter case aside.
FoundStyle FindStyle(const std::string& name) {
  std::vector<RegisteredClass> classes;
  if (HRESULT hr = ListRegisteredClasses(ids::CATID_VXStyles, classes); FAILED(hr)) {
    std::string detail = RegistryLastErrorText();
    throw Failure{"cannot read the registry: " + HResultText(hr) + (detail.empty() ? "" : ": " + detail)};
  }
  const std::optional<GUID> clsid = ParseGuid(name);
  const std::string wanted = Lower(name);
  std::vector<FoundStyle> matches;
  for (const RegisteredClass& c : classes) {
    FoundStyle found{c, std::filesystem::path(c.module).stem().string()};
    bool match = false;
    if (clsid) {
      match = *clsid == c.clsid;
    } else {
      const std::string progId = Lower(c.progId);
      const std::string module = Lower(found.moduleName);
      std::string independent = progId;
      if (size_t dot = progId.rfind('.'); dot != std::string::npos && dot > progId.find('.') &&
                                          progId.find_first_not_of("0123456789", dot + 1) == std::string::npos)
        independent = progId.substr(0, dot);
      const size_t underscore = module.find('_');
      const std::string shortName = underscore == std::string::npos ? module : module.substr(underscore + 1);
      match = wanted == progId || wanted == independent || wanted == module || wanted == shortName;
    }
    if (match) matches.push_back(found);
  }
  if (matches.empty())
    throw Failure{"no registered style is named '" + name + "' (vxhost list shows the registered styles)"};
  if (matches.size() > 1) {
    std::string which;
    for (const FoundStyle& f : matches) which += (which.empty() ? "" : ", ") + GuidToString(f.entry.clsid);
    throw Failure{"the name '" + name + "' fits " + std::to_string(matches.size()) + " registered styles (" + which +
                  "); name one by its CLSID"};
  }
  if (matches.front().entry.module.empty())
    throw Failure{"the style " + GuidToString(matches.front().entry.clsid) + " has no module registered"};
  return matches.front();
}

// The style object from its module's class factory, as the host makes it.
ComPtr<IVXStyle> CreateStyle(ModuleLibrary& module, const FoundStyle& found) {
  std::string error;
  if (!module.Load(found.entry.module, error))
    throw Failure{"cannot load the style module '" + found.entry.module + "': " + error};
  using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
  auto getClassObject = reinterpret_cast<GetClassObjectFn>(module.Export("DllGetClassObject", error));
  if (!getClassObject) throw Failure{"cannot use the style module '" + module.Path() + "': " + error};
  ComPtr<IClassFactory> factory;
  HRESULT hr = getClassObject(found.entry.clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.GetAddressOf()));
  if (FAILED(hr) || !factory)
    throw Failure{"the style module '" + module.Path() + "' gives no class factory for " +
                  GuidToString(found.entry.clsid) + ": " + HResultText(FAILED(hr) ? hr : E_POINTER)};
  ComPtr<IVXStyle> style;
  hr = factory->CreateInstance(nullptr, IID_IVXStyle, reinterpret_cast<void**>(style.GetAddressOf()));
  if (FAILED(hr) || !style) throw Failure{"cannot create the style: " + HResultText(FAILED(hr) ? hr : E_POINTER)};
  return style;
}

// ---- Progress bar ----------------------------------------------------------------------------

// Draws the style's progress events on the terminal's error stream, one line redrawn in place.
class ProgressBar {
 public:
  // What the bar is showing: "constructing", "rendering".
  void SetLabel(const char* label) {
    std::lock_guard<std::mutex> lock(mutex_);
    label_ = label;
  }
  void Show(LONG progress, LONG total) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int percent = total > 0 ? static_cast<int>(std::lround(100.0 * std::clamp<double>(progress, 0, total) / total)) : 0;
    constexpr int kWidth = 40;
    const int filled = percent * kWidth / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kWidth - filled), ' ');
    std::fprintf(stderr, "\r%-12s [%s] %3d%%", label_, bar.c_str(), percent);
    std::fflush(stderr);
    drawn_ = true;
  }
  // Ends the line, once something was drawn.
  void Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (drawn_) std::fputc('\n', stderr);
    drawn_ = false;
  }

 private:
  std::mutex mutex_;
  const char* label_ = "";
  bool drawn_ = false;
};

// ---- Writing the XTL -------------------------------------------------------------------------

// Writes `text` to `path` through a temporary file beside it that is renamed over it at the end,
// so an interrupted or failed write never leaves a half-written file under the name. The rename
// does not happen once `interrupted` says so.
void WriteAtomically(const std::string& path, const std::string& text, const InterruptWatcher& interrupts) {
  std::filesystem::path target(path);
  std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = mkstemp(pattern.data());
  if (fd < 0) throw Failure{"cannot write '" + path + "': " + std::strerror(errno)};
  struct Remover {
    std::string path;
    bool keep = false;
    ~Remover() {
      if (!keep) ::unlink(path.c_str());
    }
  } temporary{pattern};
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : EIO;
      ::close(fd);
      throw Failure{"cannot write '" + path + "': " + std::strerror(e)};
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) throw Failure{"cannot write '" + path + "': " + std::strerror(errno)};
  if (interrupts.Interrupted()) throw Failure{"interrupted: no movie was written", kCancelledExit};
  // The file's mode follows the user's umask, as any new file would.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(pattern.c_str(), 0666 & ~mask);
  if (::rename(pattern.c_str(), path.c_str()) != 0)
    throw Failure{"cannot write '" + path + "': " + std::strerror(errno)};
  temporary.keep = true;
}

// ---- Summary ---------------------------------------------------------------------------------

struct MovieFacts {
  double length = 0;
  int footage = 0;
  int pictures = 0;
  int transitions = 0;
  int effects = 0;
};

// What the rendered movie holds, read from its XTL text: the video group's clips (footage with a
// source file, pictures as colour clips), transitions and effects.
MovieFacts ReadFacts(const std::string& xtl) {
  MovieFacts facts;
  pugi::xml_document doc;
  if (!doc.load_string(xtl.c_str())) return facts;
  for (pugi::xml_node group : doc.child("timeline").children("group")) {
    if (std::string(group.attribute("type").as_string()) != "video") continue;
    for (pugi::xpath_node n : group.select_nodes(".//clip")) {
      pugi::xml_node clip = n.node();
      if (clip.attribute("src")) {
        ++facts.footage;
      } else {
        ++facts.pictures;
      }
      facts.length = std::max(facts.length, clip.attribute("stop").as_double());
    }
    facts.transitions += static_cast<int>(group.select_nodes(".//transition").size());
    facts.effects += static_cast<int>(group.select_nodes(".//effect").size());
  }
  return facts;
}

std::string StatusText(LONG status) {
  if (status == 0) return "0 (no remarks)";
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%X", static_cast<unsigned>(status));
  std::string text = hex;
  const struct {
    LONG bit;
    const char* what;
  } bits[] = {{VX_MAKE_ALL_OK, "all ok"},
              {VX_MAKE_NOT_ALL_IMAGES, "not every picture used"},
              {VX_MAKE_NOT_ALL_HL, "not every highlight shown"},
              {VX_MAKE_HAD2REPEAT, "material repeated"},
              {VX_MAKE_HAD2REPEATMUSIC, "music repeated"}};
  std::string words;
  for (const auto& b : bits)
    if (status & b.bit) words += (words.empty() ? "" : ", ") + std::string(b.what);
  return words.empty() ? text : text + " (" + words + ")";
}

// ---- The command -------------------------------------------------------------------------------

int Construct(const ConstructOptions& options) {
  // Blocks the interrupt signals before any thread is made, so only the watcher receives them.
  InterruptWatcher interrupts;
  ProgressBar bar;
  try {
    std::unique_ptr<Host> host;
    try {
      host = Host::Open(options.project);
    } catch (const std::exception& e) {
      throw Failure{e.what()};
    }
    UserPreferences& prefs = host->Session().Preferences();
    if (options.seed) prefs.seed = *options.seed;
    if (options.duration) prefs.duration = static_cast<float>(*options.duration);

    const FoundStyle found = FindStyle(options.style);
    std::string out = options.out;
    if (out.empty()) out = std::filesystem::path(options.project).stem().string() + ".xtl";
    // A folder that cannot take the file is said before the work, not after it.
    {
      const std::filesystem::path parent = std::filesystem::path(out).parent_path();
      const std::string folder = parent.empty() ? "." : parent.string();
      if (::access(folder.c_str(), W_OK) != 0)
        throw Failure{"cannot write '" + out + "': " + std::strerror(errno)};
    }

    // The module outlives every object it made; the host outlives the style that holds its objects.
    ModuleLibrary module;
    ComPtr<IVXStyle> style = CreateStyle(module, found);
    struct Unwatch {
      InterruptWatcher& w;
      ~Unwatch() { w.Watch(nullptr); }
    } unwatch{interrupts};
    interrupts.Watch(style.Get());

    auto check = [&](HRESULT hr, const char* what) {
      if (FAILED(hr)) throw Failure{std::string(what) + ": " + HResultText(hr)};
    };
    check(style->Initialize(), "the style cannot initialize");
    if (options.locale) check(style->SetLocale(*options.locale), "the style refuses the locale");
    std::string styleName = found.moduleName;
    {
      BSTR localName = nullptr;
      if (SUCCEEDED(style->GetStyleDetails(nullptr, nullptr, &localName, nullptr, nullptr, nullptr)) && localName &&
          *localName) {
        if (auto text = WideToMultiByte(std::wstring_view(localName), CP_UTF8)) styleName = *text + " (" + found.moduleName + ")";
      }
      SysFreeString(localName);
    }

    ComPtr<StyleEventSink> sink;
    ULONG cookie = 0;
    if (::isatty(STDERR_FILENO)) {
      sink = ComPtr<StyleEventSink>(new StyleEventSink(host->SharedControl()));
      sink->OnEvent([&bar](LONG progress, LONG total) { bar.Show(progress, total); });
      check(style->Advise(sink.Get(), &cookie), "the style refuses the progress sink");
    }
    struct Unadvise {
      IVXStyle* s;
      ULONG cookie;
      ~Unadvise() {
        if (cookie) s->UnAdvise(cookie);
      }
    } unadvise{style.Get(), cookie};

    check(style->UpdateStyleData(host->AppInfo()), "the style cannot read the project");
    bar.SetLabel("constructing");
    const HRESULT made = style->ConstructVexal(host->AppInfo(), nullptr);
    bar.Finish();
    if (made == S_FALSE || interrupts.Interrupted()) throw Failure{"interrupted: the construction was cancelled", kCancelledExit};
    check(made, "the construction failed");

    _VX_VEXAL_MAKE_STATUS status{};
    check(style->GetPostMakeStatus(&status), "the style gives no make status");
    double statEffects = -1, statTransitions = -1;
    ComPtr<IVXMakeStat> stat;
    if (SUCCEEDED(style->QueryInterface(IID_IVXMakeStat, reinterpret_cast<void**>(stat.GetAddressOf()))) && stat) {
      if (FAILED(stat->GetStat(1, &statEffects, nullptr))) statEffects = -1;
      if (FAILED(stat->GetStat(2, &statTransitions, nullptr))) statTransitions = -1;
    }

    const Project& project = host->GetProject();
    check(style->SetTimelineFormat(project.videoFormat, project.audioFormat), "the style refuses the output format");
    bar.SetLabel("rendering");
    IAMTimeline* rendered = nullptr;
    LONG preview = options.preview ? 1 : 0;
    const HRESULT renderResult = style->ProcessVexalTimeLine(host->AppInfo(), &rendered, &preview);
    bar.Finish();
    ComPtr<IAMTimeline> timeline;
    timeline.Attach(rendered);
    check(renderResult, "the movie cannot be rendered");
    if (!timeline) throw Failure{"the movie cannot be rendered: " + HResultText(E_POINTER)};
    if (interrupts.Interrupted()) throw Failure{"interrupted: no movie was written", kCancelledExit};

    std::string xtl;
    check(WriteXtl(timeline.Get(), xtl), "the rendered movie cannot be written as XTL");
    WriteAtomically(out, xtl, interrupts);

    const MovieFacts facts = ReadFacts(xtl);
    char line[256];
    std::cout << "style: " << styleName << " " << GuidToString(found.entry.clsid) << "\n";
    std::snprintf(line, sizeof line, "movie: %.2f s, %d cuts (%d footage, %d pictures), %d transitions, %d effects%s\n",
                  facts.length, facts.footage + facts.pictures, facts.footage, facts.pictures, facts.transitions,
                  facts.effects, options.preview ? ", preview" : "");
    std::cout << line;
    std::cout << "make status: " << StatusText(status) << "\n";
    std::snprintf(line, sizeof line, "statistics: %.0f effects, %.0f transition entries\n", statEffects, statTransitions);
    std::cout << line;
    std::cout << "written: " << out << "\n";
    return 0;
  } catch (const Failure& f) {
    bar.Finish();
    std::cerr << "vxhost: " << f.message << "\n";
    return f.exitCode;
  } catch (const std::exception& e) {
    bar.Finish();
    std::cerr << "vxhost: " << e.what() << "\n";
    return 1;
  }
}

// ---- vxhost details --------------------------------------------------------------------------

struct DetailsOptions {
  std::string style;
  std::string project;
  std::optional<ULONG> locale;
};

std::string Text(BSTR b) { return b ? WideToUtf8Lossy(std::wstring_view(b, SysStringLen(b))) : std::string(); }

// What the host shows of a style: identifiers, names and description in the locale, the icon and
// sample movie, the durations it offers for a project and its capabilities.
int Details(const DetailsOptions& options) {
  try {
    std::unique_ptr<Host> host;
    if (!options.project.empty()) {
      try {
        host = Host::Open(options.project);
      } catch (const std::exception& e) {
        throw Failure{e.what()};
      }
    }
    const FoundStyle found = FindStyle(options.style);
    ModuleLibrary module;
    ComPtr<IVXStyle> style = CreateStyle(module, found);
    auto check = [&](HRESULT hr, const char* what) {
      if (FAILED(hr)) throw Failure{std::string(what) + ": " + HResultText(hr)};
    };
    check(style->Initialize(), "the style cannot initialize");
    if (options.locale) check(style->SetLocale(*options.locale), "the style refuses the locale");
    ULONG locale = 0;
    check(style->GetLocale(&locale), "the style gives no locale");

    UINT id = 0;
    BSTR internal = nullptr, name = nullptr, description = nullptr, icon = nullptr, sample = nullptr;
    check(style->GetStyleDetails(&id, &internal, &name, &description, &icon, &sample), "the style gives no details");
    std::printf("style: %s (%s) %s\n", Text(name).c_str(), found.moduleName.c_str(),
                GuidToString(found.entry.clsid).c_str());
    std::printf("id: %u\ninternal name: %s\nlocale: %lu\n", id, Text(internal).c_str(),
                static_cast<unsigned long>(locale));
    std::printf("description: %s\nicon: %s\nsample movie: %s\n", Text(description).c_str(), Text(icon).c_str(),
                Text(sample).c_str());
    for (BSTR b : {internal, name, description, icon, sample}) SysFreeString(b);

    BSTR titleStyle = nullptr, creditsStyle = nullptr;
    if (SUCCEEDED(style->GetDefaultText(&titleStyle, &creditsStyle))) {
      std::printf("text renderer: %s\n", Text(titleStyle).c_str());
      SysFreeString(titleStyle);
      SysFreeString(creditsStyle);
    }

    if (host) {
      check(style->UpdateStyleData(host->AppInfo()), "the style cannot read the project");
      float mn = 0, mx = 0, def = 0;
      check(style->GetDurations(&mn, &mx, &def), "the style gives no durations");
      std::printf("durations for %s: %.2f s to %.2f s, %.2f s by default\n", options.project.c_str(), mn, mx, def);
    } else {
      std::printf("durations: offered for a project (--project FILE)\n");
    }

    ULONG caps = 0;
    check(style->GetCapabilities(&caps), "the style gives no capabilities");
    static const std::pair<ULONG, const char*> kCaps[] = {
        {VX_STYLE_CAN_RANDOMIZE, "randomize"},           {VX_STYLE_CAN_USE_ALL_SHOTS, "use all shots"},
        {VX_STYLE_CAN_DO_SMART_JOIN, "smart join"},      {VX_STYLE_CAN_SCALE_MUSIC, "scale music"},
        {VX_STYLE_CAN_INTERLEAVE_IMAGES, "interleave pictures"}, {VX_STYLE_CAN_REPEAT_VIDPIX, "repeat footage and pictures"},
        {VX_STYLE_CAN_REPEAT_MUSIC, "repeat music"}};
    std::string list;
    for (const auto& [bit, what] : kCaps)
      if (caps & bit) list += (list.empty() ? "" : ", ") + std::string(what);
    std::printf("capabilities: 0x%lx (%s)\n", static_cast<unsigned long>(caps), list.empty() ? "none" : list.c_str());
    style.Reset();
    return 0;
  } catch (const Failure& f) {
    std::fprintf(stderr, "vxhost details: %s\n", f.message.c_str());
    return f.exitCode;
  }
}

}  // namespace

void AddConstructCommands(CLI::App& app, ToolContext& context) {
  auto options = std::make_shared<ConstructOptions>();
  CLI::App* cmd = app.add_subcommand(
      "construct", "Make a movie of a project with a registered style and save it as XTL, as the host does");
  cmd->add_option("PROJECT", options->project, "The project file (JSON)")->required();
  cmd->add_option("--style", options->style, "The style: its short name (Bramel), ProgID or CLSID")->required();
  cmd->add_option("--out", options->out, "The XTL file to write (default: the project's name with .xtl)");
  cmd->add_flag("--preview", options->preview, "Render in preview quality");
  cmd->add_option_function<ULONG>("--seed", [options](const ULONG& v) { options->seed = v; },
                                  "The random seed, in place of the project's");
  cmd->add_option_function<double>(
         "--duration", [options](const double& v) { options->duration = v; },
         "The wanted duration in seconds, in place of the project's")
      ->check(CLI::Range(0.0, 1.0e6));
  cmd->add_option_function<ULONG>("--locale", [options](const ULONG& v) { options->locale = v; },
                                  "The locale id of the style's texts (1033: English)");
  cmd->callback([options, &context] { context.exitCode = Construct(*options); });

  auto details = std::make_shared<DetailsOptions>();
  CLI::App* show = app.add_subcommand("details", "Show a registered style's details as the host shows them");
  show->add_option("--style", details->style, "The style: its short name (Bramel), ProgID or CLSID")->required();
  show->add_option("--project", details->project, "A project file, for the durations the style offers it");
  show->add_option_function<ULONG>("--locale", [details](const ULONG& v) { details->locale = v; },
                                   "The locale id of the style's texts (1033: English)");
  show->callback([details, &context] { context.exitCode = Details(*details); });
}
