// Whole constructions of a few hundred tiny pictures whose parallel steps fail or are cancelled
// on a worker thread: the construction ends with the code of what happened (E_UNEXPECTED for an
// out-of-memory, E_OUTOFMEMORY for the scratch disk, S_FALSE for a cancel) and the reason the host
// shows, gives back every host object and leaves no scratch file; a cancel ends the step after a
// few of its items. Memory or file descriptors refused while a picture is read fail the
// construction (it is never a picture taken for black); a picture that cannot be decoded is named
// in the style's remarks.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
#include "platform/com/ErrorInfo.h"
#include "platform/des/Xtl.h"
#include "platform/win32/CodePage.h"
#include "style/StyleObject.h"
#include "testing/TestSeams.h"
#include "tests/common/ConstructionEnvironment.h"
#include "tests/common/ErrorText.h"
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
  std::string said;  // the style's error information: why it failed, or its remarks
  std::string xtl;   // the movie, when the construction succeeded
  int outstanding = -1;
  int overReleases = -1;
  std::vector<std::string> scratch;
};

// The descriptor this process holds on its scratch file in `folder` ("vxl..." there), or -1. The
// file is found through the process's descriptors, so it is found whether or not its name is
// still in the folder.
int ScratchDescriptor(const std::string& folder) {
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = fs::read_symlink(e.path(), ec).string();
    if (!ec && target.starts_with(folder + "/vxl")) return std::stoi(e.path().filename().string());
  }
  return -1;
}

// Ends, however the test ends, a picture allocation hook a case set.
struct AllocationHookScope {
  ~AllocationHookScope() { testseams::SetPictureAllocationHook({}); }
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
      o.said = testtext::TakeErrorText();
      if (o.construct == S_OK) {
        ComPtr<IAMTimeline> rendered;
        LONG preview = 0;
        if (style->ProcessVexalTimeLine(host->AppInfo(), rendered.ReleaseAndGetAddressOf(), &preview) == S_OK)
          WriteXtl(rendered.Get(), o.xtl);
      }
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
    const char* said;  // the reason the host is given
  };
  const Row rows[] = {
      {"thumbnails", 0, Throw::OutOfMemory, E_UNEXPECTED, "out of memory while the pictures were read"},
      {"thumbnails", 150, Throw::OutOfMemory, E_UNEXPECTED, "out of memory while the pictures were read"},
      {"picture choice", 0, Throw::OutOfMemory, E_UNEXPECTED, "out of memory while the pictures to show were chosen"},
      {"placement", 0, Throw::OutOfMemory, E_UNEXPECTED,
       "out of memory while the clips and pictures were placed along the music"},
      // The text the step gave its lack of room reaches the host as it is.
      {"placement", 0, Throw::NoDisk, E_OUTOFMEMORY, "no room here"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.pool << " chunk " << r.chunk);
    std::atomic<bool> thrown{false};
    const Outcome o = Construct([&](const char* pool, int chunk) {
      if (std::strcmp(pool, r.pool) != 0 || chunk != r.chunk || thrown.exchange(true)) return;
      if (r.what == Throw::NoDisk) throw InsufficientDiskSpaceError("no room here");
      throw std::bad_alloc();
    });
    EXPECT_TRUE(thrown.load());
    EXPECT_EQ(o.construct, r.expected);
    EXPECT_EQ(o.said, r.said);
    CheckGivenBack(o);
  }
}

// The scratch file of the placement damaged while the placement runs (emptied as its last chunk
// begins, when every row but the last has been written): the rows read back are no longer the
// ones written, and the construction fails with E_UNEXPECTED, saying so.
TEST_F(ConstructionStops, AScratchFileDamagedWhileInUseIsNamed) {
  const int chunks = CleanChunks().at("placement");
  ASSERT_GT(chunks, 2);
  const std::string tmp = dir_.File("tmp");
  std::atomic<int> begun{0};
  std::atomic<bool> damaged{false};
  const Outcome o = Construct([&](const char* pool, int) {
    if (std::strcmp(pool, "placement") != 0 || begun++ != chunks - 1) return;
    const int fd = ScratchDescriptor(tmp);
    damaged = fd >= 0 && ::ftruncate(fd, 0) == 0;
  });
  ASSERT_TRUE(damaged.load());
  EXPECT_EQ(o.construct, E_UNEXPECTED);
  EXPECT_EQ(o.said, "the placement's scratch file in the temporary folder '" + tmp + "' was damaged while in use");
  CheckGivenBack(o);
}

