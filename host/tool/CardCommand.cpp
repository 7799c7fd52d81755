#include "host/tool/CardCommand.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "host/Host.h"
#include "host/HostText.h"
#include "host/StandInTransforms.h"
#include "host/tool/HResultText.h"
#include "host/tool/Locales.h"
#include "host/tool/ModuleLibrary.h"
#include "host/tool/OutputFile.h"
#include "host/tool/ProjectCheck.h"
#include "host/tool/RegisteredClasses.h"
#include "host/tool/StyleCalls.h"
#include "interfaces/vxstyle.h"
#include "platform/des/Xtl.h"

namespace {

struct CardOptions {
  std::string project;
  std::string style;
  bool title = false;
  bool credits = false;
  std::optional<std::string> text;
  std::optional<ULONG> locale;
  std::string out;
  bool preview = false;
};

// The maker's transforms, registered as on a full installation while a card is made.
struct StandInTransformsRegistered {
  StandInTransformsRegistered() { RegisterStandInTransforms(); }
  ~StandInTransformsRegistered() { RevokeStandInTransforms(); }
  StandInTransformsRegistered(const StandInTransformsRegistered&) = delete;
  StandInTransformsRegistered& operator=(const StandInTransformsRegistered&) = delete;
};

// What the card's own timeline holds: its length (the latest end of anything in it) and the size
// of its video group.
struct CardFacts {
  double length = 0;
  unsigned width = 0, height = 0;
};

CardFacts ReadCard(const std::string& xtl) {
  CardFacts facts;
  pugi::xml_document doc;
  if (!doc.load_string(xtl.c_str())) return facts;
  for (pugi::xpath_node n : doc.select_nodes("//*[@stop]"))
    facts.length = std::max(facts.length, n.node().attribute("stop").as_double());
  if (pugi::xml_node video = doc.select_node("/timeline/group[@type='video']").node()) {
    facts.width = video.attribute("width").as_uint();
    facts.height = video.attribute("height").as_uint();
  }
  return facts;
}

// Hands the text object what the card is made of: kind, text, locale and the project's format.
void SetUpCard(IVXText* text, const CardOptions& o, const Project& project) {
  const ULONG type = (o.title ? 0x10000u : 0x20000u) | (o.text ? 0x1u : 0x0u);
  Check(text->SetParamType(type), "the text class refuses the card kind");
  if (o.text) {
    Bstr value(HostUtf8ToWide(*o.text));
    Check(text->SetString(value.Get()), "the text class refuses the text");
  }
  ComPtr<IVXText2> withLocale;
  if (FAILED(text->QueryInterface(IID_IVXText2, reinterpret_cast<void**>(withLocale.GetAddressOf()))) || !withLocale)
    throw ToolFailure{"the text class takes no locale"};
  Check(withLocale->SetLocale(o.locale.value_or(LocaleFromEnvironment())), "the text class refuses the locale");
  // Before the first card the format is kept for it (the answer then says there is no card yet).
  text->SetTimelineFormat(project.videoFormat, project.audioFormat);
}

// The rendered card as XTL text. What the text class says of the card (what its data lacked)
// is warned of; when the card fails, its word on why is the message.
std::string RenderCard(IVXText* text, const CardOptions& o) {
  ComPtr<IAMTimeline> timeline;
  const HRESULT hr = text->RenderText(timeline.ReleaseAndGetAddressOf(), o.preview ? 1 : 0);
  const std::vector<std::string> said = TakeErrorLines(text, IID_IVXText);
  if (hr == S_FALSE) throw ToolFailure{std::string("the ") + (o.title ? "title" : "credits") + " card has no text: nothing rendered"};
  if (FAILED(hr) || !timeline)
    throw ToolFailure{"the card cannot be rendered: " +
                      (FAILED(hr) && !said.empty() ? said.front() : HResultText(FAILED(hr) ? hr : E_FAIL))};
  for (const std::string& line : said) Warn(line);
  std::string xtl;
  Check(WriteXtl(timeline.Get(), xtl), "the rendered card cannot be written as XTL");
  return xtl;
}

// "title card (full quality): 4.50 s, 3.50 s of it before the production": the card's own length
// and the part of it outside the production (the rest overlaps the production). A card no longer
// than its dissolve into the production lies over it whole: "0.04 s, all of it over the
// production's start".
void PrintCard(IVXText* text, const CardOptions& o, double length, std::ostream& out) {
  const char* kind = o.title ? "title" : "credits";
  const char* quality = o.preview ? "preview" : "full quality";
  float outside = 0.0f;
  char line[256];
  // Below half of the last digit shown, the part outside would print as 0.00 s.
  constexpr double kShown = 0.005;
  if (SUCCEEDED(text->GetDuration(&outside))) {
    const double apart = std::min<double>(outside, length);
    if (apart < kShown) {
      std::snprintf(line, sizeof line, "%s card (%s): %.2f s, all of it over the production's %s\n", kind, quality,
                    length, o.title ? "start" : "end");
    } else {
      std::snprintf(line, sizeof line, "%s card (%s): %.2f s, %.2f s of it %s the production\n", kind, quality, length,
                    apart, o.title ? "before" : "after");
    }
  } else {
    std::snprintf(line, sizeof line, "%s card (%s): %.2f s\n", kind, quality, length);
  }
  out << line;
}

int RunCard(const CardOptions& o, ToolContext& context) {
  if (o.title == o.credits) throw ToolFailure{"card: give one of --title and --credits", kExitUsage};
  std::unique_ptr<Host> host = OpenProject(o.project);
  const FoundClass found = FindRegisteredClass(kTextClasses, o.style);
  // Without its data folder a text class falls back on a card of its own defaults.
  if (const std::string warning = MissingDataFolderWarning(found.entry.module, kDefaultCardsWithoutData);
      !warning.empty())
    Warn(warning);
  const std::string out = OutputPath(o.out, o.project, o.title ? "-title" : "-credits");
  const ProtectedFiles protectedFiles(o.project, host->GetProject(), found.entry.module);
  protectedFiles.Refuse(out);
  CheckOutputFolder(out);

  // The media library measures a background video in this process; its own messages are not the
  // tool's lines.
  av_log_set_level(AV_LOG_QUIET);
  ModuleLibrary module;
  StandInTransformsRegistered transforms;
  ComPtr<IVXText> text;
  CreateRegisteredObject(module, found, IID_IVXText, reinterpret_cast<void**>(text.GetAddressOf()));
  SetUpCard(text.Get(), o, host->GetProject());
  const std::string xtl = RenderCard(text.Get(), o);
  const bool toStandardOutput = WriteOutput(out, xtl, protectedFiles);
  // The summary never follows the card in the same stream.
  if (!toStandardOutput) context.written = "the card was written to '" + out + "'";
  std::ostream& summary = toStandardOutput ? std::cerr : std::cout;
  const CardFacts facts = ReadCard(xtl);
  PrintCard(text.Get(), o, facts.length, summary);
  const VX_VIDEO_FORMAT& asked = host->GetProject().videoFormat;
  if (const std::string size = LaidOutSize(asked.width, asked.height, facts.width, facts.height); !size.empty())
    summary << "output: " << size << "\n";
  summary << "written: " << out << "\n";
  return kExitDone;
}

}  // namespace

void AddCardCommand(CLI::App& app, ToolContext& context) {
  auto o = std::make_shared<CardOptions>();
  CLI::App* cmd = app.add_subcommand("card", "Render a title or credits card through a style's text class");
  cmd->add_option("PROJECT", o->project, "The project file (JSON), for its output format")->required();
  cmd->add_option("--style", o->style, "The style whose text class renders the card: its short name (Bramel), module name, ProgID or CLSID")
      ->required();
  cmd->add_flag("--title", o->title, "The opening title (give this or --credits)");
  cmd->add_flag("--credits", o->credits, "The closing credits");
  cmd->add_option("--text", o->text, "The card's text (default: the style's own text for the locale)");
  cmd->add_option_function<ULONG>("--locale", [o](const ULONG& v) { o->locale = v; },
                                  "The locale id of the card (default: from LC_ALL or LANG; the list below)")
      ->check(LocaleIds());
  cmd->add_option("--out", o->out,
                  "The XTL file to write (default: the project's name with -title.xtl or -credits.xtl, here); never "
                  "the project file or one of its media files")
      ->check(NamesAFile());
  cmd->add_flag("--preview", o->preview, "Render in preview quality");
  cmd->callback([o, &context] { context.exitCode = RunCard(*o, context); });
}
