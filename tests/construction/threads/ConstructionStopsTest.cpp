// Whole constructions of a few hundred tiny pictures whose parallel steps fail or are cancelled
// on a worker thread: the construction ends with the code of what happened (E_UNEXPECTED for an
// out-of-memory, E_OUTOFMEMORY for the scratch disk, S_FALSE for a cancel), gives back every host
// object and leaves no scratch file; a cancel ends the step after a few of its items.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <new>
#include <string>
#include <vector>

#include "construction/InterfaceFactory.h"
#include "framework/InsufficientDiskSpaceError.h"
#include "framework/ProgressState.h"
#include "host/Host.h"
#include "style/StyleObject.h"
#include "testing/TestSeams.h"
#include "tests/common/ConstructionEnvironment.h"
#include "tests/construction/threads/StepSeams.h"
#include "tests/platform/imaging/PictureWriters.h"
#include "tests/style/construct/teststyle/PlainStyle.h"

namespace style::test {
namespace {

namespace fs = std::filesystem;

using threadtest::SeamScope;

constexpr int kPictures = 300;
constexpr int kThreads = 4;

// kPictures pictures of 8 x 6 pixels in colours that differ from one to the next, and a minute of
// music; the movie wanted (45 s) has room for far fewer pictures, so they are chosen.
std::string ProjectText() {
  std::string media;
  for (int i = 0; i < kPictures; ++i)
    media += R"({"type": "picture", "file": "pictures/p)" + std::to_string(i) + R"(.png", "id": )" +
             std::to_string(1000 + i) + "},\n";
  media += R"({"type": "music", "file": "music/theme.wav", "id": 301, "duration": 60.0, "analysis": {"tempo": 120,
    "beatStrengths": [1.0, 0.5, 0.75, 0.5], "levels": [[0, 0.3], [16, 0.8], [44, 0.6], [60, 0.2]],
    "events": [[8.0, 0.9], [32.0, 1.0]], "peaks": [-28000, 29490], "fadeIn": 0.5, "fadeOut": 3.0}})";
  return R"({"format": 1,
  "output": {"video": {"width": 320, "height": 240, "frameRate": 25, "bitRate": 1000000, "pixelDepth": 24,
                       "quality": 0.9},
             "audio": {"sampleRate": 44100, "channels": 2, "sampleSize": 16}},
  "preferences": {"duration": 45, "shuffle": 0.3, "seed": 7, "flags": "0x0403"},
  "media": [)" + media + "]}";
}

struct Outcome {
  HRESULT construct = E_FAIL;
  int outstanding = -1;
  int overReleases = -1;
  std::vector<std::string> scratch;
};

class ConstructionStops : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.File("tmp"));
    for (int i = 0; i < kPictures; ++i) {
      imaging::Image img{8, 6, 3, std::vector<std::uint8_t>(8 * 6 * 3)};
      for (std::size_t k = 0; k < img.pixels.size(); ++k)
        img.pixels[k] = static_cast<std::uint8_t>((i * 37 + static_cast<int>(k) * (i % 7 + 1) * 11) % 256);
      dir_.Write("pictures/p" + std::to_string(i) + ".png", testpics::EncodePng(img));
    }
    environment_.emplace(dir_.File("registry.txt"), dir_.File("tmp"), "/opt/vx/styles/Y39901_Plain.so");
  }
  void TearDown() override { environment_.reset(); }

  // One construction; `listener` hears every chunk of the engine's thread pools.
  Outcome Construct(const std::function<void(const char*, int)>& listener) {
    SeamScope seams;
    testseams::SetUsableCpus(kThreads);
    testseams::SetChunkListener(listener);
    Outcome o;
    std::unique_ptr<Host> host = Host::FromText(ProjectText(), "pictures", dir_.Path());
    {
      ComPtr<IVXStyle> style(new StyleObject<PlainStyle>());
      style->Initialize();
      style->UpdateStyleData(host->AppInfo());
      o.construct = style->ConstructVexal(host->AppInfo(), nullptr);
    }
    constr::SetInterfaceFactory(nullptr);
    o.outstanding = host->Outstanding();
    o.overReleases = host->Control().OverReleases();
    for (const auto& e : fs::directory_iterator(dir_.File("tmp"))) o.scratch.push_back(e.path().filename().string());
    return o;
  }

  // The chunks each pool runs in a construction that nothing stops.
  std::map<std::string, int> CleanChunks() {
    std::map<std::string, std::atomic<int>> counts;
    for (const char* pool : {"thumbnails", "picture choice", "placement"}) counts[pool] = 0;
    const Outcome clean = Construct([&](const char* pool, int) {
      auto it = counts.find(pool);
      if (it != counts.end()) ++it->second;
    });
    EXPECT_EQ(clean.construct, S_OK);
    std::map<std::string, int> out;
    for (const auto& [pool, n] : counts) out[pool] = n.load();
    return out;
  }

  static void CheckGivenBack(const Outcome& o) {
    EXPECT_EQ(o.outstanding, 0);
    EXPECT_EQ(o.overReleases, 0);
    EXPECT_TRUE(o.scratch.empty());
  }

  testpics::TempFolder dir_;
  std::optional<testenv::ConstructionEnvironment> environment_;
};

