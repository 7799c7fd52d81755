// How soon a construction ends once the host asks it to stop. A generated project (the shape of
// bench_scaling's) is made into a movie by a real style, in process, as `vxhost construct` does
// it; another thread asks for the cancel, as a host's CancelConstruction does, at many moments of
// ConstructVexal, and the time from the request to the return of ConstructVexal is kept:
//
//   mixed     10 hours of footage, 1,000 pictures, 60 minutes of music, every style
//   pictures  3 hours of footage, 3,000 pictures, 10 minutes of music, every style
//
// A first construction of each style, not cancelled, gives the length of ConstructVexal and the
// stages' times; the cancels then fall at evenly spread moments of that length. Each case prints
// the median and the worst time from the cancel to the end, and the worst for each stage running
// at the moment of the cancel (the innermost stage the engine marks). A cancel that arrives after
// the construction's last look at the request lets it finish; the time to its end counts all the
// same, and the request is then taken back so it does not stop the next construction.
//
// Usage: bench_cancel [--moments N] [--inside N] [--case mixed|pictures] [--style NAME] [--keep DIR]
//   --moments N  cancels per style and case spread over the construction (default 24)
//   --inside N   N more cancels aimed inside each marked stage (default 0)
//   --keep DIR   writes the projects (and the picture links) into DIR and keeps them
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/common/BenchRun.h"
#include "bench/common/GeneratedProject.h"
#include "bench/common/ScaledProject.h"
#include "framework/ProgressState.h"
#include "host/Host.h"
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
using benchdata::Fail;
using benchdata::Seconds;

// Which stage the construction is in: the innermost marked stage running on the calling thread
// (stages marked on helper threads are left out), and the seconds each stage took.
class StageTrack : public utils::StageListener {
 public:
  void StageBegun(const char* name) override {
    if (std::this_thread::get_id() != owner_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    stack_.push_back({name, Clock::now()});
    if (!begins_.count(name)) begins_[name] = Seconds(start_, stack_.back().second);
  }
  void StageEnded(const char* name) override {
    if (std::this_thread::get_id() != owner_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (stack_.empty()) return;
    seconds_[name] += Seconds(stack_.back().second, Clock::now());
    stack_.pop_back();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    owner_ = std::this_thread::get_id();
    stack_.clear();
    seconds_.clear();
    begins_.clear();
    start_ = Clock::now();
  }
  std::string Current() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stack_.empty() ? std::string("(unmarked)") : stack_.back().first;
  }
  std::map<std::string, double> StageSeconds() {
    std::lock_guard<std::mutex> lock(mutex_);
    return seconds_;
  }
  // Seconds from the reset to each stage's first beginning.
  std::map<std::string, double> StageBegins() {
    std::lock_guard<std::mutex> lock(mutex_);
    return begins_;
  }

 private:
  std::mutex mutex_;
  std::thread::id owner_;
  std::vector<std::pair<std::string, Clock::time_point>> stack_;
  std::map<std::string, double> seconds_;
  std::map<std::string, double> begins_;
  Clock::time_point start_;
};

StageTrack gStages;

struct Outcome {
  HRESULT result = S_OK;
  double construct = 0;       // seconds of ConstructVexal
  bool cancelled = false;     // the request was made before ConstructVexal returned
  double afterCancel = 0;     // seconds from the request to the return
  std::string stage;          // the stage running when the request was made
  int progress = 0;           // the stored progress when the request was made
};

// One construction of the project on a fresh style object; with `cancelAt` >= 0 another thread
// asks for the cancel that many seconds after ConstructVexal began.
template <class S>
Outcome Construct(const char* module, Host& host, double cancelAt) {
  testseams::SetModulePath(std::string(VX_BIN_DIR) + "/" + module + ".so");
  Outcome o;
  ComPtr<IVXStyle> style(new style::StyleObject<S>());
  Check(style->Initialize(), "Initialize");
  Check(style->UpdateStyleData(host.AppInfo()), "UpdateStyleData");
  gStages.Reset();

  std::mutex m;
  std::condition_variable wake;
  bool done = false;
  Clock::time_point requested;
  std::thread canceller;
  const Clock::time_point start = Clock::now();
  if (cancelAt >= 0) {
    canceller = std::thread([&] {
      std::unique_lock<std::mutex> lock(m);
      const auto at = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(cancelAt));
      if (wake.wait_until(lock, at, [&] { return done; })) return;
      o.stage = gStages.Current();
      o.progress = LockProgressState()->Progress();
      requested = Clock::now();
      o.cancelled = true;
      style->CancelConstruction();
    });
  }
  o.result = style->ConstructVexal(host.AppInfo(), nullptr);
  const Clock::time_point end = Clock::now();
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  wake.notify_all();
  if (canceller.joinable()) canceller.join();
  o.construct = Seconds(start, end);
  if (o.cancelled) o.afterCancel = Seconds(requested, end);
  if (o.cancelled && o.result == S_OK) {
    // Seen by nothing: taken back, so the next construction is not stopped by it.
    try {
      CheckCancel();
    } catch (const CancelException&) {
    }
  }
  if (o.result != S_OK && o.result != S_FALSE) Check(o.result, "ConstructVexal");
  if (o.result == S_FALSE && !o.cancelled) Fail("a construction ended as cancelled without a request");
  style.Reset();
  testseams::SetModulePath("");
  return o;
}

struct StyleEntry {
  const char* name;
  std::function<Outcome(Host&, double)> construct;
};