// An allocation refused while picture k is read (its file's data, the decoder's working memory or
// the scaling tables: the first, a middle and the last of that picture's allocations) fails the
// construction with E_UNEXPECTED and the reason, on whichever thread the picture is read; the same
// picture read with no refusal is used as before: the movie is the one made without the seam.
TEST_F(ConstructionStops, MemoryRefusedWhileAPictureIsReadFailsTheConstruction) {
  AllocationHookScope hookScope;
  const Outcome plain = Construct({});
  ASSERT_EQ(plain.construct, S_OK);
  ASSERT_FALSE(plain.xtl.empty());
  for (const int k : {0, 150, kPictures - 1}) {
    const std::string picture = dir_.File("pictures/p" + std::to_string(k) + ".png");
    // The allocations made for picture k in a construction where none is refused.
    std::atomic<int> made{0};
    testseams::SetPictureAllocationHook([&](const std::string& path, std::size_t) {
      if (path == picture) ++made;
      return false;
    });
    const Outcome counted = Construct({});
    EXPECT_EQ(counted.construct, S_OK);
    EXPECT_EQ(counted.said, "");
    EXPECT_EQ(counted.xtl, plain.xtl) << "picture " << k;
    const int allocations = made.load();
    ASSERT_GE(allocations, 3) << "picture " << k;
    for (const int refused : {0, allocations / 2, allocations - 1}) {
      SCOPED_TRACE(testing::Message() << "picture " << k << ", allocation " << refused << " of " << allocations);
      std::atomic<int> seen{0};
      std::atomic<bool> didRefuse{false};
      testseams::SetPictureAllocationHook([&](const std::string& path, std::size_t) {
        if (path != picture || seen++ != refused) return false;
        didRefuse = true;
        return true;
      });
      const Outcome o = Construct({});
      EXPECT_TRUE(didRefuse.load());
      EXPECT_EQ(o.construct, E_UNEXPECTED);
      EXPECT_EQ(o.said, "out of memory while the pictures were read");
      CheckGivenBack(o);
    }
    testseams::SetPictureAllocationHook({});
  }
}

// The opening or a read of picture k refused (on whichever thread the picture is read): a want of
// file descriptors or of kernel memory fails the construction with E_UNEXPECTED and what ran out;
// any other error leaves the picture unreadable, which the style looks at as a black picture
// without a remark of its own (its header cannot be read: a host's check of the headers names it),
// so the movie is the one made with a black picture in its place.
TEST_F(ConstructionStops, FileFaultsWhileAPictureIsReadFailOnlyForAResource) {
  struct FaultScope {
    ~FaultScope() { testseams::SetPictureFileFaults({}); }
  } faultScope;
  const int k = 150;
  const std::string picture = dir_.File("pictures/p" + std::to_string(k) + ".png");
  std::ifstream in(picture, std::ios::binary);
  const std::vector<std::uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  imaging::Image black{8, 6, 3, std::vector<std::uint8_t>(8 * 6 * 3, 0)};
  dir_.Write("pictures/p" + std::to_string(k) + ".png", testpics::EncodePng(black));
  const Outcome withBlack = Construct({});
  ASSERT_EQ(withBlack.construct, S_OK);
  dir_.Write("pictures/p" + std::to_string(k) + ".png", good);

  const struct {
    int error;
    bool opening;
    HRESULT expected;
    const char* said;
  } rows[] = {
      {EMFILE, true, E_UNEXPECTED, "too many open files while the pictures were read"},
      {ENFILE, true, E_UNEXPECTED, "too many open files in the system while the pictures were read"},
      {ENOMEM, true, E_UNEXPECTED, "out of memory while the pictures were read"},
      {EMFILE, false, E_UNEXPECTED, "too many open files while the pictures were read"},
      {ENOMEM, false, E_UNEXPECTED, "out of memory while the pictures were read"},
      // Not a resource: the picture is named and taken for black.
      {EACCES, true, S_OK, "opened or read"},
      {EIO, false, S_OK, "opened or read"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::strerror(r.error) << (r.opening ? " opening" : " reading"));
    std::atomic<int> refused{0};
    testseams::SetPictureFileFaults([&](const std::string& path, bool opening) {
      if (path != picture || opening != r.opening) return 0;
      ++refused;
      return r.error;
    });
    const Outcome o = Construct({});
    testseams::SetPictureFileFaults({});
    EXPECT_GE(refused.load(), 1);
    EXPECT_EQ(o.construct, r.expected);
    if (r.expected == S_OK) {
      EXPECT_EQ(o.said, "the picture '" + picture + "' could not be decoded (the picture file cannot be " + r.said +
                            "): it was taken for a black picture when the pictures to show were chosen");
      EXPECT_EQ(o.xtl, withBlack.xtl);
    } else {
      EXPECT_EQ(o.said, r.said);
    }
    CheckGivenBack(o);
  }
}

