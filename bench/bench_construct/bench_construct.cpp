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

#include "bench/bench_thumbnails/SyntheticJpeg.h"
#include "construction/DPEngine.h"
#include "construction/PartitionStrategy4.h"
#include "construction/SmartPic.h"
#include "construction/VideoVirtualSrc.h"
#include "host/Host.h"
#include "platform/crt/crt.h"
#include "platform/des/xtl.h"
#include "platform/imaging/imaging.h"
#include "style/StyleObject.h"
#include "support/StageTimer.h"
#include "testing/TestSeams.h"
#include "tests/style/construct/teststyle/PlainStyle.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kClips = 200;
constexpr double kFootageSeconds = 3 * 3600.0;
constexpr int kPictures = 300;
constexpr int kPictureWidth = 3000;
constexpr int kPictureHeight = 2000;
constexpr double kMusicSeconds = 600.0;
constexpr double kTrackSeconds[] = {240.0, 210.0, 150.0};
constexpr double kSliceSeconds = 1.0;
// Bumped whenever the pictures made change, so an old cache is made afresh.
constexpr const char* kCacheStamp = "bench_construct pictures v1: 300 of 3000x2000, quality 90";

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A small deterministic generator of its own for the generated analysis, so the engine's random
// state is not touched by the making of the data.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  double Uniform(double a, double b) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return a + (b - a) * static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }
  int Below(int n) { return std::min(n - 1, static_cast<int>(Uniform(0, n))); }

 private:
  std::uint64_t state_;
};

// A failure ends the run through main, so the temporary folder is removed.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

double Round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// ---- The pictures, made once ----------------------------------------------------------------

std::string PicturePath(const fs::path& cache, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "photo%03d.jpg", i);
  return (cache / name).string();
}

bool CacheComplete(const fs::path& cache) {
  std::ifstream stamp(cache / "complete");
  std::string text;
  std::getline(stamp, text);
  if (text != kCacheStamp) return false;
  std::error_code ec;
  for (int i = 0; i < kPictures; ++i) {
    if (fs::file_size(PicturePath(cache, i), ec) == 0 || ec) return false;
  }
  return true;
}

// Makes the pictures on a few threads (each file written under a temporary name, then renamed),
// then the stamp that says the cache is complete. Returns the seconds it took; 0 when the cache
// was complete already.
double EnsurePictures(const fs::path& cache) {
  if (CacheComplete(cache)) return 0.0;
  const auto t0 = Clock::now();
  fs::create_directories(cache);
  fs::remove(cache / "complete");
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    try {
      for (int i = next++; i < kPictures && !failed; i = next++) {
        const imaging::Image photo =
            synthetic::PhotoLike(kPictureWidth, kPictureHeight, static_cast<std::uint32_t>(i * 7919 + 3));
        const std::string path = PicturePath(cache, i);
        synthetic::WriteFile(path + ".part", synthetic::EncodeJpeg(photo, 90));
        fs::rename(path + ".part", path);
      }
    } catch (const std::exception&) {
      failed = true;
    }
  };
  const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (failed) Fail("cannot make the pictures in " + cache.string());
  std::ofstream(cache / "complete") << kCacheStamp << "\n";
  return Seconds(t0, Clock::now());
}

// ---- The project ------------------------------------------------------------------------------

struct ProjectFacts {
  int shots = 0;
  int highlights = 0;
  int slices = 0;
  double minTempo = 1e9, maxTempo = 0;
  std::vector<std::string> pictures;  // in item order
};

