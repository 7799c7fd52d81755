#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>

extern "C" {
#include <libavutil/mem.h>
}

#include "platform/des/Des.h"

namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

ComPtr<IMediaDet> NewDetector() {
  ComPtr<IMediaDet> det;
  EXPECT_EQ(CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet,
                             reinterpret_cast<void**>(det.ReleaseAndGetAddressOf())),
            S_OK);
  return det;
}

// The lookup a title card makes for a background video: the first video stream's length.
double VideoLength(IMediaDet* det, const std::string& path) {
  Bstr name(Wide(path));
  det->put_Filename(name.Get());
  LONG streams = 0;
  if (FAILED(det->get_OutputStreams(&streams))) return -1;
  for (LONG i = 0; i < streams; ++i) {
    GUID type{};
    if (FAILED(det->put_CurrentStream(i)) || FAILED(det->get_StreamType(&type))) continue;
    if (type == MEDIATYPE_Video) {
      double len = 0;
      return SUCCEEDED(det->get_StreamLength(&len)) ? len : -1;
    }
  }
  return -1;
}

const std::string kClip = std::string(VX_TEST_DATA_DIR) + "/fixtures/clip.avi";

TEST(MediaDet, GivesTheLengthOfTheVideoStream) {
  auto det = NewDetector();
  Bstr name(Wide(kClip));
  ASSERT_EQ(det->put_Filename(name.Get()), S_OK);
  LONG streams = 0;
  ASSERT_EQ(det->get_OutputStreams(&streams), S_OK);
  EXPECT_EQ(streams, 1);
  ASSERT_EQ(det->put_CurrentStream(0), S_OK);
  GUID type{};
  ASSERT_EQ(det->get_StreamType(&type), S_OK);
  EXPECT_EQ(type, MEDIATYPE_Video);
  double len = 0;
  ASSERT_EQ(det->get_StreamLength(&len), S_OK);
  EXPECT_NEAR(len, 1.0, 1e-9);  // 25 frames at 25 per second
  double fps = 0;
  ASSERT_EQ(det->get_FrameRate(&fps), S_OK);
  EXPECT_NEAR(fps, 25.0, 1e-9);
  EXPECT_EQ(det->put_CurrentStream(1), E_INVALIDARG);
  EXPECT_EQ(det->put_CurrentStream(-1), E_INVALIDARG);

  EXPECT_NEAR(VideoLength(NewDetector().Get(), kClip), 1.0, 1e-9);
}

TEST(MediaDet, FailsCleanlyOnAMissingOrNonMediaFile) {
  std::string junk = std::string(VX_BIN_DIR) + "/mediadet_not_media.avi";
  {
    std::ofstream f(junk, std::ios::binary);
    f << "this is not a movie, only text that happens to end in .avi\n";
  }
  std::string empty = std::string(VX_BIN_DIR) + "/mediadet_empty.avi";
  { std::ofstream f(empty, std::ios::binary); }

  struct Case {
    std::string path;
    HRESULT open;
  } cases[] = {
      {std::string(VX_TEST_DATA_DIR) + "/fixtures/no-such-clip.avi", HResultFromWin32(2)},
      {junk, VFW_E_INVALID_FILE_FORMAT},
      {empty, VFW_E_INVALID_FILE_FORMAT},
      {std::string(VX_TEST_DATA_DIR), VFW_E_INVALID_FILE_FORMAT},  // a folder
      {"", E_INVALIDARG},
  };
  for (const Case& c : cases) {
    auto det = NewDetector();
    // A detector that had a good file forgets it when the next one fails.
    Bstr good(Wide(kClip));
    ASSERT_EQ(det->put_Filename(good.Get()), S_OK);
    Bstr name(Wide(c.path));
    EXPECT_EQ(det->put_Filename(name.Get()), c.open) << c.path;
    LONG streams = 7;
    EXPECT_EQ(det->get_OutputStreams(&streams), E_INVALIDARG) << c.path;
    EXPECT_EQ(streams, 0);
    GUID type{};
    EXPECT_EQ(det->get_StreamType(&type), E_INVALIDARG);
    double len = 0;
    EXPECT_EQ(det->get_StreamLength(&len), E_INVALIDARG);
    EXPECT_EQ(VideoLength(det.Get(), c.path), -1) << c.path;
  }
  std::remove(junk.c_str());
  std::remove(empty.c_str());
}

// What one open costs, measured in a child process so that nothing the test process did before
// counts: the answer, the growth of the peak resident memory and the time taken.
struct OpenCost {
  HRESULT result = E_FAIL;
  long peakGrowthKb = -1;
  double seconds = -1;
};

OpenCost MeasureOpen(const std::string& path) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    close(pipeFds[0]);
    OpenCost cost;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    {
      auto det = NewDetector();
      Bstr name(Wide(path));
      cost.result = det->put_Filename(name.Get());
    }
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    cost.peakGrowthKb = after.ru_maxrss - before.ru_maxrss;
    const bool sent = write(pipeFds[1], &cost, sizeof cost) == static_cast<ssize_t>(sizeof cost);
    _exit(sent ? 0 : 1);
  }
  close(pipeFds[1]);
  OpenCost cost;
  if (read(pipeFds[0], &cost, sizeof cost) != static_cast<ssize_t>(sizeof cost)) cost = {};
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return cost;
}

// A 240-byte AVI whose title tag claims 1.3 GB (fixtures/make_damaged_avi.cpp): the demuxer would
// zero-fill a buffer of that size before finding the file short. No single allocation of the open
// may exceed 64 MB (the floor for a file this small), so the open is refused for want of memory
// at a small cost, and the answer is the same on every machine.
TEST(MediaDet, ADamagedHeaderCannotMakeTheOpenAllocateWhatItClaims) {
  const std::string damaged = std::string(VX_TEST_DATA_DIR) + "/fixtures/damaged-info.avi";
  const OpenCost cost = MeasureOpen(damaged);
  EXPECT_EQ(cost.result, E_OUTOFMEMORY);
  ASSERT_GE(cost.peakGrowthKb, 0) << "the child gave no measurement";
  // Without the bound the peak grows by 1.3 GB; the bound allows one buffer of 64 MB at most.
  EXPECT_LT(cost.peakGrowthKb, 100 * 1024) << "peak resident memory grew by " << cost.peakGrowthKb << " KB";
  EXPECT_LT(cost.seconds, 2.0);

  // The same detector then reads a sound file as before.
  auto det = NewDetector();
  Bstr name(Wide(damaged));
  EXPECT_EQ(det->put_Filename(name.Get()), E_OUTOFMEMORY);
  LONG streams = 7;
  EXPECT_EQ(det->get_OutputStreams(&streams), E_INVALIDARG);
  EXPECT_NEAR(VideoLength(det.Get(), kClip), 1.0, 1e-9);
}

// The allocation bound holds only while a file is opened: the process's later allocations (the
// library's own, from anywhere) may be as large as they could before.
TEST(MediaDet, TheAllocationBoundEndsWithTheOpen) {
  EXPECT_NEAR(VideoLength(NewDetector().Get(), kClip), 1.0, 1e-9);
  void* large = av_malloc(std::size_t{256} << 20);  // four times the bound of that open; never touched
  EXPECT_NE(large, nullptr);
  av_free(large);
}

}  // namespace
