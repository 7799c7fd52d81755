#include "host/tool/ConstructCommands.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "host/Host.h"
#include "host/StyleEventSink.h"
#include "host/tool/HResultText.h"
#include "host/tool/InterruptWatcher.h"
#include "host/tool/Locales.h"
#include "host/tool/OutputFile.h"
#include "host/tool/ProgressBar.h"
#include "host/tool/ProjectCheck.h"
#include "host/tool/StyleCalls.h"
#include "interfaces/PreferenceFlags.h"
#include "platform/des/Xtl.h"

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

// Whether `remark` is the style's word on a picture that the check before the construction
// already named (among `checkLines`, from UnreadablePictures): the style takes a picture it cannot
// read for black and says so, and one line for each picture is enough.
bool NamedByTheCheck(const std::string& remark, const std::vector<std::string>& checkLines) {
  static const std::string kStyleSays = "the picture '";
  static const std::string kUndecoded = "' could not be decoded (";
  if (!remark.starts_with(kStyleSays)) return false;
  const std::size_t end = remark.find(kUndecoded, kStyleSays.size());
  if (end == std::string::npos) return false;
  const std::string named = "cannot read the picture '" + remark.substr(kStyleSays.size(), end - kStyleSays.size()) + "': ";
  for (const std::string& line : checkLines)
    if (line.starts_with(named)) return true;
  return false;
}

// How the style's word on a placement's scratch file that found no room begins.
constexpr char kNoRoomForTheScratchFile[] = "no room for the placement's scratch file";

// The durations a style offers a project (seconds).
struct Durations {
  float min = 0, max = 0, def = 0;
};

// What the rendered movie holds, read from its XTL text: the video group's clips (footage with a
// source file, pictures as colour clips), transitions and effects.
struct MovieFacts {
  double length = 0;
  int footage = 0;
  int pictures = 0;
  int transitions = 0;
  int effects = 0;
  unsigned width = 0, height = 0;  // the video group's size
};

