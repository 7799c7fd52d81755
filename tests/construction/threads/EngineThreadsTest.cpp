// The engine's parallel steps (placement, thumbnails, picture choice) when the system refuses a
// helper thread: each gives the result of one thread, whichever helper was refused and however.
// And a cancel requested while a step runs on several threads ends it within a few chunks.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "construction/DPEngine.h"
#include "construction/SmartPic.h"
#include "framework/ProgressState.h"
#include "platform/crt/Crt.h"
#include "platform/imaging/Imaging.h"
#include "testing/TestSeams.h"
#include "tests/construction/threads/StepSeams.h"
#include "tests/platform/imaging/PictureWriters.h"

namespace {

using constr::DPEngine;
using constr::PictureRecord;
using constr::SmartPic;
using threadtest::SeamScope;

constexpr int kThreads = 8;  // helpers 1 .. 7

// ---- The steps, each run whole and giving what it computed -----------------------------------

// Sections on a virtual video long enough that every row is shared among threads, with varied
// quality and shot ends so that the rows differ.
std::vector<int> Placement() {
  const std::vector<int> lengths = {8, 12, 6, 10, 9, 7, 11, 5};
  const int ticks = 24000;
  std::vector<constr::TimeSegment> media;
  for (int l : lengths) media.emplace_back(0.0f, l * 0.25f, -1);
  std::vector<float> times;
  std::vector<std::vector<float>> features;
  for (int k = 0; k < ticks; k += 3) {
    times.push_back(k * 0.25f);
    features.push_back({0.5f, 0.5f, (k / 3) % 7 == 0 ? 0.0f : 0.75f, 0.5f, 0.5f});
  }
  std::vector<float> shotEnds;
  for (float t = 3.3f; t < ticks * 0.25f; t += 7.1f) shotEnds.push_back(t);
  const std::vector<std::vector<float>> targets(lengths.size(), {-1, -1, -1, -1, -1});
  const std::vector<std::vector<float>> weights(lengths.size(), {0, 0, 0, 0, 0});
  DPEngine engine;
  crt::srand(5);
  engine.Setup(media, ticks * 0.25f, times, features, {{100.0f, 103.0f}}, shotEnds, targets, weights);
  std::vector<int> starts;
  engine.Solve(starts);
  return starts;
}

class Inspect : public SmartPic {
 public:
  using SmartPic::ChooseInOrder;
  using SmartPic::GetBrightnessScore;
  using SmartPic::GetCoherent;
  using SmartPic::GetColourfulnessScore;
  using SmartPic::GetIncoherent;
  using SmartPic::Resize;
  void Set(int i, const Histogram& coherent, const Histogram& incoherent, float quality) {
    coherent_[i] = coherent;
    incoherent_[i] = incoherent;
    brightness_[i] = quality;
    colourfulness_[i] = quality;
  }
};

// Small pictures of different colours and patterns, analysed: every histogram bin and both
// scores of each picture (scores as their bits).
std::vector<int> Thumbnails() {
  constexpr int kPictures = 120;
  static testpics::TempFolder dir;
  std::vector<PictureRecord> records;
  for (int i = 0; i < kPictures; ++i) {
    imaging::Image img{20, 15, 3, {}};
    img.pixels.resize(20 * 15 * 3);
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 20; ++x)
        for (int c = 0; c < 3; ++c)
          img.Pixel(x, y)[c] = static_cast<std::uint8_t>((x * (i + 1) * 13 + y * (c + 2) * 7 + i * 40) % 256);
    records.push_back({dir.Write("p" + std::to_string(i) + ".bmp", testpics::EncodeBmp(img)), i});
  }
  Inspect pic;
  std::vector<int> out;
  pic.SelectPictures(out, 3, records, nullptr);
  std::vector<int> seen;
  for (int i = 0; i < kPictures; ++i) {
    for (int b = 0; b < SmartPic::kBins; ++b) seen.push_back(pic.GetCoherent(i)[b]);
    for (int b = 0; b < SmartPic::kBins; ++b) seen.push_back(pic.GetIncoherent(i)[b]);
    for (float f : {pic.GetBrightnessScore(i), pic.GetColourfulnessScore(i)}) {
      int bits;
      std::memcpy(&bits, &f, sizeof bits);
      seen.push_back(bits);
    }
  }
  return seen;
}

