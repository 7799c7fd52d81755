// Construction speed: a large generated project made into a movie end to end, as `vxhost construct`
// does it: the host objects built from the project file, the test style (the generic pipeline
// configured in code) created in process and driven through IVXStyle (Initialize,
// UpdateStyleData, ConstructVexal, SetTimelineFormat, ProcessVexalTimeLine), the rendered
// timeline written as XTL. The project: 3 hours of footage in 200 clips with shots, highlights
// and slices, 300 pictures of 3000 x 2000 among them, 10 minutes of music in three tracks at a
// varying tempo. The pictures are real JPEG files, made once into a cache folder in the build
// tree; the project file lives in a temporary folder removed at exit.
//
// Prints the time of each stage of the construction, the peak resident memory and last
// `overhead: X`: the whole construction's time over the sum of its two inherent costs, measured in
// the same run on the same data: the placement engine's Solve alone and the pictures' thumbnails
// alone.
//
// Usage: bench_construct [rounds] (default 3; the fastest round of each measurement is kept)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <pugixml.hpp>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/GeneratedProject.h"
#include "bench/common/InherentCosts.h"
#include "construction/DPEngine.h"
#include "construction/PartitionStrategy4.h"
#include "construction/SmartPic.h"
#include "construction/VideoVirtualSrc.h"
#include "host/Host.h"
#include "platform/crt/Crt.h"
#include "platform/des/Xtl.h"
#include "platform/imaging/Imaging.h"
#include "style/StyleObject.h"
#include "support/StageTimer.h"
#include "testing/TestSeams.h"
#include "tests/style/construct/teststyle/PlainStyle.h"

namespace {

namespace fs = std::filesystem;

using benchdata::Clock;
using benchdata::Draw;
using benchdata::Fail;
using benchdata::Seconds;

constexpr int kClips = 200;
constexpr double kFootageSeconds = 3 * 3600.0;
constexpr int kPictures = benchdata::kCachedPictures;
constexpr double kMusicSeconds = 600.0;
constexpr double kTrackSeconds[] = {240.0, 210.0, 150.0};

// ---- The project ------------------------------------------------------------------------------

struct ProjectFacts : benchdata::AnalysisFacts {
  std::vector<std::string> pictures;  // in item order
};

// The project text: clips and pictures interleaved as a user's material comes, then the music.
std::string MakeProject(const fs::path& cache, ProjectFacts& facts) {
  using nlohmann::json;
  Draw draw(2026);
  std::vector<double> lengths(kClips);
  double sum = 0;
  for (double& l : lengths) sum += (l = draw.Uniform(20.0, 88.0));
  json media = json::array();
  int picture = 0;
  for (int c = 0; c < kClips; ++c) {
    media.push_back(benchdata::Clip(c, lengths[c] * kFootageSeconds / sum, draw, facts));
    // Three pictures after every two clips: 300 over the 200 clips.
    for (int k = 0; k < (c % 2 ? 2 : 1) && picture < kPictures; ++k, ++picture) {
      const std::string file = benchdata::PicturePath(cache, picture);
      facts.pictures.push_back(file);
      media.push_back(benchdata::Picture(picture, file));
    }
  }
  for (int m = 0; m < static_cast<int>(std::size(kTrackSeconds)); ++m)
    media.push_back(benchdata::MusicTrack(m, kTrackSeconds[m], draw, facts));
  return benchdata::Project(std::move(media), kMusicSeconds).dump();
}

// ---- Timing the stages ------------------------------------------------------------------------

// The stages in the order they run, and the seconds each took.
class StageClock : public utils::StageListener {
 public:
  void StageBegun(const char* name) override {
    // The random state the placement engine starts from, so that it can run alone from it.
    if (std::string(name) == "placement") placementRandState = crt::RandState();
    begun_[name] = Clock::now();
  }
  void StageEnded(const char* name) override { Add(name, Seconds(begun_[name], Clock::now())); }
  void Add(const std::string& name, double seconds) {
    for (auto& [n, s] : stages_) {
      if (n == name) {
        s += seconds;
        return;
      }
    }
    stages_.emplace_back(name, seconds);
  }
  double Of(const std::string& name) const {
    for (const auto& [n, s] : stages_)
      if (n == name) return s;
    return 0.0;
  }
  std::uint32_t placementRandState = 0;

 private:
  std::map<std::string, Clock::time_point> begun_;
  std::vector<std::pair<std::string, double>> stages_;
};

struct Timed {
  StageClock& clock;
  const char* name;
  Clock::time_point t0 = Clock::now();
  ~Timed() { clock.Add(name, Seconds(t0, Clock::now())); }
};

// The test style, its replaceable steps timed, keeping what the placement engine was given so
// that the engine can be run alone on the same data afterwards. The media selection's own
// stages (picture reading, virtual video, placement) are marked inside the engine.
class BenchStyle : public style::test::PlainStyle {
 public:
  StageClock* clock = nullptr;
  std::optional<constr::MusicData> music;
  Segments cutsBeforePlacement, mediaBeforePlacement;

