// How the construction grows with the size of the project. Generated projects of the shape of
// bench_construct (clips of 20 to 88 s with shots, highlights and one analysis slice per second,
// pictures of 3000 x 2000 among them, music in three tracks at a varying tempo) are read and made
// into a movie by a real style, in process, as `vxhost construct` does it (the project file read,
// Initialize, UpdateStyleData, ConstructVexal, SetTimelineFormat, ProcessVexalTimeLine, the XTL
// written):
//
//   footage   1, 3, 9 and 27 hours of footage, no pictures, 10 minutes of music, Kovrid: CPU time
//   pictures  300, 1,000 and 3,000 pictures among 3 hours of footage, 10 minutes of music,
//             Wistor: wall time; for the largest, the whole against the two costs it cannot do
//             without, measured alone on the same data in the same run: the pictures' thumbnails
//             and the placement engine's Solve
//   mixed     10 hours of footage, 1,000 pictures, 60 minutes of music, every style: wall time
//
// Each series ends with its growth exponent: the slope of log time over log size, step by step
// and from the first size named to the last. The project file of 27 hours is read once more in a
// process of its own, which prints its peak memory.
//
// The pictures are links to the 300 pictures of bench_construct's cache (made there when it is
// missing), so a project of 3,000 pictures takes no room of its own.
//
// Usage: bench_scaling [--rounds N] [--series footage|pictures|mixed] [--keep DIR]
//   --rounds N  constructions per case, the fastest kept (default 1)
//   --keep DIR  writes the projects (and the picture links) into DIR and keeps them
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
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
#include "styles/bramel/Bramel.h"
#include "styles/kovrid/Kovrid.h"
#include "styles/wistor/Wistor.h"
#include "styles/zerlo/Zerlo.h"
#include "support/StageTimer.h"
#include "testing/TestSeams.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The pictures of bench_construct's cache: the same files, made the same way when missing.
constexpr int kCachedPictures = 300;
constexpr int kPictureWidth = 3000;
constexpr int kPictureHeight = 2000;
constexpr const char* kCacheStamp = "bench_construct pictures v1: 300 of 3000x2000, quality 90";

// bench_construct's shape: 200 clips in 3 hours, one slice per second, 10 minutes of music in
// three tracks.
constexpr double kSecondsPerClip = 3 * 3600.0 / 200;
constexpr double kTrackShares[] = {0.4, 0.35, 0.25};
constexpr double kSliceSeconds = 1.0;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// A small generator of its own for the generated analysis, so the engine's random state is not
// touched by the making of the data.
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

double Round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// ---- The pictures -----------------------------------------------------------------------------

std::string CachedPicture(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "photo%03d.jpg", i);
  return (fs::path(VX_BENCH_CACHE_DIR) / name).string();
}

bool CacheComplete() {
  std::ifstream stamp(fs::path(VX_BENCH_CACHE_DIR) / "complete");
  std::string text;
  std::getline(stamp, text);
  if (text != kCacheStamp) return false;
  std::error_code ec;
  for (int i = 0; i < kCachedPictures; ++i)
    if (fs::file_size(CachedPicture(i), ec) == 0 || ec) return false;
  return true;
}

void EnsureCache() {
  if (CacheComplete()) return;
  const fs::path cache = VX_BENCH_CACHE_DIR;
  std::printf("making the %d pictures of %s\n", kCachedPictures, cache.c_str());
  fs::create_directories(cache);
  fs::remove(cache / "complete");
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    try {
      for (int i = next++; i < kCachedPictures && !failed; i = next++) {
        const imaging::Image photo =
            synthetic::PhotoLike(kPictureWidth, kPictureHeight, static_cast<std::uint32_t>(i * 7919 + 3));
        const std::string path = CachedPicture(i);
        synthetic::WriteFile(path + ".part", synthetic::EncodeJpeg(photo, 90));
        fs::rename(path + ".part", path);
      }
    } catch (const std::exception&) {
      failed = true;
    }
  };
  std::vector<std::thread> pool;
  for (int t = 1; t < 4; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (failed) Fail("cannot make the pictures in " + cache.string());
  std::ofstream(cache / "complete") << kCacheStamp << "\n";
}

