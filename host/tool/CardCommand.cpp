#include "host/tool/CardCommand.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/HostText.h"
#include "host/StandInTransforms.h"
#include "host/tool/HResultText.h"
#include "host/tool/ModuleLibrary.h"
#include "host/tool/RegisteredClasses.h"
#include "interfaces/identifiers.h"
#include "interfaces/vxstyle.h"
#include "platform/des/xtl.h"

namespace {

struct CardOptions {
  std::string project;
  std::string style;
  bool title = false;
  bool credits = false;
  std::optional<std::string> text;
  std::string out;
  bool preview = false;
};

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The style's short name (Bramel, after the module name's first underscore), its module's name
// (Y31903_Bramel), the text class's ProgID with or without its version, or its CLSID; letter
// case aside.
bool Matches(const RegisteredClass& c, const std::string& name) {
  const std::string wanted = Lower(name);
  const std::string clsid = Lower(GuidToString(c.clsid));
  if (wanted == clsid || "{" + wanted + "}" == clsid) return true;
  const std::string module = Lower(std::filesystem::path(c.module).stem().string());
  const std::size_t underscore = module.find('_');
  const std::string shortName = underscore == std::string::npos ? module : module.substr(underscore + 1);
  if (wanted == module || wanted == shortName) return true;
  const std::string progId = Lower(c.progId);
  return !progId.empty() && (wanted == progId || wanted + ".1" == progId);
}

// The registered text classes that match `name`; an error line when the registry cannot be read.
bool FindTextClasses(const std::string& name, std::vector<RegisteredClass>& found, std::string& error) {
  std::vector<RegisteredClass> classes;
  if (HRESULT hr = ListRegisteredClasses(ids::CATID_VXTexts, classes); FAILED(hr)) {
    error = "cannot read the registry: " + HResultText(hr);
    return false;
  }
  for (const RegisteredClass& c : classes)
    if (!c.module.empty() && Matches(c, name)) found.push_back(c);
  return true;
}

// The document written beside its place under a temporary name and renamed over it, so that a
// failure never leaves half a file.
bool SaveXtl(IAMTimeline* timeline, const std::string& path, std::string& error) {
  std::string text;
  if (HRESULT hr = WriteXtl(timeline, text); FAILED(hr)) {
    error = "cannot write the timeline: " + HResultText(hr);
    return false;
  }
  const std::string temporary = path + ".part";
  std::FILE* f = std::fopen(temporary.c_str(), "wb");
  if (!f) {
    error = "cannot create '" + temporary + "'";
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    error = "cannot write '" + path + "'";
    return false;
  }
  return true;
}

int RunCard(const CardOptions& o) {
  std::unique_ptr<Host> host;
  try {
    host = Host::Open(o.project);
  } catch (const std::exception& e) {
    std::cerr << "vxhost: " << e.what() << "\n";
    return 1;
  }

  std::vector<RegisteredClass> classes;
  std::string error;
  if (!FindTextClasses(o.style, classes, error)) {
    std::cerr << "vxhost: " << error << "\n";
    return 1;
  }
  if (classes.empty()) {
    std::cerr << "vxhost: no registered text class is named '" << o.style << "' (vxhost list shows the registered classes)\n";
    return 1;
  }
  if (classes.size() > 1) {
    std::cerr << "vxhost: '" << o.style << "' matches " << classes.size() << " text classes; name one by ProgID or CLSID\n";
    return 1;
  }
  const RegisteredClass& chosen = classes.front();

  ModuleLibrary module;
  if (!module.Load(chosen.module, error)) {
    std::cerr << "vxhost: cannot load '" << chosen.module << "': " << error << "\n";
    return 1;
  }
  auto getClassObject = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(module.Export("DllGetClassObject", error));
  if (!getClassObject) {
    std::cerr << "vxhost: cannot load '" << module.Path() << "': " << error << "\n";
    return 1;
  }

  // The maker's transforms, as on a full installation.
  RegisterStandInTransforms();

  int exitCode = 1;
  {
    ComPtr<IClassFactory> factory;
    ComPtr<IVXText> text;
    HRESULT hr = getClassObject(chosen.clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.ReleaseAndGetAddressOf()));
    if (SUCCEEDED(hr) && factory)
      hr = factory->CreateInstance(nullptr, IID_IVXText, reinterpret_cast<void**>(text.ReleaseAndGetAddressOf()));
    if (FAILED(hr) || !text) {
      std::cerr << "vxhost: cannot create the text class of '" << module.Path() << "': " << HResultText(FAILED(hr) ? hr : E_NOINTERFACE) << "\n";
      return 1;
    }

    const ULONG type = (o.title ? 0x10000u : 0x20000u) | (o.text ? 0x1u : 0x0u);
    text->SetParamType(type);
    if (o.text) {
      Bstr value(HostUtf8ToWide(*o.text));
      text->SetString(value.Get());
    }
    // Before the first card the format is kept for it (the answer then says there is no card yet).
    const Project& project = host->GetProject();
    text->SetTimelineFormat(project.videoFormat, project.audioFormat);

    ComPtr<IAMTimeline> timeline;
    hr = text->RenderText(timeline.ReleaseAndGetAddressOf(), o.preview ? 1 : 0);
    const char* kind = o.title ? "title" : "credits";
    if (hr == S_FALSE) {
      std::cerr << "vxhost: the " << kind << " card has no text: nothing rendered\n";
    } else if (FAILED(hr) || !timeline) {
      std::cerr << "vxhost: RenderText failed: " << HResultText(FAILED(hr) ? hr : E_FAIL) << "\n";
    } else {
      float shown = 0.0f;
      const HRESULT durationResult = text->GetDuration(&shown);
      char line[256];
      if (SUCCEEDED(durationResult)) {
        // The card's time outside the production: a title comes before it, the credits after it.
        std::snprintf(line, sizeof line, "%s card (%s): shown for %.2f s %s the production\n", kind,
                      o.preview ? "preview" : "full quality", shown, o.title ? "before" : "after");
      } else {
        std::snprintf(line, sizeof line, "%s card (%s)\n", kind, o.preview ? "preview" : "full quality");
      }
      std::cout << line;
      exitCode = 0;
      if (!o.out.empty()) {
        if (SaveXtl(timeline.Get(), o.out, error)) {
          std::cout << "saved " << o.out << "\n";
        } else {
          std::cerr << "vxhost: " << error << "\n";
          exitCode = 1;
        }
      }
    }
  }
  RevokeStandInTransforms();
  return exitCode;
}

}  // namespace

void AddCardCommand(CLI::App& app, ToolContext& context) {
  auto o = std::make_shared<CardOptions>();
  CLI::App* cmd = app.add_subcommand("card", "render a title or credits card through a style's text class");
  cmd->add_option("PROJECT", o->project, "the project file (JSON)")->required();
  cmd->add_option("--style", o->style, "the style: its short name (Bramel), a ProgID or a CLSID")->required();
  auto* title = cmd->add_flag("--title", o->title, "the opening title");
  auto* credits = cmd->add_flag("--credits", o->credits, "the closing credits");
  title->excludes(credits);
  cmd->add_option("--text", o->text, "the card's text (default: the style's own text for the locale)");
  cmd->add_option("--out", o->out, "save the card's timeline as an XTL document");
  cmd->add_flag("--preview", o->preview, "render in preview quality");
  cmd->callback([o, &context] {
    if (!o->title && !o->credits) throw CLI::ValidationError("card", "one of --title and --credits is required");
    context.exitCode = RunCard(*o);
  });
}