// A choice large enough that its rows are shared among threads: 40 of 600 pictures with
// histograms of a few small counts, so that distances are close and predecessors tie.
std::vector<int> PictureChoice(int n = 600, int m = 40) {
  Inspect pic;
  pic.Resize(n);
  std::uint32_t state = 11;
  auto next = [&state](int bound) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(bound));
  };
  for (int i = 0; i < n; ++i) {
    SmartPic::Histogram coherent{}, incoherent{};
    for (int b = 0; b < 6; ++b) {
      coherent[next(SmartPic::kBins)] += next(3);
      incoherent[next(SmartPic::kBins)] += next(2);
    }
    pic.Set(i, coherent, incoherent, next(5) / 4.0f);
  }
  return pic.ChooseInOrder(n, m);
}

struct Step {
  const char* pool;  // the name of the step's thread pool
  std::function<std::vector<int>()> run;
};
const Step kSteps[] = {{"placement", [] { return Placement(); }},
                       {"thumbnails", [] { return Thumbnails(); }},
                       {"picture choice", [] { return PictureChoice(); }}};

enum class Refusal { SystemError, OutOfMemory };

TEST(EngineThreads, ARefusedHelperGivesTheOneThreadResultInEveryStep) {
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.pool);
    std::vector<int> one;
    {
      SeamScope seams;
      testseams::SetUsableCpus(1);
      one = step.run();
    }
    ASSERT_FALSE(one.empty());
    for (Refusal how : {Refusal::SystemError, Refusal::OutOfMemory}) {
      for (int refused : {1, kThreads / 2, kThreads - 1}) {  // the first, a middle and the last helper
        SCOPED_TRACE(testing::Message() << "helper " << refused << (how == Refusal::OutOfMemory ? " out of memory" : ""));
        SeamScope seams;
        testseams::SetUsableCpus(kThreads);
        std::atomic<int> asked{0};
        testseams::SetThreadStarter([&](const char* pool, int helper, std::function<void()> body) {
          if (std::strcmp(pool, step.pool) == 0) {
            ++asked;
            if (helper == refused) {
              if (how == Refusal::OutOfMemory) throw std::bad_alloc();
              throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            }
          }
          return std::thread(std::move(body));
        });
        EXPECT_EQ(step.run(), one);
        // The step did fan out, up to the refused helper and no further.
        EXPECT_EQ(asked.load(), refused);
      }
    }
  }
}

// A cancel requested as the step's first chunk begins, on whichever thread: the step ends with
// CancelException after a few chunks, of the many it has.
TEST(EngineThreads, ACancelEndsAStepOnManyThreadsWithinAFewChunks) {
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.pool);
    std::atomic<int> total{0};
    {
      SeamScope seams;
      testseams::SetUsableCpus(kThreads);
      testseams::SetChunkListener([&](const char* pool, int) {
        if (std::strcmp(pool, step.pool) == 0) ++total;
      });
      step.run();
    }
    SeamScope seams;
    testseams::SetUsableCpus(kThreads);
    // Only chunks begun once the request was made count: on a loaded machine the thread asking
    // may be held up between its first chunk and the request while the others run on.
    std::atomic<bool> first{true}, requested{false};
    std::atomic<int> after{0};
    testseams::SetChunkListener([&](const char* pool, int) {
      if (std::strcmp(pool, step.pool) != 0) return;
      if (requested) {
        ++after;
      } else if (first.exchange(false)) {
        LockProgressState()->RequestCancel();
        requested = true;
      }
    });
    EXPECT_THROW(step.run(), CancelException);
    EXPECT_FALSE(LockProgressState()->IsCancelRequested());
    // Each thread finishes the chunk it is in and takes no other; a chunk that had begun before the
    // request was seen may look once more. The bound leaves room for a thread that is slow to
    // hear the stop.
    EXPECT_LE(after.load(), 4 * kThreads) << "of " << total.load();
    EXPECT_GT(total.load(), 8 * kThreads);
  }
}

}  // namespace
