// Placement program speed: generated analysis for two productions, solved by the straightforward
// sequential scan (the reference) and by the shipped engine (vector kernel, then all threads).
// Every start must be identical; a difference fails the run.
//
//   bench_placement [--quick]    --quick runs only the smaller case
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "construction/DPEngine.h"
#include "platform/crt/Crt.h"
#include "support/ThreadPool.h"

namespace {

struct Case {
  const char* name;
  float footageSeconds;
  float musicSeconds;
};

struct Analysis {
  std::vector<constr::TimeSegment> media;
  float total = 0;
  std::vector<float> featureTimes;
  std::vector<std::vector<float>> features;
  std::vector<std::pair<float, float>> highlights;
  std::vector<float> shotEnds;
  std::vector<std::vector<float>> targets, weights;
};

// Deterministic pseudo-analysis: shots of 2-9 s, a feature sample every 0.5 s, a highlight every
// few shots, music cut into 1.5-3 s sections with some sections asking for a target.
Analysis Generate(const Case& c) {
  crt::srand(12345);
  auto uniform = [](float a, float b) { return a + (b - a) * static_cast<float>(crt::rand()) / 32767.0f; };
  Analysis a;
  a.total = c.footageSeconds;
  for (float t = 0; t < c.footageSeconds;) {
    float shot = uniform(2.0f, 9.0f);
    t += shot;
    if (t < c.footageSeconds) a.shotEnds.push_back(t);
    if (crt::rand() % 4 == 0) {
      float h = t - shot + uniform(0.0f, shot * 0.5f);
      a.highlights.emplace_back(h, h + uniform(0.5f, 3.0f));
    }
  }
  for (float t = 0; t < c.footageSeconds; t += 0.5f) {
    a.featureTimes.push_back(t);
    a.features.push_back({uniform(0, 1), uniform(0, 1), uniform(0, 1), uniform(0, 1), uniform(0, 1)});
  }
  for (float t = 0; t < c.musicSeconds;) {
    float len = uniform(1.5f, 3.0f);
    a.media.emplace_back(0.0f, len, -1);
    t += len;
    bool wants = crt::rand() % 3 == 0;
    a.targets.push_back({wants ? uniform(0.8f, 1.0f) : -1.0f, -1, -1, -1, -1});
    a.weights.push_back({wants ? 1.0f : 0.0f, 0, 0, 0, 0});
  }
  return a;
}

double Solve(const Analysis& a, constr::ScanKernel kernel, int threads, std::vector<int>& starts) {
  constr::DPEngine engine;
  engine.SetScanKernel(kernel);
  engine.SetThreadCount(threads);
  crt::srand(777);  // the same tick jitter for every run
  engine.Setup(a.media, a.total, a.featureTimes, a.features, a.highlights, a.shotEnds, a.targets, a.weights);
  auto t0 = std::chrono::steady_clock::now();
  engine.Solve(starts);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  const Case cases[] = {{"30 min footage, 3 min music", 1800, 180}, {"3 h footage, 10 min music", 10800, 600}};
  const constr::ScanKernel best = constr::BestScanKernel();
  const int cores = utils::UsableCpus();
  std::printf("kernel: %s, threads: %d\n", constr::ScanKernelName(best), cores);
  bool identical = true;
  for (const Case& c : cases) {
    if (quick && &c != &cases[0]) break;
    Analysis a = Generate(c);
    std::vector<int> ref, one, all;
    double tRef = Solve(a, constr::ScanKernel::Sequential, 1, ref);
    double tOne = Solve(a, best, 1, one);
    double tAll = Solve(a, best, cores, all);
    bool same = ref == one && ref == all;
    identical = identical && same;
    std::printf("%s: %zu sections, reference %.3f s, shipped 1 thread %.3f s (x%.2f), %d threads %.3f s (x%.2f), "
                "starts %s\n",
                c.name, a.media.size(), tRef, tOne, tRef / tOne, cores, tAll, tRef / tAll,
                same ? "identical" : "DIFFERENT");
    // One line per case; the cases run from small to large, so the last line is the larger's.
    std::printf("speedup: %.2f\n", tRef / tOne);
  }
  if (!identical) {
    std::printf("FAILED: the shipped engine placed sections differently from the reference\n");
    return 1;
  }
  return 0;
}
