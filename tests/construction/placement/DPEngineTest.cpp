#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "construction/DPEngine.h"
#include "platform/crt/Crt.h"
#include "testing/TestSeams.h"

namespace {

using constr::DPEngine;
using constr::ScanKernel;
using constr::TimeSegment;

// The engine with the terms it keeps for subclasses in reach.
class Inspected : public DPEngine {
 public:
  using DPEngine::ComputeLocalScores;
  using DPEngine::SectionLengths;
  using DPEngine::TickJitter;
  using DPEngine::WeightedAbsDifference;
};

struct Problem {
  std::vector<TimeSegment> media;
  float total = 0;
  std::vector<float> times;
  std::vector<std::vector<float>> features;
  std::vector<std::pair<float, float>> highlights;
  std::vector<float> shotEnds;
  std::vector<std::vector<float>> targets, weights;
};

void Prepare(DPEngine& e, const Problem& p, unsigned seed = 1) {
  crt::srand(seed);
  e.Setup(p.media, p.total, p.times, p.features, p.highlights, p.shotEnds, p.targets, p.weights);
}

// Sections of the given tick counts on a virtual video of `ticks` ticks with flat features.
Problem Flat(std::vector<int> lengths, int ticks, float quality = 1.0f) {
  Problem p;
  for (int l : lengths) p.media.emplace_back(0.0f, l * 0.25f, -1);
  p.total = ticks * 0.25f;
  p.times = {0.0f};
  p.features = {{0.5f, 0.5f, quality, 0.5f, 0.5f}};
  p.targets.assign(lengths.size(), {-1, -1, -1, -1, -1});
  p.weights.assign(lengths.size(), {0, 0, 0, 0, 0});
  return p;
}

// Every placement of the sections, scored in the order the program accumulates, the best total
// and its starts (the first found on ties, which the program need not agree with).
float BruteForce(const Inspected& e, std::vector<int>& bestStarts) {
  const int S = e.SectionCount(), slack = e.Slack();
  const auto& len = e.SectionLengths();
  std::vector<int> lo(S, 0);
  for (int s = 1; s < S; ++s) lo[s] = lo[s - 1] + len[s - 1];
  std::vector<std::vector<float>> local(S);
  for (int s = 0; s < S; ++s) e.ComputeLocalScores(s, lo[s], lo[s] + slack, local[s]);
  auto gap = [](int g) { return g == 0 ? -0.9f : static_cast<float>(-0.9 / std::sqrt(double(g))); };
  float best = -std::numeric_limits<float>::infinity();
  std::vector<int> starts(S);
  std::function<void(int, float)> walk = [&](int s, float value) {
    if (s == S) {
      if (value > best) best = value, bestStarts = starts;
      return;
    }
    int from = s == 0 ? 0 : starts[s - 1] + len[s - 1];
    for (int t = from; t <= lo[s] + slack; ++t) {
      starts[s] = t;
      float v = s == 0 ? local[0][t] : local[s][t - lo[s]] + (value + gap(t - from));
      walk(s + 1, v);
    }
  };
  walk(0, 0.0f);
  return best;
}

TEST(DPEngine, AgreesWithBruteForceOnSmallRandomCases) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    crt::srand(seed);
    const int ticks = 4 + crt::rand() % 13;  // up to 16 ticks
    const int sections = 1 + crt::rand() % 4;
    std::vector<int> lengths;
    int sum = 0;
    for (int s = 0; s < sections; ++s) {
      int l = 1 + crt::rand() % 3;
      if (sum + l > ticks) break;
      lengths.push_back(l);
      sum += l;
    }
    if (lengths.empty()) continue;
    Problem p = Flat(lengths, ticks);
    for (int k = 0; k < ticks; ++k) {
      p.times.push_back(k * 0.25f + 0.1f);
      p.features.push_back({crt::rand() / 32767.0f, 0.5f, crt::rand() / 32767.0f, 0.2f, 0.3f});
    }
    p.shotEnds = {static_cast<float>(crt::rand() % ticks) * 0.25f};
    float h = static_cast<float>(crt::rand() % ticks) * 0.25f;
    p.highlights = {{h, h + 0.5f}};
    p.targets[0] = {0.7f, -1, -1, -1, -1};
    p.weights[0] = {1, 0, 0, 0, 0};

    for (ScanKernel kernel : {ScanKernel::Sequential, constr::BestScanKernel()}) {
      Inspected e;
      e.SetScanKernel(kernel);
      Prepare(e, p, seed);
      std::vector<int> starts, expected;
      e.Solve(starts);
      BruteForce(e, expected);
      EXPECT_EQ(starts, expected) << "seed " << seed << " kernel " << constr::ScanKernelName(kernel);
    }
  }
}