// A picture whose header is whole but whose data is cut short or damaged passes a check of its
// header and cannot be decoded: the style names it in its remarks and looks at it as an all-black
// picture, so the movie is the one made with a black picture in its place.
TEST_F(ConstructionStops, APictureThatCannotBeDecodedIsNamedAndTakenForBlack) {
  const std::string picture = dir_.File("pictures/p150.png");
  std::ifstream in(picture, std::ios::binary);
  const std::vector<std::uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The PNG: signature (8 bytes) and IHDR chunk (25), then the IDAT chunk's length and type (8)
  // and its zlib data from byte 41; IDAT's CRC (4) and the IEND chunk (12) end the file.
  ASSERT_GT(good.size(), 41u + 16u + 4u);
  std::vector<std::uint8_t> cut(good.begin(), good.end() - 20);  // ends inside the IDAT data
  std::vector<std::uint8_t> garbled = good;
  for (std::size_t i = 41; i < 45; ++i) garbled[i] = 0xFF;  // no zlib stream begins FF FF
  imaging::Image black{8, 6, 3, std::vector<std::uint8_t>(8 * 6 * 3, 0)};
  dir_.Write("pictures/p150.png", testpics::EncodePng(black));
  const Outcome withBlack = Construct({});
  ASSERT_EQ(withBlack.construct, S_OK);
  ASSERT_EQ(withBlack.said, "");

  const struct {
    const char* what;
    std::vector<std::uint8_t> file;
  } rows[] = {{"cut inside its data", cut}, {"damaged data", garbled}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    dir_.Write("pictures/p150.png", r.file);
    int w = 0, h = 0;
    ASSERT_EQ(imaging::ReadPictureSize(picture, &w, &h), imaging::ImageStatus::Ok) << "the header is whole";
    const Outcome o = Construct({});
    EXPECT_EQ(o.construct, S_OK);
    EXPECT_THAT(o.said, ::testing::MatchesRegex("the picture '" + picture +
                                                "' could not be decoded \\([a-z ]+\\): it was taken for a black "
                                                "picture when the pictures to show were chosen"));
    EXPECT_EQ(o.xtl, withBlack.xtl);
    CheckGivenBack(o);
  }
}

// A cancel asked for from a worker as the step's first chunk begins (the host may ask from any
// thread): the construction ends as a cancel does, after a few of the step's chunks.
TEST_F(ConstructionStops, ACancelDuringAStepEndsItWithinAFewItems) {
  const std::map<std::string, int> clean = CleanChunks();
  for (const char* step : {"thumbnails", "picture choice", "placement"}) {
    SCOPED_TRACE(step);
    // Only chunks begun once the request was made count: on a loaded machine the thread asking
    // may be held up between its first chunk and the request while the others run on.
    std::atomic<bool> first{true}, requested{false};
    std::atomic<int> after{0};
    const Outcome o = Construct([&](const char* pool, int) {
      if (std::strcmp(pool, step) != 0) return;
      if (requested) {
        ++after;
      } else if (first.exchange(false)) {
        LockProgressState()->RequestCancel();
        requested = true;
      }
    });
    EXPECT_EQ(o.construct, S_FALSE);
    CheckGivenBack(o);
    EXPECT_FALSE(LockProgressState()->IsCancelRequested());  // the request was used up
    // Each thread ends the chunk it is in; a thread slow to hear the stop may begin one more.
    EXPECT_LE(after.load(), 2 * kThreads) << "of " << clean.at(step);
  }
  EXPECT_GT(clean.at("thumbnails"), 10 * kThreads);
}

}  // namespace
}  // namespace style::test