TEST_F(ConstructionStops, EveryPictureIsAnalysedOnceAndEveryStepRuns) {
  const std::map<std::string, int> chunks = CleanChunks();
  EXPECT_EQ(chunks.at("thumbnails"), kPictures);  // one chunk per picture, the choice made once
  EXPECT_GT(chunks.at("picture choice"), 0);
  EXPECT_GT(chunks.at("placement"), 0);
}

// A failure thrown in a chunk of a step, on whichever thread runs it.
TEST_F(ConstructionStops, AFailureInAWorkerEndsTheConstructionWithItsCode) {
  enum class Throw { OutOfMemory, NoDisk };
  struct Row {
    const char* pool;
    int chunk;
    Throw what;
    HRESULT expected;
  };
  const Row rows[] = {
      {"thumbnails", 0, Throw::OutOfMemory, E_UNEXPECTED},
      {"thumbnails", 150, Throw::OutOfMemory, E_UNEXPECTED},
      {"picture choice", 0, Throw::OutOfMemory, E_UNEXPECTED},
      {"placement", 0, Throw::OutOfMemory, E_UNEXPECTED},
      {"placement", 0, Throw::NoDisk, E_OUTOFMEMORY},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.pool << " chunk " << r.chunk);
    std::atomic<bool> thrown{false};
    const Outcome o = Construct([&](const char* pool, int chunk) {
      if (std::strcmp(pool, r.pool) != 0 || chunk != r.chunk || thrown.exchange(true)) return;
      if (r.what == Throw::NoDisk) throw InsufficientDiskSpaceError("DPEngine prvStartsFile");
      throw std::bad_alloc();
    });
    EXPECT_TRUE(thrown.load());
    EXPECT_EQ(o.construct, r.expected);
    CheckGivenBack(o);
  }
}

// A cancel asked for from a worker as the step's first chunk begins (the host may ask from any
// thread): the construction ends as a cancel does, after a few of the step's chunks.
TEST_F(ConstructionStops, ACancelDuringAStepEndsItWithinAFewItems) {
  const std::map<std::string, int> clean = CleanChunks();
  for (const char* step : {"thumbnails", "picture choice", "placement"}) {
    SCOPED_TRACE(step);
    std::atomic<int> begun{0};
    const Outcome o = Construct([&](const char* pool, int) {
      if (std::strcmp(pool, step) == 0 && begun++ == 0) LockProgressState()->RequestCancel();
    });
    EXPECT_EQ(o.construct, S_FALSE);
    CheckGivenBack(o);
    EXPECT_FALSE(LockProgressState()->IsCancelRequested());  // the request was used up
    // Each thread ends the chunk it is in; a thread slow to hear the stop may begin one more.
    EXPECT_LE(begun.load(), 2 * kThreads) << "of " << clean.at(step);
  }
  EXPECT_GT(clean.at("thumbnails"), 10 * kThreads);
}

}  // namespace
}  // namespace style::test