nlohmann::json Clip(int index, double duration, Draw& draw, ProjectFacts& facts) {
  using nlohmann::json;
  json shots = json::array(), bounds = json::array(), highlights = json::array(), slices = json::array();
  for (double t = 0; t < duration;) {
    double end = std::min(duration, t + draw.Uniform(2.0, 9.0));
    if (duration - end < 1.0) end = duration;  // no sliver of a shot at the end
    shots.push_back({Round3(t), Round3(end)});
    if (end < duration) bounds.push_back(Round3(end));
    ++facts.shots;
    if (draw.Below(4) == 0 && end - t > 1.0) {
      const double h = t + draw.Uniform(0.0, (end - t) * 0.5);
      highlights.push_back({Round3(h), Round3(std::min(end, h + draw.Uniform(0.5, 3.0)))});
      ++facts.highlights;
    }
    t = end;
  }
  for (double t = 0; t + 1e-9 < duration; t += kSliceSeconds) {
    json signature = json::array(), features = json::array();
    for (int k = 0; k < 8; ++k) signature.push_back(200 + draw.Below(180));
    for (int k = 0; k < 5; ++k) features.push_back(Round3(draw.Uniform(0, 1)));
    slices.push_back({{"start", Round3(t)},
                      {"end", Round3(std::min(duration, t + kSliceSeconds))},
                      {"signature", signature},
                      {"features", features}});
    ++facts.slices;
  }
  char file[32];
  std::snprintf(file, sizeof file, "clips/clip%03d.avi", index);
  json clip = {{"type", "video"},
               {"file", file},
               {"id", 1000 + index},
               {"duration", Round3(duration)},
               {"highlights", highlights},
               {"sync", index % 3 != 0},
               {"analysis", {{"shots", shots}, {"shotBounds", bounds}, {"slices", slices}}}};
  // Now and then the user cut off a shaky end.
  if (index % 10 == 3) clip["exclusions"] = json::array({json::array({Round3(duration - 4.0), Round3(duration)})});
  return clip;
}

nlohmann::json MusicTrack(int index, double duration, Draw& draw, ProjectFacts& facts) {
  using nlohmann::json;
  // The tempo wanders around a base tempo of its own, a point every 5 s.
  const double base = 90.0 + 25.0 * index;
  json tempo = json::array(), events = json::array(), levels = json::array();
  for (double t = 0; t <= duration; t += 5.0) {
    const double bpm = Round3(base + 18.0 * std::sin(t / 37.0 + index) + 6.0 * std::sin(t / 11.0));
    facts.minTempo = std::min(facts.minTempo, bpm);
    facts.maxTempo = std::max(facts.maxTempo, bpm);
    tempo.push_back({Round3(t), bpm});
  }
  for (double t = draw.Uniform(2.0, 6.0); t < duration; t += draw.Uniform(4.0, 10.0))
    events.push_back({Round3(t), Round3(draw.Uniform(0.4, 1.0))});
  for (double t = 0; t <= duration; t += 1.0)
    levels.push_back({Round3(t), Round3(0.5 + 0.35 * std::sin(t / 23.0 + index) + draw.Uniform(-0.1, 0.1))});
  char file[32];
  std::snprintf(file, sizeof file, "music/track%d.wav", index);
  return {{"type", "music"},
          {"file", file},
          {"id", 5000 + index},
          {"duration", duration},
          {"analysis",
           {{"tempo", tempo},
            {"beatStrengths", {1.0, 0.5, 0.75, 0.5}},
            {"events", events},
            {"levels", levels},
            {"peaks", {-29000, 30000}},
            {"fadeIn", 0.5},
            {"fadeOut", 3.0}}}};
}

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
    media.push_back(Clip(c, lengths[c] * kFootageSeconds / sum, draw, facts));
    // Three pictures after every two clips: 300 over the 200 clips.
    for (int k = 0; k < (c % 2 ? 2 : 1) && picture < kPictures; ++k, ++picture) {
      json item = {{"type", "picture"}, {"file", PicturePath(cache, picture)}, {"id", 3000 + picture}};
      if (picture % 10 == 7) item["rotation"] = 90;
      if (picture % 25 == 5)
        item["keyFrames"] = {{"type", 3},
                             {"keys", {{{"rect", {0.0, 0.0, 1.0, 1.0}}, {"time", 0.0}},
                                       {{"rect", {0.3, 0.2, 0.8, 0.7}}, {"time", 3.0}}}}};
      if (picture % 25 == 17) item["keyFrames"] = {{"type", 0}, {"keys", {{0.2, 0.2, 0.8, 0.8}}}};
      facts.pictures.push_back(PicturePath(cache, picture));
      media.push_back(item);
    }
  }
  for (int m = 0; m < static_cast<int>(std::size(kTrackSeconds)); ++m)
    media.push_back(MusicTrack(m, kTrackSeconds[m], draw, facts));
  json project = {{"format", 1},
                  {"output",
                   {{"video", {{"width", 640}, {"height", 480}, {"frameRate", 25}, {"bitRate", 2000000},
                               {"pixelDepth", 24}, {"quality", 0.9}}},
                    {"audio", {{"sampleRate", 44100}, {"channels", 2}, {"sampleSize", 16}}}}},
                  {"preferences", {{"duration", kMusicSeconds}, {"shuffle", 0.3}, {"seed", 7}, {"flags", "0x0403"}}},
                  {"music", {{"duration", kMusicSeconds}}},
                  {"media", media}};
  return project.dump();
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

