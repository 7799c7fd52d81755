#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "platform/des/Des.h"
#include "tests/common/TempFolder.h"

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
  // A FIFO that nothing writes to: refused at once, never waited on.
  testfs::TempFolder dir("vxmediadet");
  const std::string fifo = dir.File("fifo.avi");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string path;
    HRESULT open;
  } cases[] = {
      {std::string(VX_TEST_DATA_DIR) + "/fixtures/no-such-clip.avi", HResultFromWin32(2)},
      {junk, VFW_E_INVALID_FILE_FORMAT},
      {empty, VFW_E_INVALID_FILE_FORMAT},
      {std::string(VX_TEST_DATA_DIR), VFW_E_INVALID_FILE_FORMAT},  // a folder
      {fifo, VFW_E_INVALID_FILE_FORMAT},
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
// zero-fill a buffer of that size before finding the file short. The tag claims more than the
// file holds, so the file is refused as damaged before the library reads it, at a small cost, and
// the answer is the same on every machine.
TEST(MediaDet, ADamagedHeaderCannotMakeTheOpenAllocateWhatItClaims) {
  const std::string damaged = std::string(VX_TEST_DATA_DIR) + "/fixtures/damaged-info.avi";
  const OpenCost cost = MeasureOpen(damaged);
  EXPECT_EQ(cost.result, VFW_E_INVALID_FILE_FORMAT);
  ASSERT_GE(cost.peakGrowthKb, 0) << "the child gave no measurement";
  // Without the bound the peak grows by 1.3 GB.
  EXPECT_LT(cost.peakGrowthKb, 100 * 1024) << "peak resident memory grew by " << cost.peakGrowthKb << " KB";
  EXPECT_LT(cost.seconds, 2.0);

  // The same detector then reads a video file as before.
  auto det = NewDetector();
  Bstr name(Wide(damaged));
  EXPECT_EQ(det->put_Filename(name.Get()), VFW_E_INVALID_FILE_FORMAT);
  LONG streams = 7;
  EXPECT_EQ(det->get_OutputStreams(&streams), E_INVALIDARG);
  EXPECT_NEAR(VideoLength(det.Get(), kClip), 1.0, 1e-9);
}

// A sound file of `seconds` of 16-bit mono at 8000 samples per second: a 44-byte header and
// 16000 bytes per second. `dataSize` replaces the data chunk's size field when given (0 and
// 0xFFFFFFFF are what a writer that did not know the length leaves); `chunks` go before the data.
// A big-endian file (RIFX) has its chunk sizes and format fields the other way round.
std::vector<std::uint8_t> Wav(double seconds, std::int64_t dataSize = -1, const std::string& chunks = "",
                              bool bigEndian = false) {
  const auto samples = static_cast<std::uint32_t>(seconds * 8000);
  std::string b;
  auto put = [&](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b += static_cast<char>(v >> 8 * (bigEndian ? bytes - 1 - i : i));
  };
  auto u32 = [&](std::uint32_t v) { put(v, 4); };
  auto u16 = [&](std::uint16_t v) { put(v, 2); };
  b += bigEndian ? "RIFX" : "RIFF";
  u32(static_cast<std::uint32_t>(36 + chunks.size() + samples * 2));
  b += "WAVEfmt ";
  u32(16);
  u16(1);      // PCM
  u16(1);      // mono
  u32(8000);   // samples per second
  u32(16000);  // bytes per second
  u16(2);      // bytes per sample
  u16(16);     // bits
  b += chunks;
  b += "data";
  u32(dataSize < 0 ? samples * 2 : static_cast<std::uint32_t>(dataSize));
  b.append(samples * 2, '\0');
  return std::vector<std::uint8_t>(b.begin(), b.end());
}

// A chunk's little-endian size field.
std::string Le32(std::uint32_t v) {
  std::string b;
  for (int i = 0; i < 4; ++i) b += static_cast<char>(v >> 8 * i);
  return b;
}

// A LIST INFO chunk holding one tag `tag` (a name tag by default) of `text` whose size field says
// `claimed`; the list's own size is `listSize` when given, big-endian in a RIFX file (whose INFO
// tags the demuxer still reads little-endian).
std::string InfoList(const std::string& text, std::uint32_t claimed, const char* tag = "INAM",
                     std::int64_t listSize = -1, bool bigEndianList = false) {
  const auto size =
      listSize < 0 ? static_cast<std::uint32_t>(4 + 8 + text.size()) : static_cast<std::uint32_t>(listSize);
  std::string sizeField = Le32(size);
  if (bigEndianList) sizeField = std::string(sizeField.rbegin(), sizeField.rend());
  return "LIST" + sizeField + "INFO" + tag + Le32(claimed) + text;
}

// The test clip with `chunks` before its header list, its RIFF size grown to match; `form` replaces
// the first twelve bytes' names ("RIFF", "AVI ") when given: "ON2 " and "ON2f" make the older form.
std::vector<std::uint8_t> AviWith(const std::vector<std::uint8_t>& clip, const std::string& chunks,
                                  const char* riff = "RIFF", const char* form = "AVI ") {
  std::string b(clip.begin(), clip.end());
  b.insert(12, chunks);
  b.replace(0, 4, riff);
  b.replace(4, 4, Le32(static_cast<std::uint32_t>(b.size() - 8)));
  b.replace(8, 4, form);
  return std::vector<std::uint8_t>(b.begin(), b.end());
}

// The sound of Wav() in the 64-bit form: "RF64", and a ds64 chunk first that gives the data
// chunk's size (the data chunk's own field says 0xFFFFFFFF).
std::vector<std::uint8_t> Rf64(double seconds, const std::string& chunks) {
  const auto dataSize = static_cast<std::uint64_t>(seconds * 8000) * 2;
  auto b = Wav(seconds, 0xFFFFFFFF, chunks);
  std::string ds64 = "ds64" + Le32(28) + Le32(0) + Le32(0);  // the RIFF size is not read
  ds64 += Le32(static_cast<std::uint32_t>(dataSize)) + Le32(0) + Le32(static_cast<std::uint32_t>(dataSize / 2)) +
          Le32(0) + Le32(0);  // data size, sample count, no table
  std::memcpy(b.data(), "RF64", 4);
  b.insert(b.begin() + 12, ds64.begin(), ds64.end());
  return b;
}

struct Answer {
  HRESULT open = E_FAIL;
  LONG streams = -1;
  GUID type{};
  double length = -1;
  bool operator==(const Answer&) const = default;
};

// What the detector says of the file: the open's code, the number of streams, the first one's
// type and length.
Answer Probe(const std::string& path) {
  Answer a;
  auto det = NewDetector();
  Bstr name(Wide(path));
  a.open = det->put_Filename(name.Get());
  if (FAILED(a.open)) return a;
  det->get_OutputStreams(&a.streams);
  if (det->put_CurrentStream(0) == S_OK) {
    det->get_StreamType(&a.type);
    det->get_StreamLength(&a.length);
  }
  return a;
}

// A header chunk whose claimed end lies beyond the file's end is damaged; the movie's own data,
// cut short or written without its length, is read as far as it goes.
TEST(MediaDet, AHeaderChunkClaimingMoreThanTheFileHoldsIsDamaged) {
  testfs::TempFolder dir("vxmediadet");
  std::vector<std::uint8_t> clip;
  {
    std::ifstream in(kClip, std::ios::binary);
    clip.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(clip.size(), 6000u);
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    HRESULT open;
    GUID type;
    double length;
  } rows[] = {
      // 16000 bytes of samples at 16000 a second.
      {"a sound", Wav(1.0), S_OK, MEDIATYPE_Audio, 1.0},
      {"a sound with its name tag", Wav(0.5, -1, InfoList("name", 4)), S_OK, MEDIATYPE_Audio, 0.5},
      {"a sound whose name tag claims 1.3 GB", Wav(0.5, -1, InfoList("name", 0x4E000000)), VFW_E_INVALID_FILE_FORMAT,
       GUID{}, -1},
      // Every chunk of an INFO list is a tag read whole, also one named as the sound's data, and
      // the list claiming nearly 4 GB does not make room for it (found by fuzzing).
      {"a sound whose INFO tag named data claims 1.3 GB",
       Wav(0.5, -1, InfoList("name", 0x4E000000, "data", 0xFFFFFFF0)), VFW_E_INVALID_FILE_FORMAT, GUID{}, -1},
      {"a sound whose INFO tag named RIFF claims 1.3 GB",
       Wav(0.5, -1, InfoList("name", 0x4E000000, "RIFF", 0xFFFFFFF0)), VFW_E_INVALID_FILE_FORMAT, GUID{}, -1},
      {"a sound whose data chunk says no size", Wav(0.5, 0), S_OK, MEDIATYPE_Audio, 0.5},
      // The demuxers step over a padding chunk of size 0 (and, in a video, an index of 0xFFFFFFFF,
      // whose size with its padding byte is 0 in their 32-bit sum) and read the chunks after it:
      // an INFO tag there claiming 1.3 GB in a list claiming nearly 4 GB would be zero-filled.
      {"a sound with an empty padding chunk and its name tag", Wav(0.5, -1, "JUNK" + Le32(0) + InfoList("name", 4)),
       S_OK, MEDIATYPE_Audio, 0.5},
      {"a sound whose name tag after an empty padding chunk claims 1.3 GB",
       Wav(0.5, -1, "JUNK" + Le32(0) + InfoList("name", 0x4E000000, "INAM", 0xFFFFFFF0)), VFW_E_INVALID_FILE_FORMAT,
       GUID{}, -1},
      {"a video with an empty padding chunk and a name tag", AviWith(clip, "JUNK" + Le32(0) + InfoList("name", 4)),
       S_OK, MEDIATYPE_Video, 1.0},
      {"a video whose name tag after an empty padding chunk claims 1.3 GB",
       AviWith(clip, "JUNK" + Le32(0) + InfoList("name", 0x4E000000, "INAM", 0xFFFFFFF0)), VFW_E_INVALID_FILE_FORMAT,
       GUID{}, -1},
      {"a video with an index of 0xFFFFFFFF before its stream headers", AviWith(clip, "idx1" + Le32(0xFFFFFFFF)), S_OK,
       MEDIATYPE_Video, 1.0},
      {"a video whose name tag after an index of 0xFFFFFFFF claims 1.3 GB",
       AviWith(clip, "idx1" + Le32(0xFFFFFFFF) + InfoList("name", 0x4E000000, "INAM", 0xFFFFFFF0)),
       VFW_E_INVALID_FILE_FORMAT, GUID{}, -1},
      // The big-endian sound and the older video form are read as the others are.
      {"a big-endian sound with its name tag", Wav(0.5, -1, InfoList("name", 4, "INAM", -1, true), true), S_OK,
       MEDIATYPE_Audio, 0.5},
      {"a big-endian sound whose name tag claims 1.3 GB",
       Wav(0.5, -1, InfoList("name", 0x4E000000, "INAM", 0xFFFFFFF0, true), true), VFW_E_INVALID_FILE_FORMAT, GUID{},
       -1},
      {"a sound of the 64-bit form with its name tag", Rf64(0.5, InfoList("name", 4)), S_OK, MEDIATYPE_Audio, 0.5},
      {"a sound of the 64-bit form whose name tag claims 1.3 GB",
       Rf64(0.5, InfoList("name", 0x4E000000, "INAM", 0xFFFFFFF0)), VFW_E_INVALID_FILE_FORMAT, GUID{}, -1},
      {"a video of the older form", AviWith(clip, "", "ON2 ", "ON2f"), S_OK, MEDIATYPE_Video, 1.0},
      {"a video of the older form whose name tag claims 1.3 GB",
       AviWith(clip, InfoList("name", 0x4E000000, "INAM", 0xFFFFFFF0), "ON2 ", "ON2f"), VFW_E_INVALID_FILE_FORMAT,
       GUID{}, -1},
      // After a video's frames the demuxer reads its index and then looks for INFO lists.
      {"a video whose name tag after its frames and index claims 1.3 GB",
       [&] {
         auto b = AviWith(clip, "");
         const std::string info = InfoList("name", 0x4E000000, "INAM", 0xFFFFFFF0);
         b.insert(b.end(), info.begin(), info.end());
         const std::string riffSize = Le32(static_cast<std::uint32_t>(b.size() - 8));
         std::copy(riffSize.begin(), riffSize.end(), b.begin() + 4);
         return b;
       }(),
       VFW_E_INVALID_FILE_FORMAT, GUID{}, -1},
      // The library skips an ID3v2 tag (here an empty one) before any file's header.
      {"a sound after an ID3 tag whose name tag claims 1.3 GB",
       [] {
         const std::string id3("ID3\x04\0\0\0\0\0\0", 10);
         std::vector<std::uint8_t> b(id3.begin(), id3.end());
         const auto wav = Wav(0.5, -1, InfoList("name", 0x4E000000, "INAM", 0xFFFFFFF0));
         b.insert(b.end(), wav.begin(), wav.end());
         return b;
       }(),
       VFW_E_INVALID_FILE_FORMAT, GUID{}, -1},
      {"a sound whose data chunk says the largest size", Wav(0.5, 0xFFFFFFFF), S_OK, MEDIATYPE_Audio, 0.5},
      // A big-endian sound whose second INFO list claims nearly 4 GB (its tags are read
      // little-endian): after a 55-byte tag and its padding byte the next claims 1.3 GB (found by
      // fuzzing).
      {"a big-endian sound whose second INFO list's second tag claims 1.3 GB",
       [] {
         std::ifstream in(std::string(VX_TEST_DATA_DIR) + "/fixtures/fuzz-rifx-info.avi", std::ios::binary);
         return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
       }(),
       VFW_E_INVALID_FILE_FORMAT, GUID{}, -1},
      // Read as far as it goes: its length is the library's estimate from what is left (not checked).
      {"a video cut short in its frames", std::vector<std::uint8_t>(clip.begin(), clip.begin() + 6000), S_OK,
       MEDIATYPE_Video, -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string path = dir.Write("file.avi", row.bytes);
    const Answer a = Probe(path);
    EXPECT_EQ(a.open, row.open);
    if (row.open != S_OK) {
      // Refused before the library makes room for the 1.3 GB claimed.
      const OpenCost cost = MeasureOpen(path);
      ASSERT_GE(cost.peakGrowthKb, 0) << "the child gave no measurement";
      EXPECT_LT(cost.peakGrowthKb, 100 * 1024) << "peak resident memory grew by " << cost.peakGrowthKb << " KB";
      EXPECT_LT(cost.seconds, 2.0);
      continue;
    }
    EXPECT_EQ(a.type, row.type);
    if (row.length >= 0) {
      EXPECT_NEAR(a.length, row.length, 1e-9);
    }
  }
}

// The host's own settings of the media library, which every thread of its process shares: the
// detector leaves its log level and its log writer as they are, and caps no allocation.
std::atomic<int> g_hostLines{0};
void HostLog(void*, int, const char*, va_list) { g_hostLines.fetch_add(1); }

TEST(MediaDet, TheLibrarysProcessWideSettingsStayTheHosts) {
  const std::string damaged = std::string(VX_TEST_DATA_DIR) + "/fixtures/damaged-info.avi";
  testfs::TempFolder dir("vxmediadet");
  const std::string junk = dir.Write("junk.avi", std::vector<std::uint8_t>(64, 'x'));
  const std::string sound = dir.Write("sound.wav", Wav(1.0));
  const Answer alone[] = {Probe(damaged), Probe(sound), Probe(kClip), Probe(junk)};
  EXPECT_EQ(alone[0].open, VFW_E_INVALID_FILE_FORMAT);
  EXPECT_EQ(alone[1].open, S_OK);
  EXPECT_NEAR(alone[1].length, 1.0, 1e-9);
  EXPECT_NEAR(alone[2].length, 1.0, 1e-9);
  EXPECT_EQ(alone[3].open, VFW_E_INVALID_FILE_FORMAT);

  const int level = av_log_get_level();
  av_log_set_callback(HostLog);
  av_log_set_level(AV_LOG_INFO);
  // Several threads probe the files again and again, while another allocates as a host's own
  // work might: every answer is the one the file gives alone, and no allocation is refused.
  std::atomic<int> differing{0};
  std::atomic<int> refused{0};
  std::atomic<bool> probing{true};
  std::thread host([&] {
    while (probing.load()) {
      void* large = av_malloc(std::size_t{256} << 20);  // never touched
      if (large == nullptr) refused.fetch_add(1);
      av_free(large);
    }
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      const std::string files[] = {damaged, sound, kClip, junk};
      for (int i = 0; i < 20; ++i) {
        const int which = (t + i) % 4;
        if (!(Probe(files[which]) == alone[which])) differing.fetch_add(1);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  probing.store(false);
  host.join();
  EXPECT_EQ(differing.load(), 0);
  EXPECT_EQ(refused.load(), 0);

  // The level and the writer are still the host's: a line of the host's reaches its writer.
  EXPECT_EQ(av_log_get_level(), AV_LOG_INFO);
  const int before = g_hostLines.load();
  av_log(nullptr, AV_LOG_ERROR, "the host's own line\n");
  EXPECT_EQ(g_hostLines.load(), before + 1);
  av_log_set_callback(av_log_default_callback);
  av_log_set_level(level);
}

}  // namespace