  constr::MediaSelector& Selector() { return *mediaSelector_; }

 protected:
  void SelectCutPoints(IVXAppInfo* appInfo, constr::MusicData* m, constr::VideoData* video,
                       WorkLists& lists) override {
    Timed t{*clock, "cut points"};
    PlainStyle::SelectCutPoints(appInfo, m, video, lists);
    music = *m;
  }
  void SelectMedia(WorkLists& lists, double videoFraction, ULONG* preferenceFlags) override {
    cutsBeforePlacement = lists.cuts;
    mediaBeforePlacement = lists.media;
    PlainStyle::SelectMedia(lists, videoFraction, preferenceFlags);
  }
  void SelectTransitions(constr::MusicData* m, constr::VideoData* video, WorkLists& lists) override {
    Timed t{*clock, "transitions"};
    PlainStyle::SelectTransitions(m, video, lists);
  }
  void ComposeEffects(IVXAppInfo* appInfo, WorkLists& lists) override {
    Timed t{*clock, "effects"};
    PlainStyle::ComposeEffects(appInfo, lists);
  }
  void BuildTimeline(IVXAppInfo* appInfo, constr::MusicData* m, constr::VideoData* video, WorkLists& lists,
                     MusicSections& musicSections, destl::TimeLine* timeline, ULONG* preferenceFlags) override {
    Timed t{*clock, "timeline build"};
    PlainStyle::BuildTimeline(appInfo, m, video, lists, musicSections, timeline, preferenceFlags);
  }
};

void Check(HRESULT hr, const char* what) {
  if (hr != S_OK) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    Fail(std::string(what) + " answered " + code);
  }
}

// Reads every file once so that the construction and the thumbnails alone both find them in the
// page cache.
void WarmPageCache(const std::vector<std::string>& files) {
  std::vector<char> buffer(1 << 20);
  for (const std::string& f : files) {
    std::FILE* in = std::fopen(f.c_str(), "rb");
    if (!in) Fail("cannot read " + f);
    while (std::fread(buffer.data(), 1, buffer.size(), in) == buffer.size()) {
    }
    std::fclose(in);
  }
}

