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

#include "bench/common/BenchRun.h"
#include "bench/common/GeneratedProject.h"
#include "bench/common/InherentCosts.h"
#include "bench/common/ScaledProject.h"
#include "construction/DPEngine.h"
#include "construction/PartitionStrategy4.h"
#include "construction/SmartPic.h"
#include "construction/VideoVirtualSrc.h"
#include "host/Host.h"
#include "platform/crt/Crt.h"
#include "platform/des/Xtl.h"
#include "platform/imaging/Imaging.h"
#include "style/StyleObject.h"
#include "styles/bramel/Bramel.h"
#include "styles/kovrid/Kovrid.h"
#include "styles/wistor/Wistor.h"
#include "styles/zerlo/Zerlo.h"
#include "support/StageTimer.h"
#include "testing/TestSeams.h"

namespace {

namespace fs = std::filesystem;

using benchdata::Check;
using benchdata::Clock;
using benchdata::Draw;
using benchdata::Fail;
using benchdata::Seconds;

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The pictures of bench_construct's cache: the same files, made the same way when missing.
std::string CachedPicture(int i) { return benchdata::PicturePath(VX_BENCH_CACHE_DIR, i); }

void EnsureCache() { benchdata::EnsurePictures(VX_BENCH_CACHE_DIR); }

// ---- The projects -----------------------------------------------------------------------------

using benchdata::Shape;

std::string WriteProject(const Shape& shape, const fs::path& folder, std::vector<std::string>& pictures) {
  return benchdata::WriteProject(shape, folder, VX_BENCH_CACHE_DIR, pictures);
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

struct Result {
  double wall = 0, cpu = 0, reading = 0;
  std::size_t xtlBytes = 0;
  double solve = 0;  // the placement engine alone on the same data (when asked)
  double pictureReading = 0, placement = 0;  // the construction's stages of those names
};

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
  if (solveAlone) {
    r.solve = benchdata::SolveAlone(object->Selector(), *object->music, object->cutsBeforePlacement,
                                    object->mediaBeforePlacement, clock.placementRandState)
                  .seconds;
  }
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

double Slope(double size0, double t0, double size1, double t1) { return std::log(t1 / t0) / std::log(size1 / size0); }

// ---- The series -------------------------------------------------------------------------------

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
      for (int i = 0; i < o.rounds; ++i) thumbnails = std::min(thumbnails, benchdata::ThumbnailsAlone(pictures));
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
  const benchdata::RunFolder folder(o.keep, "vx_bench_scaling");
  // The settings the construction reads come from a registry of the run's own.
  ::setenv("VX_REGISTRY", (folder.Path() / "registry.txt").c_str(), 1);
  // The pictures in the page cache, as after any earlier run.
  std::vector<char> buffer(1 << 20);
  for (int i = 0; i < benchdata::kCachedPictures; ++i) {
    std::ifstream in(CachedPicture(i), std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()))) {
    }
  }
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0) std::printf("load average at the start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  if (o.series.empty() || o.series == "footage") FootageSeries(o, folder.Path());
  if (o.series.empty() || o.series == "pictures") PictureSeries(o, folder.Path());
  if (o.series.empty() || o.series == "mixed") MixedCase(o, folder.Path());
  if (getloadavg(load, 3) > 0) std::printf("load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory of the run: %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return benchdata::RunMain("bench_scaling", [&] {
    if (argc == 3 && std::string(argv[1]) == "--read") {
      const double before = PeakMegabytes();
      const auto t0 = Clock::now();
      std::unique_ptr<Host> host = Host::Open(argv[2]);
      const double seconds = Seconds(t0, Clock::now());
      std::printf("%.3f s, peak memory %.0f MB (%.0f MB before reading)\n", seconds, PeakMegabytes(), before);
      return host ? 0 : 1;
    }
    Options o;
    if (!benchdata::ReadFlags(argc, argv,
                              {{"--rounds", [&](const char* v) { o.rounds = std::max(1, std::atoi(v)); }},
                               {"--series", [&](const char* v) { o.series = v; }},
                               {"--keep", [&](const char* v) { o.keep = v; }}},
                              "bench_scaling [--rounds N] [--series footage|pictures|mixed] [--keep DIR]"))
      return 2;
    return Run(o);
  });
}