TEST(DPEngine, VectorKernelsAndThreadsGiveTheSequentialStarts) {
  // Long enough rows for the vector bodies and several thread chunks, with repeated values so
  // ties between predecessors really occur. Rows of 16,384 offsets or more are shared among the
  // threads: at 20,000 ticks the sections' 52 ticks leave slack 19,948, so 19,949 offsets, which
  // are prepared in five parts of up to 4,096 (64 blocks of 64), and each later part is handed the
  // first maximum of the parts before it. The 2,400 ticks stay on the calling thread.
  struct Size {
    int ticks;
    bool shared;
  };
  for (const Size size : {Size{2400, false}, Size{20000, true}}) {
    const int ticks = size.ticks;
    SCOPED_TRACE(testing::Message() << ticks << " ticks");
    Problem p = Flat({8, 12, 6, 10, 9, 7}, ticks);
    for (int k = 0; k < ticks; k += 3) {
      p.times.push_back(k * 0.25f);
      p.features.push_back({0.5f, 0.5f, (k / 3) % 7 == 0 ? 0.0f : 0.75f, 0.5f, 0.5f});
    }
    for (float t = 3.3f; t < ticks * 0.25f; t += 7.1f) p.shotEnds.push_back(t);
    std::vector<int> reference;
    {
      DPEngine e;
      e.SetScanKernel(ScanKernel::Sequential);
      e.SetThreadCount(1);
      Prepare(e, p);
      e.Solve(reference);
    }
    std::atomic<int> helpers{0};
    testseams::SetThreadStarter([&](const char* pool, int, std::function<void()> body) {
      if (std::strcmp(pool, "placement") == 0) ++helpers;
      return std::thread(std::move(body));
    });
    for (ScanKernel kernel : {ScanKernel::Sequential, ScanKernel::Avx2, ScanKernel::Avx512}) {
      if (kernel == ScanKernel::Avx2 && constr::BestScanKernel() == ScanKernel::Sequential) continue;
      if (kernel == ScanKernel::Avx512 && constr::BestScanKernel() != ScanKernel::Avx512) continue;
      for (int threads : {1, 3, 8}) {
        if (kernel == ScanKernel::Sequential && threads == 1) continue;  // the reference
        DPEngine e;
        e.SetScanKernel(kernel);
        e.SetThreadCount(threads);
        Prepare(e, p);
        std::vector<int> starts;
        helpers = 0;
        e.Solve(starts);
        EXPECT_EQ(starts, reference) << constr::ScanKernelName(kernel) << " on " << threads << " threads";
        EXPECT_EQ(helpers.load(), size.shared ? threads - 1 : 0)
            << constr::ScanKernelName(kernel) << " on " << threads << " threads: helpers started";
      }
    }
    testseams::SetThreadStarter({});
  }
}

TEST(DPEngine, ARowPreparedInPartsHoldsTheFirstMaximaOfItsPrefixes) {
  // Values from a few levels, so the maximum repeats within and across parts, and a row that
  // rises in steps, so a later part's maximum replaces the earlier parts' one. Expected: the
  // first maximum of every prefix and the largest value of every block of 64, by plain loops.
  const int slack = 1000;  // 1001 offsets: parts of 128, the last partial; 16 blocks, the last partial
  const int n = slack + 1;
  for (int shape = 0; shape < 3; ++shape) {
    crt::srand(static_cast<unsigned>(shape + 1));
    std::vector<float> prev(n);
    for (int q = 0; q < n; ++q) {
      const float level = static_cast<float>(crt::rand() % 5);
      prev[q] = shape == 0 ? level : shape == 1 ? level + static_cast<float>(q / 300) : -level;
    }
    std::vector<float> blockTree(constr::ScanTreeSize(slack));
    std::vector<std::int32_t> prefixArg(n);
    const int part = 128;
    for (int lo = 0; lo < n; lo += part)
      constr::PrepareScanPart(prev.data(), slack, lo, std::min(n, lo + part), blockTree.data(), prefixArg.data());
    // The carry of part k is the first maximum of everything before it.
    std::int32_t carry = prefixArg[part - 1];
    for (int lo = part; lo < n; lo += part) {
      constr::CarryScanPart(prev.data(), lo, std::min(n, lo + part), carry, prefixArg.data());
      carry = prefixArg[std::min(n, lo + part) - 1];
    }
    constr::FinishScanTree(slack, blockTree.data());
    int first = 0;
    for (int i = 0; i < n; ++i) {
      if (prev[i] > prev[first]) first = i;
      ASSERT_EQ(prefixArg[i], first) << "shape " << shape << " offset " << i;
    }
    const int leaves = constr::ScanTreeLeaves(slack);
    const float* blockMax = blockTree.data() + 2 * leaves;
    float top = -std::numeric_limits<float>::infinity();
    for (int b = 0; b * 64 < n; ++b) {
      float m = prev[b * 64];
      for (int q = b * 64; q < std::min(n, (b + 1) * 64); ++q) m = std::max(m, prev[q]);
      EXPECT_EQ(blockMax[b], m) << "shape " << shape << " block " << b;
      top = std::max(top, m);
    }
    EXPECT_EQ(blockTree[1], top) << "shape " << shape;
  }
}