const StyleEntry kStyles[] = {
    {"Kovrid", [](Host& h, double at) { return Construct<style::Kovrid>("Y31902_Kovrid", h, at); }},
    {"Bramel", [](Host& h, double at) { return Construct<style::Bramel>("Y31903_Bramel", h, at); }},
    {"Zerlo", [](Host& h, double at) { return Construct<style::Zerlo>("Y31904_Zerlo", h, at); }},
    {"Wistor", [](Host& h, double at) { return Construct<style::Wistor>("Y31905_Wistor", h, at); }},
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) * 0.5;
}

struct Options {
  int moments = 24;
  std::string only;   // a case, empty for both
  std::string style;  // a style, empty for every style
  int inside = 0;     // further cancels aimed inside each stage of the first construction
  std::string keep;
};

// Every style's cancels on one project; returns the worst time from cancel to end.
double RunCase(const Options& o, const benchdata::Shape& shape, const fs::path& folder) {
  std::vector<std::string> pictures;
  const std::string project = benchdata::WriteProject(shape, folder, VX_BENCH_CACHE_DIR, pictures);
  std::printf("%s: %.0f h of footage, %d pictures, %.0f min of music; %d cancels per style, %d more inside each stage\n",
              shape.name.c_str(), shape.footageSeconds / 3600.0, shape.pictures, shape.musicSeconds / 60.0, o.moments,
              o.inside);
  std::unique_ptr<Host> host = Host::Open(project);
  double worstOfCase = 0;
  std::vector<double> all;
  for (const StyleEntry& s : kStyles) {
    if (!o.style.empty() && o.style != s.name) continue;
    const Outcome whole = s.construct(*host, -1.0);
    if (whole.result != S_OK) Fail(std::string(s.name) + ": the construction without a cancel failed");
    std::printf("  %-7s ConstructVexal %.3f s; stages:", s.name, whole.construct);
    for (const auto& [name, seconds] : gStages.StageSeconds()) std::printf(" %s %.3f,", name.c_str(), seconds);
    std::printf("\n");
    std::fflush(stdout);
    std::vector<double> moments;
    for (int k = 0; k < o.moments; ++k) moments.push_back(whole.construct * (k + 0.5) / o.moments);
    // Short stages are seldom met by evenly spread moments: a few more cancels aim inside each
    // stage as the first construction timed it (the next construction's stages lie about there).
    const std::map<std::string, double> begins = gStages.StageBegins(), lengths = gStages.StageSeconds();
    for (const auto& [name, begin] : begins) {
      const double length = lengths.count(name) ? lengths.at(name) : 0.0;
      for (int k = 0; k < o.inside; ++k) moments.push_back(begin + length * (k + 0.5) / o.inside);
    }
    std::vector<double> times;
    std::map<std::string, std::pair<double, int>> perStage;  // worst and count
    int finished = 0;
    for (const double at : moments) {
      const Outcome r = s.construct(*host, at);
      if (!r.cancelled) continue;
      if (r.result == S_OK) ++finished;
      times.push_back(r.afterCancel);
      auto& [worst, count] = perStage[r.stage];
      worst = std::max(worst, r.afterCancel);
      ++count;
    }
    const double worst = times.empty() ? 0 : *std::max_element(times.begin(), times.end());
    worstOfCase = std::max(worstOfCase, worst);
    all.insert(all.end(), times.begin(), times.end());
    std::printf("  %-7s cancel to end: median %.3f s, worst %.3f s over %zu cancels (%d finished instead)\n", s.name,
                Median(times), worst, times.size(), finished);
    for (const auto& [stage, wc] : perStage)
      std::printf("          %-22s worst %.3f s (%d cancels)\n", stage.c_str(), wc.first, wc.second);
    std::fflush(stdout);
  }
  std::printf("  %s, every style: median %.3f s, worst %.3f s\n", shape.name.c_str(), Median(all), worstOfCase);
  return worstOfCase;
}

int Run(const Options& o) {
  benchdata::EnsurePictures(VX_BENCH_CACHE_DIR);
  const benchdata::RunFolder folder(o.keep, "vx_bench_cancel");
  ::setenv("VX_REGISTRY", (folder.Path() / "registry.txt").c_str(), 1);
  utils::SetStageListener(&gStages);
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0) std::printf("load average at the start: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  if (o.only.empty() || o.only == "mixed") RunCase(o, {"mixed", 10 * 3600.0, 1000, 3600.0}, folder.Path());
  if (o.only.empty() || o.only == "pictures") RunCase(o, {"pictures3000", 3 * 3600.0, 3000, 600.0}, folder.Path());
  if (getloadavg(load, 3) > 0) std::printf("load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  utils::SetStageListener(nullptr);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const auto count = [](const char* v) { return std::max(0, std::atoi(v)); };
  if (!benchdata::ReadFlags(
          argc, argv,
          {{"--moments", [&](const char* v) { o.moments = count(v); }},
           {"--case", [&](const char* v) { o.only = v; }},
           {"--inside", [&](const char* v) { o.inside = count(v); }},
           {"--style", [&](const char* v) { o.style = v; }},
           {"--keep", [&](const char* v) { o.keep = v; }}},
          "bench_cancel [--moments N] [--case mixed|pictures] [--inside N] [--style NAME] [--keep DIR]"))
    return 2;
  return benchdata::RunMain("bench_cancel", [&] { return Run(o); });
}