// ---- The projects -----------------------------------------------------------------------------

struct Shape {
  std::string name;
  double footageSeconds = 0;
  int pictures = 0;
  double musicSeconds = 600;
};

nlohmann::json Clip(int index, double duration, Draw& draw) {
  using nlohmann::json;
  json shots = json::array(), bounds = json::array(), highlights = json::array(), slices = json::array();
  for (double t = 0; t < duration;) {
    double end = std::min(duration, t + draw.Uniform(2.0, 9.0));
    if (duration - end < 1.0) end = duration;
    shots.push_back({Round3(t), Round3(end)});
    if (end < duration) bounds.push_back(Round3(end));
    if (draw.Below(4) == 0 && end - t > 1.0) {
      const double h = t + draw.Uniform(0.0, (end - t) * 0.5);
      highlights.push_back({Round3(h), Round3(std::min(end, h + draw.Uniform(0.5, 3.0)))});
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
  }
  char file[32];
  std::snprintf(file, sizeof file, "clips/clip%04d.avi", index);
  json clip = {{"type", "video"},
               {"file", file},
               {"id", 1000 + index},
               {"duration", Round3(duration)},
               {"highlights", highlights},
               {"sync", index % 3 != 0},
               {"analysis", {{"shots", shots}, {"shotBounds", bounds}, {"slices", slices}}}};
  if (index % 10 == 3) clip["exclusions"] = json::array({json::array({Round3(duration - 4.0), Round3(duration)})});
  return clip;
}

nlohmann::json MusicTrack(int index, double duration, Draw& draw) {
  using nlohmann::json;
  const double base = 90.0 + 25.0 * index;
  json tempo = json::array(), events = json::array(), levels = json::array();
  for (double t = 0; t <= duration; t += 5.0)
    tempo.push_back({Round3(t), Round3(base + 18.0 * std::sin(t / 37.0 + index) + 6.0 * std::sin(t / 11.0))});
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

// Writes the project of a shape into `folder` (its pictures as links in folder/pictures) and
// returns the project file and the picture files in item order.
std::string WriteProject(const Shape& shape, const fs::path& folder, std::vector<std::string>& pictures) {
  using nlohmann::json;
  Draw draw(2026);
  const int clips = std::max(1, static_cast<int>(std::lround(shape.footageSeconds / kSecondsPerClip)));
  std::vector<double> lengths(static_cast<std::size_t>(clips));
  double sum = 0;
  for (double& l : lengths) sum += (l = draw.Uniform(20.0, 88.0));
  const fs::path pictureFolder = folder / "pictures";
  if (shape.pictures > 0) fs::create_directories(pictureFolder);
  pictures.clear();
  json media = json::array();
  int picture = 0;
  for (int c = 0; c < clips; ++c) {
    if (shape.footageSeconds > 0) media.push_back(Clip(c, lengths[std::size_t(c)] * shape.footageSeconds / sum, draw));
    // The pictures spread evenly among the clips, as a user's material comes.
    const int upTo = static_cast<int>(static_cast<long long>(shape.pictures) * (c + 1) / clips);
    for (; picture < upTo; ++picture) {
      char name[32];
      std::snprintf(name, sizeof name, "photo%04d.jpg", picture);
      const fs::path link = pictureFolder / name;
      std::error_code ec;
      fs::remove(link, ec);
      fs::create_symlink(CachedPicture(picture % kCachedPictures), link);
      json item = {{"type", "picture"}, {"file", link.string()}, {"id", 3000 + picture}};
      if (picture % 10 == 7) item["rotation"] = 90;
      if (picture % 25 == 5)
        item["keyFrames"] = {{"type", 3},
                             {"keys", {{{"rect", {0.0, 0.0, 1.0, 1.0}}, {"time", 0.0}},
                                       {{"rect", {0.3, 0.2, 0.8, 0.7}}, {"time", 3.0}}}}};
      if (picture % 25 == 17) item["keyFrames"] = {{"type", 0}, {"keys", {{0.2, 0.2, 0.8, 0.8}}}};
      pictures.push_back(link.string());
      media.push_back(item);
    }
  }
  for (int m = 0; m < static_cast<int>(std::size(kTrackShares)); ++m)
    media.push_back(MusicTrack(m, shape.musicSeconds * kTrackShares[m], draw));
  json project = {{"format", 1},
                  {"output",
                   {{"video", {{"width", 640}, {"height", 480}, {"frameRate", 25}, {"bitRate", 2000000},
                               {"pixelDepth", 24}, {"quality", 0.9}}},
                    {"audio", {{"sampleRate", 44100}, {"channels", 2}, {"sampleSize", 16}}}}},
                  {"preferences",
                   {{"duration", shape.musicSeconds}, {"shuffle", 0.3}, {"seed", 7}, {"flags", "0x0403"}}},
                  {"music", {{"duration", shape.musicSeconds}}},
                  {"media", media}};
  const fs::path file = folder / (shape.name + ".json");
  std::ofstream out(file);
  out << project.dump();
  out.close();
  if (!out) Fail("cannot write " + file.string());
  return file.string();
}

// ---- One construction -------------------------------------------------------------------------

// Keeps the random state the placement engine starts from and the seconds of the thumbnails'
// stage.
class StageClock : public utils::StageListener {
 public:
  void StageBegun(const char* name) override {
    if (std::strcmp(name, "placement") == 0) placementRandState = crt::RandState();
    if (std::strcmp(name, "picture reading") == 0 || std::strcmp(name, "placement") == 0) begun = Clock::now();
  }
  void StageEnded(const char* name) override {
    if (std::strcmp(name, "picture reading") == 0) pictureReading += Seconds(begun, Clock::now());
    if (std::strcmp(name, "placement") == 0) placement += Seconds(begun, Clock::now());
  }
  std::uint32_t placementRandState = 0;
  Clock::time_point begun;
  double pictureReading = 0, placement = 0;
};

// A style that keeps what its placement engine was given, so that the engine can run alone on
// the same data afterwards.
template <class Base>
class Keeping : public Base {
 public:
  std::optional<constr::MusicData> music;
  typename Base::Segments cutsBeforePlacement, mediaBeforePlacement;
  constr::MediaSelector& Selector() { return *this->mediaSelector_; }

 protected:
  void SelectCutPoints(IVXAppInfo* appInfo, constr::MusicData* m, constr::VideoData* video,
                       typename Base::WorkLists& lists) override {
    Base::SelectCutPoints(appInfo, m, video, lists);
    music = *m;
  }
  void SelectMedia(typename Base::WorkLists& lists, double videoFraction, ULONG* preferenceFlags) override {
    cutsBeforePlacement = lists.cuts;
    mediaBeforePlacement = lists.media;
    Base::SelectMedia(lists, videoFraction, preferenceFlags);
  }
};

void Check(HRESULT hr, const char* what) {
  if (hr != S_OK) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    Fail(std::string(what) + " answered " + code);
  }
}

struct Result {
  double wall = 0, cpu = 0, reading = 0;
  std::size_t xtlBytes = 0;
  double solve = 0;  // the placement engine alone on the same data (when asked)
  double pictureReading = 0, placement = 0;  // the construction's stages of those names
};

template <class S>
double SolveAlone(Keeping<S>& style, std::uint32_t randState) {
  std::shared_ptr<constr::VideoVirtualSrc> source = style.Selector().GetVirtualSource();
  std::vector<float> featureTimes;
  std::vector<std::vector<float>> features;
  source->GetFeatureTrack(featureTimes, features);
  std::vector<constr::VideoVirtualSrc::Range> highlights;
  source->GetHighlightRanges(highlights);
  std::vector<float> shotEnds;
  source->GetShotEnds(shotEnds);
  crt::SetRandState(randState);
  std::vector<std::vector<float>> targets, weights;
  constr::PartitionStrategy4::BuildSectionTargets(style.Selector(), *style.music, style.cutsBeforePlacement, targets,
                                                  weights);
  constr::DPEngine engine;
  engine.Setup(style.mediaBeforePlacement, source->GetTotalLength(), featureTimes, features, highlights, shotEnds,
               targets, weights);
  std::vector<int> starts;
  const auto t0 = Clock::now();
  engine.Solve(starts);
  return Seconds(t0, Clock::now());
}

// The project read and made into a movie, from the file to the XTL on disk.
template <class S>
Result Construct(const char* module, const std::string& projectFile, const std::string& xtlFile, bool solveAlone) {
  testseams::SetModulePath(std::string(VX_BIN_DIR) + "/" + module + ".so");
  Result r;
  StageClock clock;
  utils::SetStageListener(&clock);
  const double cpu0 = CpuSeconds();
  const auto start = Clock::now();
  std::unique_ptr<Host> host = Host::Open(projectFile);
  r.reading = Seconds(start, Clock::now());
  auto* object = new style::StyleObject<Keeping<S>>();
  ComPtr<IVXStyle> style(object);
  Check(style->Initialize(), "Initialize");
  Check(style->UpdateStyleData(host->AppInfo()), "UpdateStyleData");
  Check(style->ConstructVexal(host->AppInfo(), nullptr), "ConstructVexal");
  const Project& project = host->GetProject();
  Check(style->SetTimelineFormat(project.videoFormat, project.audioFormat), "SetTimelineFormat");
  IAMTimeline* rendered = nullptr;
  LONG preview = 0;
  Check(style->ProcessVexalTimeLine(host->AppInfo(), &rendered, &preview), "ProcessVexalTimeLine");
  ComPtr<IAMTimeline> timeline;
  timeline.Attach(rendered);
  std::string xtl;
  Check(WriteXtl(timeline.Get(), xtl), "WriteXtl");
  std::ofstream out(xtlFile, std::ios::binary | std::ios::trunc);
  out << xtl;
  out.close();
  if (!out) Fail("cannot write " + xtlFile);
  r.wall = Seconds(start, Clock::now());
  r.cpu = CpuSeconds() - cpu0;
  r.xtlBytes = xtl.size();
  r.pictureReading = clock.pictureReading;
  r.placement = clock.placement;
  utils::SetStageListener(nullptr);
  if (solveAlone) r.solve = SolveAlone(*object, clock.placementRandState);
  timeline.Reset();
  style.Reset();
  testseams::SetModulePath("");
  return r;
}

struct StyleEntry {
  const char* name;
  const char* module;
  std::function<Result(const std::string&, const std::string&, bool)> construct;
};

const StyleEntry kStyles[] = {
    {"Kovrid", "Y31902_Kovrid",
     [](const std::string& p, const std::string& x, bool s) { return Construct<style::Kovrid>("Y31902_Kovrid", p, x, s); }},
    {"Bramel", "Y31903_Bramel",
     [](const std::string& p, const std::string& x, bool s) { return Construct<style::Bramel>("Y31903_Bramel", p, x, s); }},
    {"Zerlo", "Y31904_Zerlo",
     [](const std::string& p, const std::string& x, bool s) { return Construct<style::Zerlo>("Y31904_Zerlo", p, x, s); }},
    {"Wistor", "Y31905_Wistor",
     [](const std::string& p, const std::string& x, bool s) { return Construct<style::Wistor>("Y31905_Wistor", p, x, s); }},
};

const StyleEntry& StyleNamed(const std::string& name) {
  for (const StyleEntry& e : kStyles)
    if (name == e.name) return e;
  Fail("no style " + name);
}

// The fastest of `rounds` constructions (by the measure that the series reports).
Result Fastest(const StyleEntry& style, const std::string& project, const std::string& xtl, int rounds, bool byCpu,
               bool solveAlone) {
  Result best;
  for (int i = 0; i < rounds; ++i) {
    Result r = style.construct(project, xtl, solveAlone);
    if (i == 0 || (byCpu ? r.cpu < best.cpu : r.wall < best.wall)) best = r;
  }
  return best;
}

// The thumbnails of every picture alone, on as many threads as the picture choice uses.
double ThumbnailsAlone(const std::vector<std::string>& files) {
  const unsigned threads = std::min<unsigned>({static_cast<unsigned>(files.size()),
                                               std::max(1u, std::thread::hardware_concurrency()), 8u});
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
  if (failed) Fail("a picture could not be read");
  return Seconds(t0, Clock::now());
}

double Slope(double size0, double t0, double size1, double t1) { return std::log(t1 / t0) / std::log(size1 / size0); }

// ---- The series -------------------------------------------------------------------------------

struct Folder {
  fs::path path;
  bool keep = false;
  ~Folder() {
    if (keep || path.empty()) return;
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

struct Options {
  int rounds = 1;
  std::string series;  // empty: all
  std::string keep;
};

// The peak resident memory of this process image (since its exec), in MB.
double PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return 0.0;
}

// Reads the project file of 27 hours in a process of its own, which prints its peak memory.
void ReadingMemory(const std::string& project) {
  std::printf("  reading the 27 h project (%.1f MB) alone: ", static_cast<double>(fs::file_size(project)) / 1e6);
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) Fail("cannot start a process");
  if (child == 0) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    execl(self.c_str(), self.c_str(), "--read", project.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail("the reading process failed");
}

void FootageSeries(const Options& o, const fs::path& folder) {
  std::printf("footage series: Kovrid, no pictures, 10 min of music; CPU time of the process, fastest of %d\n",
              o.rounds);
  const double hours[] = {1, 3, 9, 27};
  std::vector<double> cpu;
  std::string largest;
  for (double h : hours) {
    std::vector<std::string> pictures;
    Shape shape{"footage" + std::to_string(static_cast<int>(h)) + "h", h * 3600.0, 0, 600.0};
    const std::string project = WriteProject(shape, folder, pictures);
    const Result r = Fastest(StyleNamed("Kovrid"), project, (folder / (shape.name + ".xtl")).string(), o.rounds,
                             true, false);
    std::printf("  %4.0f h: %7.3f s CPU, %7.3f s wall (reading %.3f s), %.1f MB of XTL\n", h, r.cpu, r.wall,
                r.reading, static_cast<double>(r.xtlBytes) / 1e6);
    std::fflush(stdout);
    cpu.push_back(r.cpu);
    largest = project;
  }
  for (std::size_t i = 1; i < cpu.size(); ++i)
    std::printf("  exponent %.0f to %.0f h: %.3f\n", hours[i - 1], hours[i], Slope(hours[i - 1], cpu[i - 1], hours[i], cpu[i]));
  std::printf("  exponent 3 to 27 h (CPU): %.3f\n", Slope(3, cpu[1], 27, cpu[3]));
  ReadingMemory(largest);
}

void PictureSeries(const Options& o, const fs::path& folder) {
  std::printf("picture series: Wistor, 3 h of footage, 10 min of music; wall time, fastest of %d\n", o.rounds);
  const int counts[] = {300, 1000, 3000};
  std::vector<double> wall;
  for (int n : counts) {
    std::vector<std::string> pictures;
    Shape shape{"pictures" + std::to_string(n), 3 * 3600.0, n, 600.0};
    const std::string project = WriteProject(shape, folder, pictures);
    const bool largest = n == counts[std::size(counts) - 1];
    const Result r = Fastest(StyleNamed("Wistor"), project, (folder / (shape.name + ".xtl")).string(), o.rounds,
                             false, largest);
    std::printf("  %5d pictures: %7.3f s wall, %7.3f s CPU (reading %.3f s)\n", n, r.wall, r.cpu, r.reading);
    std::fflush(stdout);
    wall.push_back(r.wall);
    if (largest) {
      double thumbnails = 1e30;
      for (int i = 0; i < o.rounds; ++i) thumbnails = std::min(thumbnails, ThumbnailsAlone(pictures));
      std::printf("  at %d pictures: thumbnails alone %.3f s, placement Solve alone %.3f s; whole / (thumbnails + "
                  "placement) = %.2f\n",
                  n, thumbnails, r.solve, r.wall / (thumbnails + r.solve));
      std::printf("  (in the construction: picture reading and choice %.3f s, placement stage %.3f s)\n",
                  r.pictureReading, r.placement);
    }
  }
  for (std::size_t i = 1; i < wall.size(); ++i)
    std::printf("  exponent %d to %d: %.3f\n", counts[i - 1], counts[i], Slope(counts[i - 1], wall[i - 1], counts[i], wall[i]));
}

void MixedCase(const Options& o, const fs::path& folder) {
  std::printf("mixed case: 10 h of footage, 1,000 pictures, 60 min of music; wall time, fastest of %d\n", o.rounds);
  std::vector<std::string> pictures;
  Shape shape{"mixed", 10 * 3600.0, 1000, 3600.0};
  const std::string project = WriteProject(shape, folder, pictures);
  for (const StyleEntry& s : kStyles) {
    const Result r = Fastest(s, project, (folder / ("mixed-" + std::string(s.name) + ".xtl")).string(), o.rounds,
                             false, false);
    std::printf("  %-7s %7.3f s wall, %7.3f s CPU\n", s.name, r.wall, r.cpu);
    std::fflush(stdout);
  }
}

int Run(const Options& o) {
  EnsureCache();
  Folder folder;
  if (!o.keep.empty()) {
    folder.path = fs::absolute(o.keep);
    folder.keep = true;
    fs::create_directories(folder.path);
  } else {
    std::string pattern = (fs::temp_directory_path() / "vx_bench_scaling.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) Fail("cannot make a temporary folder");
    folder.path = pattern;
  }
  // The settings the construction reads come from a registry of the run's own.
  ::setenv("VX_REGISTRY", (folder.path / "registry.txt").c_str(), 1);
  // The pictures in the page cache, as after any earlier run.
  std::vector<char> buffer(1 << 20);
  for (int i = 0; i < kCachedPictures; ++i) {
    std::ifstream in(CachedPicture(i), std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0) std::printf("load average at the start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  if (o.series.empty() || o.series == "footage") FootageSeries(o, folder.path);
  if (o.series.empty() || o.series == "pictures") PictureSeries(o, folder.path);
  if (o.series.empty() || o.series == "mixed") MixedCase(o, folder.path);
  if (getloadavg(load, 3) > 0) std::printf("load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory of the run: %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::string(argv[1]) == "--read") {
      const double before = PeakMegabytes();
      const auto t0 = Clock::now();
      std::unique_ptr<Host> host = Host::Open(argv[2]);
      const double seconds = Seconds(t0, Clock::now());
      std::printf("%.3f s, peak memory %.0f MB (%.0f MB before reading)\n", seconds, PeakMegabytes(), before);
      return host ? 0 : 1;
    }
    Options o;
    for (int i = 1; i < argc; ++i) {
      const std::string a = argv[i];
      if (a == "--rounds" && i + 1 < argc) {
        o.rounds = std::max(1, std::atoi(argv[++i]));
      } else if (a == "--series" && i + 1 < argc) {
        o.series = argv[++i];
      } else if (a == "--keep" && i + 1 < argc) {
        o.keep = argv[++i];
      } else {
        std::fprintf(stderr, "usage: bench_scaling [--rounds N] [--series footage|pictures|mixed] [--keep DIR]\n");
        return 2;
      }
    }
    return Run(o);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_scaling: %s\n", e.what());
    return 1;
  }
}