TEST(DPEngine, EdgeCases) {
  struct Row {
    const char* name;
    std::vector<int> lengths;
    int ticks;
    std::vector<int> starts;
  };
  const Row rows[] = {
      {"slack 0 packs end to end", {3, 5}, 8, {0, 3}},
      {"10 section ticks over 8: overlap 1", {5, 5}, 8, {0, 4}},
      {"a large overlap: negative starts raised to 0", {2, 9, 9}, 8, {0, 0, 5}},
  };
  for (const Row& r : rows) {
    DPEngine e;
    Prepare(e, Flat(r.lengths, r.ticks));
    std::vector<int> starts;
    e.Solve(starts);
    EXPECT_EQ(starts, r.starts) << r.name;
  }
}

TEST(DPEngine, OneSectionTakesTheBestLocalScore) {
  Problem p = Flat({2}, 10);
  // Seconds 1.0 .. 1.25 are tick 4 (a = 4, b = 5). Starts 3 and 4 cover it and gain
  // 2.5 + sin(pi / 3) = 2.5 + sin(2 pi / 3) = 3.3660254; start 2 gains 2.5 + sin(0) = 2.5. The
  // jitter (seed 1: draws 26500 at tick 3, 19169 at tick 4) puts the section at 3.
  p.highlights = {{1.0f, 1.25f}};
  Inspected e;
  Prepare(e, p);
  std::vector<float> local;
  e.ComputeLocalScores(0, 0, e.Slack(), local);
  std::vector<int> starts;
  e.Solve(starts);
  EXPECT_EQ(starts, std::vector<int>{3});
  int best = 0;
  for (int t = 1; t <= e.Slack(); ++t)
    if (local[t] > local[best]) best = t;
  EXPECT_EQ(best, 3);
}

TEST(DPEngine, TiesKeepTheEarliestPredecessor) {
  // Equal best values at two predecessors: the first (the longer skip) is kept, whether the
  // candidates fall in one vector lane, in different lanes or in the scalar tail.
  struct Row {
    int first, second;
  };
  for (const Row r : {Row{0, 1}, Row{5, 22}, Row{22, 37}, Row{3, 39}, Row{17, 33}}) {
    const int slack = 139;
    std::vector<float> prev(slack + 1, 0.0f), rgap(slack + 1, -1.0f), local(slack + 1, 0.0f), score(slack + 1);
    std::vector<std::int32_t> bp(slack + 1);
    prev[r.first] = 3.0f;
    prev[r.second] = 3.0f;
    for (ScanKernel k : {ScanKernel::Sequential, ScanKernel::Avx2, ScanKernel::Avx512}) {
      if (k == ScanKernel::Avx512 && constr::BestScanKernel() != ScanKernel::Avx512) continue;
      if (k == ScanKernel::Avx2 && constr::BestScanKernel() == ScanKernel::Sequential) continue;
      std::vector<float> blockTree(constr::ScanTreeSize(slack));
      std::vector<std::int32_t> prefixArg(slack + 1);
      constr::PrepareScanRow(prev.data(), slack, blockTree.data(), prefixArg.data());
      constr::ScanRow row{prev.data(), rgap.data(), local.data(), slack, 100, blockTree.data(), prefixArg.data(),
                          score.data(), bp.data()};
      constr::ScanOffsets(row, 0, slack + 1, k);
      EXPECT_EQ(bp[slack], 100 + r.first) << constr::ScanKernelName(k) << " " << r.first << "/" << r.second;
      EXPECT_FLOAT_EQ(score[slack], 2.0f);
    }
  }
}