// The placement engine alone on what the construction gave it: the same sections, the same
// virtual video and the same targets. Returns the seconds of Solve.
double SolveAlone(BenchStyle& style, std::uint32_t randState, int& sections, int& ticks) {
  std::shared_ptr<constr::VideoVirtualSrc> source = style.Selector().GetVirtualSource();
  std::vector<float> featureTimes;
  std::vector<std::vector<float>> features;
  source->GetFeatureTrack(featureTimes, features);
  std::vector<constr::VideoVirtualSrc::Range> highlights;
  source->GetHighlightRanges(highlights);
  std::vector<float> shotEnds;
  source->GetShotEnds(shotEnds);
  // The draws from here on are those of the construction's placement: the same tick jitter.
  crt::SetRandState(randState);
  std::vector<std::vector<float>> targets, weights;
  constr::PartitionStrategy4::BuildSectionTargets(style.Selector(), *style.music, style.cutsBeforePlacement, targets,
                                                  weights);
  constr::DPEngine engine;
  engine.Setup(style.mediaBeforePlacement, source->GetTotalLength(), featureTimes, features, highlights, shotEnds,
               targets, weights);
  sections = engine.SectionCount();
  ticks = engine.TickCount();
  std::vector<int> starts;
  const auto t0 = Clock::now();
  engine.Solve(starts);
  return Seconds(t0, Clock::now());
}

// The thumbnails of every picture alone, on as many threads as the picture selection uses.
double ThumbnailsAlone(const std::vector<std::string>& files, unsigned& threadsUsed) {
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const unsigned threads = files.size() < 4 ? 1u : std::min<unsigned>({static_cast<unsigned>(files.size()), hardware, 8u});
  threadsUsed = threads;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    imaging::Image thumb;
    for (std::size_t i = next++; i < files.size(); i = next++) {
      if (imaging::MakeThumbnail(files[i], constr::SmartPic::kThumbWidth, constr::SmartPic::kThumbHeight, &thumb) !=
          imaging::ImageStatus::Ok)
        failed = true;
    }
  };
  const auto t0 = Clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  const double seconds = Seconds(t0, Clock::now());
  if (failed) Fail("a picture could not be read");
  return seconds;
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

  const double made = EnsurePictures(VX_BENCH_CACHE_DIR);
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
              kClips, kFootageSeconds, facts.shots, facts.highlights, facts.slices, kPictures, kPictureWidth,
              kPictureHeight, std::size(kTrackSeconds), kMusicSeconds, facts.minTempo, facts.maxTempo);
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
    solve = std::min(solve, SolveAlone(*c->object, c->clock.placementRandState, sections, ticks));
    thumbnails = std::min(thumbnails, ThumbnailsAlone(facts.pictures, threads));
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