// The temporary folder of the run, removed however the run ends through main.
struct TemporaryFolder {
  fs::path path;
  TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "vx_bench_construct.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) Fail("cannot make a temporary folder");
    path = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// One construction as the host tool runs it, from Initialize to the XTL file on disk.
struct Construction {
  StageClock clock;
  ComPtr<IVXStyle> style;
  BenchStyle* object = nullptr;
  double seconds = 0;
  std::string xtl;
  LONG status = 0;
};

void Construct(Host& host, const std::string& xtlFile, Construction& c) {
  c.object = new style::StyleObject<BenchStyle>();
  c.style = ComPtr<IVXStyle>(c.object);
  c.object->clock = &c.clock;
  utils::SetStageListener(&c.clock);
  IVXStyle* style = c.style.Get();
  const auto start = Clock::now();
  Check(style->Initialize(), "Initialize");
  Check(style->UpdateStyleData(host.AppInfo()), "UpdateStyleData");
  Check(style->ConstructVexal(host.AppInfo(), nullptr), "ConstructVexal");
  _VX_VEXAL_MAKE_STATUS status{};
  Check(style->GetPostMakeStatus(&status), "GetPostMakeStatus");
  c.status = status;
  const Project& project = host.GetProject();
  Check(style->SetTimelineFormat(project.videoFormat, project.audioFormat), "SetTimelineFormat");
  IAMTimeline* rendered = nullptr;
  LONG preview = 0;
  {
    Timed t{c.clock, "render"};
    Check(style->ProcessVexalTimeLine(host.AppInfo(), &rendered, &preview), "ProcessVexalTimeLine");
  }
  ComPtr<IAMTimeline> timeline;
  timeline.Attach(rendered);
  {
    Timed t{c.clock, "XTL writing"};
    Check(WriteXtl(timeline.Get(), c.xtl), "WriteXtl");
    std::ofstream out(xtlFile, std::ios::binary | std::ios::trunc);
    out << c.xtl;
    out.close();
    if (!out) Fail("cannot write " + xtlFile);
  }
  c.seconds = Seconds(start, Clock::now());
  utils::SetStageListener(nullptr);
}

// What the movie shows, read from its XTL text as the host tool's summary reads it: the video
// group's clips (footage with a source file, pictures as colour clips), transitions and effects.
struct MovieFacts {
  double length = 0;
  int footage = 0, pictures = 0, transitions = 0, effects = 0;
};

MovieFacts ReadFacts(const std::string& xtl) {
  MovieFacts facts;
  pugi::xml_document doc;
  if (!doc.load_string(xtl.c_str())) Fail("the written XTL cannot be read back");
  for (pugi::xml_node group : doc.child("timeline").children("group")) {
    if (std::string(group.attribute("type").as_string()) != "video") continue;
    for (pugi::xpath_node n : group.select_nodes(".//clip")) {
      ++(n.node().attribute("src") ? facts.footage : facts.pictures);
      facts.length = std::max(facts.length, n.node().attribute("stop").as_double());
    }
    facts.transitions += static_cast<int>(group.select_nodes(".//transition").size());
    facts.effects += static_cast<int>(group.select_nodes(".//effect").size());
  }
  return facts;
}

int Run(int rounds) {
  TemporaryFolder folder;
  // The settings the construction reads come from a registry of the run's own.
  ::setenv("VX_REGISTRY", (folder.path / "registry.txt").c_str(), 1);
  // The test style's names come from its module's file name; no data folder is read.
  testseams::SetModulePath((folder.path / "Y39901_Plain.so").string());

  const double made = benchdata::EnsurePictures(VX_BENCH_CACHE_DIR);
  ProjectFacts facts;
  const fs::path projectFile = folder.path / "project.json";
  std::ofstream(projectFile) << MakeProject(VX_BENCH_CACHE_DIR, facts);

  auto t0 = Clock::now();
  std::unique_ptr<Host> host;
  try {
    host = Host::Open(projectFile.string());
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  const double reading = Seconds(t0, Clock::now());
  std::printf("project: %d clips (%.0f s of footage, %d shots, %d highlights, %d slices), %d pictures of %dx%d, "
              "%zu music tracks (%.0f s, %.0f-%.0f bpm)\n",
              kClips, kFootageSeconds, facts.shots, facts.highlights, facts.slices, kPictures, benchdata::kPictureWidth,
              benchdata::kPictureHeight, std::size(kTrackSeconds), kMusicSeconds, facts.minTempo, facts.maxTempo);
  if (made > 0) {
    std::printf("pictures: made into %s in %.1f s\n", VX_BENCH_CACHE_DIR, made);
  } else {
    std::printf("pictures: from the cache %s\n", VX_BENCH_CACHE_DIR);
  }
  std::printf("project file read in %.3f s (not counted); %d rounds, the fastest of each measurement kept\n",
              reading, rounds);
  WarmPageCache(facts.pictures);

  // Each round: one construction, then the two inherent costs alone on its data. The machine may
  // be shared, so the fastest of the rounds stands for each.
  const std::string xtlFile = (folder.path / "movie.xtl").string();
  std::unique_ptr<Construction> best;
  double solve = 1e30, thumbnails = 1e30;
  int sections = 0, ticks = 0;
  unsigned threads = 0;
  for (int r = 0; r < rounds; ++r) {
    auto c = std::make_unique<Construction>();
    Construct(*host, xtlFile, *c);
    const benchdata::SolveFacts alone =
        benchdata::SolveAlone(c->object->Selector(), *c->object->music, c->object->cutsBeforePlacement,
                              c->object->mediaBeforePlacement, c->clock.placementRandState);
    solve = std::min(solve, alone.seconds);
    sections = alone.sections;
    ticks = alone.ticks;
    thumbnails = std::min(thumbnails, benchdata::ThumbnailsAlone(facts.pictures, &threads));
    if (!best || c->seconds < best->seconds) best = std::move(c);
  }

  const MovieFacts movie = ReadFacts(best->xtl);
  std::printf("movie: %.2f s, %d cuts (%d footage, %d pictures), %d transitions, %d effects, %.1f MB of XTL, "
              "make status 0x%X\n",
              movie.length, movie.footage + movie.pictures, movie.footage, movie.pictures, movie.transitions,
              movie.effects, static_cast<double>(best->xtl.size()) / 1e6, static_cast<unsigned>(best->status));
  std::printf("stages of the fastest construction:\n");
  double staged = 0;
  static const char* const kOrder[] = {"cut points",  "picture reading", "virtual video", "placement", "transitions",
                                       "effects",     "timeline build",  "render",        "XTL writing"};
  for (const char* name : kOrder) {
    std::printf("  %-16s %8.3f s\n", name, best->clock.Of(name));
    staged += best->clock.Of(name);
  }
  std::printf("  %-16s %8.3f s\n", "the rest", best->seconds - staged);
  std::printf("construction: %.3f s\n", best->seconds);
  std::printf("placement Solve alone: %.3f s (%d sections over %d ticks)\n", solve, sections, ticks);
  std::printf("thumbnails alone: %.3f s (%zu pictures, %u threads)\n", thumbnails, facts.pictures.size(), threads);

  const double whole = best->seconds;
  best.reset();
  host.reset();

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %.0f MB%s\n", static_cast<double>(usage.ru_maxrss) / 1024.0,
              made > 0 ? " (this run also made the pictures)" : "");
  std::printf("overhead: %.2f\n", whole / (solve + thumbnails));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  try {
    return Run(rounds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_construct: %s\n", e.what());
    return 1;
  }
}