TEST(DPEngine, LongRowsWithFewLiveBlocksScanAsTheSequentialLoop) {
  // Rows of many blocks where a few high predecessors stand out of a low floor, so that the walk
  // over the blocks' maxima passes over most of the row and must still find every block that
  // holds a best candidate. Two equal peaks sit at the same place of blocks far apart, where they
  // meet in the same vector lane: the earlier must win, which holds only when the blocks are
  // scanned in ascending order. Slacks on and just off a whole number of blocks, and one whose
  // blocks are far from a power of two; a flat gap (exact ties) and the real gap shape.
  for (int slack : {63, 64, 1023, 1024, 4100}) {
    const int n = slack + 1;
    for (bool flat : {true, false}) {
      std::vector<float> rgap(n), local(n, 0.0f);
      for (int k = 0; k < n; ++k) rgap[k] = flat ? -1.0f : -1.0f / std::sqrt(static_cast<float>(n - k));
      for (unsigned seed : {1u, 2u, 3u}) {
        crt::srand(seed);
        std::vector<float> prev(n);
        for (float& v : prev) v = static_cast<float>(crt::rand() % 4);
        for (int peaks = 0; peaks < 6; ++peaks) prev[crt::rand() % n] = 40.0f + static_cast<float>(crt::rand() % 2);
        const int place = crt::rand() % 64;
        const int blocks = n / 64;
        if (blocks >= 2) {
          prev[(blocks / 3) * 64 + place] = 50.0f;
          prev[(blocks - 1) * 64 + place] = 50.0f;
        }
        std::vector<float> refScore(n), score(n);
        std::vector<std::int32_t> refBp(n), bp(n), prefixArg(n);
        std::vector<float> blockTree(constr::ScanTreeSize(slack));
        constr::PrepareScanRow(prev.data(), slack, blockTree.data(), prefixArg.data());
        constr::ScanRow ref{prev.data(), rgap.data(), local.data(), slack, 7, blockTree.data(), prefixArg.data(),
                            refScore.data(), refBp.data()};
        constr::ScanOffsets(ref, 0, n, ScanKernel::Sequential);
        for (ScanKernel k : {ScanKernel::Avx2, ScanKernel::Avx512}) {
          if (k == ScanKernel::Avx512 && constr::BestScanKernel() != ScanKernel::Avx512) continue;
          if (constr::BestScanKernel() == ScanKernel::Sequential) continue;
          constr::ScanRow row = ref;
          row.score = score.data();
          row.backPointer = bp.data();
          constr::ScanOffsets(row, 0, n, k);
          SCOPED_TRACE(testing::Message() << constr::ScanKernelName(k) << " slack " << slack << (flat ? " flat" : "")
                                          << " seed " << seed);
          EXPECT_EQ(bp, refBp);
          EXPECT_EQ(score, refScore);
        }
      }
    }
  }
}

TEST(DPEngine, QualityTermPerTick) {
  struct Row {
    float quality;
    float term;
  };
  for (const Row r : {Row{0.0f, -5.0f}, Row{0.25f, -0.5f}, Row{0.6f, 0.0f}, Row{0.5f, 0.0f}}) {
    Inspected e;
    Prepare(e, Flat({4}, 12, r.quality));
    std::vector<float> local;
    e.ComputeLocalScores(0, 0, e.Slack(), local);
    for (int t = 0; t <= e.Slack(); ++t)
      EXPECT_NEAR(local[t] - e.TickJitter()[t], r.term, 1e-6) << "quality " << r.quality << " start " << t;
  }
}

TEST(DPEngine, AllZeroWeightMaskGivesNoSimilarity) {
  Problem p = Flat({4}, 12);
  p.targets = {{0.1f, 0.9f, 0.3f, 0.2f, 0.7f}};  // would matter if any weight were set
  Inspected e;
  Prepare(e, p);
  std::vector<float> local;
  e.ComputeLocalScores(0, 0, e.Slack(), local);
  for (int t = 0; t <= e.Slack(); ++t) EXPECT_FLOAT_EQ(local[t], e.TickJitter()[t]);
  EXPECT_FLOAT_EQ(Inspected::WeightedAbsDifference({1, 2}, {0, 0}, nullptr, 0), 0.0f);
  const float f[] = {0.5f, 0.0f};
  EXPECT_FLOAT_EQ(Inspected::WeightedAbsDifference({1, 2, 3}, {1, 0, 2}, f, 2), (0.5f + 6.0f) / 2);
}

TEST(DPEngine, HighlightsNeverReachPastTheLastTick) {
  Problem p = Flat({2, 2}, 12);
  p.highlights = {{2.0f, 50.0f}};  // mapped far past the end of the video
  DPEngine e;
  Prepare(e, p);
  std::vector<int> starts;
  e.Solve(starts);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_LE(starts[1] + 2, 12);
}

TEST(DPEngine, ApplyStartsMovesSegmentsAndFlagsContiguousOnes) {
  Problem p = Flat({8, 4, 4}, 40);
  DPEngine e;
  Prepare(e, p);
  std::vector<TimeSegment> media = p.media;
  std::vector<bool> contiguous;
  e.ApplyStarts(media, {0, 8, 20}, contiguous);
  EXPECT_EQ(contiguous, (std::vector<bool>{true, false, false}));
  EXPECT_FLOAT_EQ(media[1].start, 2.0f);
  EXPECT_FLOAT_EQ(media[2].stop, 6.0f);
}

TEST(DPEngine, NoSectionPlacesNothing) {
  DPEngine e;
  Prepare(e, Flat({}, 8));
  std::vector<int> starts{1, 2};
  e.Solve(starts);
  EXPECT_TRUE(starts.empty());
}

}  // namespace