MovieFacts ReadFacts(const std::string& xtl) {
  MovieFacts facts;
  pugi::xml_document doc;
  if (!doc.load_string(xtl.c_str())) return facts;
  for (pugi::xml_node group : doc.child("timeline").children("group")) {
    if (std::string(group.attribute("type").as_string()) != "video") continue;
    facts.width = group.attribute("width").as_uint();
    facts.height = group.attribute("height").as_uint();
    for (pugi::xpath_node n : group.select_nodes(".//clip")) {
      pugi::xml_node clip = n.node();
      ++(clip.attribute("src") ? facts.footage : facts.pictures);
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
  return words.empty() ? hex : std::string(hex) + " (" + words + ")";
}

// printf into a string of at most one line.
template <typename... Args>
std::string Line(const char* format, Args... args) {
  char line[512];
  std::snprintf(line, sizeof line, format, args...);
  return line;
}

// One construction as the host runs it, step by step. The members are declared in the order
// their lifetimes need: the watcher first (it blocks the interrupt signals before any thread is
// made) and last to go; the module outlives every object it made; the host outlives the style
// that holds its objects.
class ConstructRun {
 public:
  ConstructRun(const ConstructOptions& options, ToolContext& context) : options_(options), context_(context) {}

  int Run() {
    try {
      OpenAndCheckProject();
      MakeStyle();
      AskForDurations();
      ConstructMovie();
      const std::string xtl = RenderMovie();
      interrupts_.Settle();
      const bool toStandardOutput = WriteOutput(out_, xtl, *protected_, [this](bool begun) {
        if (!interrupts_.Interrupted()) return;
        if (begun)
          throw ToolFailure{"interrupted: only part of the movie was written to '" + out_ + "'", kExitInterrupted};
        throw ToolFailure{"interrupted: no movie was written", kExitInterrupted};
      });
      // The summary never follows the movie in the same stream.
      if (!toStandardOutput) context_.written = "the movie was written to '" + out_ + "'";
      PrintSummary(ReadFacts(xtl), toStandardOutput ? std::cerr : std::cout);
      Finish();
      return kExitDone;
    } catch (...) {
      bar_.Finish();
      Finish();
      throw;
    }
  }

 private:
  void OpenAndCheckProject();
  void MakeStyle();
  void AskForDurations();
  void ConstructMovie();
  std::string RenderMovie();
  void PrintSummary(const MovieFacts& facts, std::ostream& out);
  bool Shorter(double made);
  std::string Shortfall(double made);
  std::string Overrun(double made);
  // Lets go of the style while its module and the host are still there.
  void Finish();

  const ConstructOptions& options_;
  ToolContext& context_;
  InterruptWatcher interrupts_;
  ProgressBar bar_;
  std::unique_ptr<Host> host_;
  FoundClass found_;
  std::string out_;
  std::vector<std::string> checkLines_;  // what the check of the pictures said, one line a picture
  std::optional<ProtectedFiles> protected_;  // the files out_ may not be
  ModuleLibrary module_;
  ComPtr<IVXStyle> style_;
  ComPtr<StyleEventSink> sink_;
  ULONG cookie_ = 0;
  std::string styleName_;
  Durations durations_;
  _VX_VEXAL_MAKE_STATUS status_{};
  double statEffects_ = -1, statTransitions_ = -1;
};

// A large project takes a while to read and check: an interrupt ends that at once.
void ConstructRun::OpenAndCheckProject() {
  const auto stopIfInterrupted = [this] {
    if (interrupts_.Interrupted())
      throw ToolFailure{"interrupted while the project was read: no movie was written", kExitInterrupted};
  };
  host_ = OpenProject(options_.project, stopIfInterrupted);
  checkLines_ = UnreadablePictures(host_->GetProject(), stopIfInterrupted);
  for (const std::string& line : checkLines_) Warn(line);
  host_->Session().Preferences() = HostPreferences(host_->GetProject().preferences, options_.seed, options_.duration);
  found_ = FindRegisteredClass(kStyleClasses, options_.style);
  out_ = OutputPath(options_.out, options_.project, "");
  protected_.emplace(options_.project, host_->GetProject(), found_.entry.module);
  protected_->Refuse(out_);
  CheckOutputFolder(out_);
  stopIfInterrupted();
}

void ConstructRun::MakeStyle() {
  style_ = CreateStyle(module_, found_);
  interrupts_.Watch(style_.Get());
  Check(style_->Initialize(), "the style cannot initialize");
  if (options_.locale) Check(style_->SetLocale(*options_.locale), "the style refuses the locale");
  styleName_ = StyleDisplayName(style_.Get(), found_);
  if (::isatty(STDERR_FILENO)) {
    sink_ = ComPtr<StyleEventSink>(new StyleEventSink(host_->SharedControl()));
    // Once the user interrupted, the bar stays as it was: the events that follow report the
    // stop, not progress.
    sink_->OnEvent([this](LONG progress, LONG total) {
      if (!interrupts_.Interrupted()) bar_.Show(progress, total);
    });
    Check(style_->Advise(sink_.Get(), &cookie_), "the style refuses the progress sink");
  }
}

// The host reads the durations the style offers the project; when the user asked for none, the
// style's default is the duration handed over (a wanted duration of 0 would be raised to the
// shortest the style makes).
void ConstructRun::AskForDurations() {
  Check(style_->UpdateStyleData(host_->AppInfo()), "the style cannot read the project");
  Check(style_->GetDurations(&durations_.min, &durations_.max, &durations_.def), "the style gives no durations");
  UserPreferences& prefs = host_->Session().Preferences();
  if ((prefs.flags & kPrefUseWantedDuration) && !(prefs.duration > 0.0f)) prefs.duration = durations_.def;
}

void ConstructRun::ConstructMovie() {
  bar_.SetLabel("constructing");
  const HRESULT made = style_->ConstructVexal(host_->AppInfo(), nullptr);
  bar_.Finish();
  // The style's own word on the construction: why it failed, or what its data lacked.
  const std::vector<std::string> remarks = TakeErrorLines(style_.Get(), IID_IVXStyle);
  if (made == S_FALSE || interrupts_.Interrupted())
    throw ToolFailure{"interrupted: the construction was cancelled", kExitInterrupted};
  if (FAILED(made)) {
    // A style answers E_OUTOFMEMORY when memory runs out and when the placement's scratch file
    // finds no room; its own word tells which. Of the scratch file it says the room needed, which
    // is joined by what is wrong with the folder; memory that ran out is said as such, in the
    // style's words where it gave any. What the project lacks is the cause the user can mend, so
    // it comes before the style's own word on any other failure; the code is named only when no
    // cause is known.
    if (made == E_OUTOFMEMORY) {
      const std::string said = remarks.empty() ? "" : remarks.front();
      if (said.starts_with(kNoRoomForTheScratchFile))
        throw ToolFailure{"the construction failed: " + ScratchFolderProblem(said)};
      throw ToolFailure{"the construction failed: " + (said.empty() ? std::string("out of memory") : said)};
    }
    if (const std::string lacks = WhatAMovieLacks(host_->GetProject()); !lacks.empty())
      throw ToolFailure{"the construction failed: " + lacks};
    throw ToolFailure{"the construction failed: " + (remarks.empty() ? HResultText(made) : remarks.front())};
  }
  for (const std::string& remark : remarks)
    if (!NamedByTheCheck(remark, checkLines_)) Warn(remark);
  Check(style_->GetPostMakeStatus(&status_), "the style gives no make status");
  ComPtr<IVXMakeStat> stat;
  if (SUCCEEDED(style_->QueryInterface(IID_IVXMakeStat, reinterpret_cast<void**>(stat.GetAddressOf()))) && stat) {
    if (FAILED(stat->GetStat(1, &statEffects_, nullptr))) statEffects_ = -1;
    if (FAILED(stat->GetStat(2, &statTransitions_, nullptr))) statTransitions_ = -1;
  }
}

std::string ConstructRun::RenderMovie() {
  const Project& project = host_->GetProject();
  Check(style_->SetTimelineFormat(project.videoFormat, project.audioFormat), "the style refuses the output format");
  bar_.SetLabel("rendering");
  IAMTimeline* rendered = nullptr;
  LONG preview = options_.preview ? 1 : 0;
  const HRESULT result = style_->ProcessVexalTimeLine(host_->AppInfo(), &rendered, &preview);
  bar_.Finish();
  ComPtr<IAMTimeline> timeline;
  timeline.Attach(rendered);
  Check(result, "the movie cannot be rendered");
  if (!timeline) throw ToolFailure{"the movie cannot be rendered: " + HResultText(E_POINTER)};
  if (interrupts_.Interrupted()) throw ToolFailure{"interrupted: no movie was written", kExitInterrupted};
  std::string xtl;
  Check(WriteXtl(timeline.Get(), xtl), "the rendered movie cannot be written as XTL");
  return xtl;
}

// Whether the movie is shorter than the duration the preferences hold, asked for or not.
bool ConstructRun::Shorter(double made) {
  constexpr double kTolerance = 0.005;
  return made < host_->Session().Preferences().duration - kTolerance;
}

// Why the movie is shorter than the duration asked of it; empty when it is not, or when no
// duration was asked. A duration the project states without asking for it (flag 0x2 clear: the
// style's default length is made) is named whatever the movie's length.
std::string ConstructRun::Shortfall(double made) {
  const UserPreferences& prefs = host_->Session().Preferences();
  if (!(prefs.flags & kPrefUseWantedDuration)) {
    if (prefs.duration > 0.0f)
      return Line("the project's duration %.2f s is not used: its flags lack 0x2, so the style makes its default length",
                  prefs.duration);
    return "";
  }
  constexpr double kTolerance = 0.005;
  if (!Shorter(made)) return "";
  // The music bounds the movie when the longest the style offers is the music's length; a longest
  // below it means the material gave out first.
  const float music = host_->Session().ReferenceMusicDuration();
  const bool musicBound = !(prefs.flags & kPrefMusicOption100) && music > 0.0f && prefs.duration > music + kTolerance &&
                          std::fabs(durations_.max - music) <= kTolerance;
  if (musicBound) return Line("%.2f s of the %.2f s asked: the music is shorter (%.2f s)", made, prefs.duration, music);
  // Music shorter than the shortest movie the style makes bounds the movie all the same: the
  // longest it offers is then raised to that shortest, whatever media are left over.
  const bool musicBelowShortest = !(prefs.flags & kPrefMusicOption100) && music > 0.0f &&
                                  music < durations_.min - kTolerance && durations_.max <= durations_.min + kTolerance;
  if (musicBelowShortest)
    return Line("%.2f s of the %.2f s asked: the music is shorter (%.2f s), and the style makes at least %.2f s", made,
                prefs.duration, music, durations_.min);
  // The longest the style offers is its own estimate of what the material fills; the movie it
  // makes may end a little before or after it.
  return Line("%.2f s of the %.2f s asked: the media ran out (the style estimates it can make %.2f s of this project)",
              made, prefs.duration, durations_.max);
}

// Why the movie is longer than the duration asked of it; empty when it is not, or when no
// duration was asked.
std::string ConstructRun::Overrun(double made) {
  const UserPreferences& prefs = host_->Session().Preferences();
  constexpr double kTolerance = 0.005;
  if (!(prefs.flags & kPrefUseWantedDuration) || !(prefs.duration > 0.0f) || made <= prefs.duration + kTolerance)
    return "";
  if (prefs.duration < durations_.min - kTolerance)
    return Line("%.2f s for the %.2f s asked: the style makes at least %.2f s", made, prefs.duration, durations_.min);
  return Line("%.2f s for the %.2f s asked: the style's last cut runs past it", made, prefs.duration);
}

void ConstructRun::PrintSummary(const MovieFacts& facts, std::ostream& out) {
  out << "style: " << styleName_ << " " << GuidToString(found_.entry.clsid) << "\n";
  out << Line("movie: %.2f s, %s (%d footage, %s), %s, %s in the timeline%s\n", facts.length,
              Count(facts.footage + facts.pictures, "cut").c_str(), facts.footage,
              Count(facts.pictures, "picture").c_str(), Count(facts.transitions, "transition").c_str(),
              Count(facts.effects, "effect").c_str(), options_.preview ? ", preview" : "");
  const VX_VIDEO_FORMAT& asked = host_->GetProject().videoFormat;
  if (const std::string size = LaidOutSize(asked.width, asked.height, facts.width, facts.height); !size.empty())
    out << "output: " << size << "\n";
  const bool musicLaid = host_->Session().Preferences().flags & kPrefComposeMusic;
  out << (musicLaid ? "music: laid by the style\n" : "music: not laid (flag 0x1 is clear)\n");
  // "shorter:" only above a movie that is: a duration not used may lie below the movie's length.
  if (const std::string shortfall = Shortfall(facts.length); !shortfall.empty())
    out << (Shorter(facts.length) ? "shorter: " : "length: ") << shortfall << "\n";
  if (const std::string overrun = Overrun(facts.length); !overrun.empty()) out << "longer: " << overrun << "\n";
  out << "make status: " << StatusText(status_) << "\n";
  out << Line("statistics: %.0f %s composed, %.0f %s (one per boundary between cuts, plain cuts too)\n", statEffects_,
              statEffects_ == 1 ? "effect" : "effects", statTransitions_,
              statTransitions_ == 1 ? "transition entry" : "transition entries");
  out << "written: " << out_ << "\n";
}

void ConstructRun::Finish() {
  interrupts_.Watch(nullptr);
  if (style_ && cookie_) style_->UnAdvise(cookie_);
  cookie_ = 0;
  style_.Reset();
}

}  // namespace

void AddConstructCommands(CLI::App& app, ToolContext& context) {
  auto options = std::make_shared<ConstructOptions>();
  CLI::App* cmd = app.add_subcommand(
      "construct", "Make a movie of a project with a registered style and save it as XTL, as the host does");
  cmd->add_option("PROJECT", options->project, "The project file (JSON)")->required();
  cmd->add_option("--style", options->style, "The style: its short name (Bramel), module name, ProgID or CLSID")
      ->required();
  cmd->add_option("--out", options->out,
                  "The XTL file to write (default: the project's name with .xtl, here); never the project file or "
                  "one of its media files")
      ->check(NamesAFile());
  cmd->add_flag("--preview", options->preview, "Render in preview quality");
  cmd->add_option_function<double>(
         "--seed", [options](const double& v) { options->seed = static_cast<ULONG>(v); },
         "The random seed (a whole number from 0 to 4294967295), in place of the project's")
      ->check(NumberBetween(0, 4294967295.0, true));
  cmd->add_option_function<double>(
         "--duration", [options](const double& v) { options->duration = v; },
         "The wanted duration in seconds, in place of the project's; 0: the style's default")
      ->check(NumberBetween(0, 1.0e6));
  cmd->add_option_function<ULONG>("--locale", [options](const ULONG& v) { options->locale = v; },
                                  "The locale id of the style's texts (1033 English; the list below)")
      ->check(LocaleIds());
  cmd->callback([options, &context] { context.exitCode = ConstructRun(*options, context).Run(); });
}
