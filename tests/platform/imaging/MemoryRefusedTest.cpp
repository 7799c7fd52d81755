// Memory refused while a picture is read is no property of the picture: a call that reads or
// decodes throws std::bad_alloc and gives no output, whichever of its allocations was refused
// (never a status such as "too large", which the fixed limits alone decide), or, where the
// allocation was only a decoder's try at another format, gives exactly the answer it gives
// without the refusal. The decoded rows take room as they arrive, not the room a header claims.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/imaging/Imaging.h"
#include "testing/TestSeams.h"
#include "tests/common/Sanitizers.h"
#include "tests/platform/imaging/PictureWriters.h"

namespace {

using imaging::Image;
using imaging::ImageStatus;

struct HookScope {
  ~HookScope() { testseams::SetPictureAllocationHook({}); }
};

// A picture call on `path`; its status, or throws.
using Call = std::function<ImageStatus(const std::string& path, Image* out)>;

TEST(PictureMemory, EveryRefusedAllocationIsThrownAndGivesNoOutput) {
  testpics::TempFolder dir;
  HookScope hookScope;
  const Image photo = synthetic::PhotoLike(48, 32, 7);
  const std::uint8_t palette[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  std::vector<std::uint8_t> indices(48 * 32);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 4);
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } pictures[] = {
      {"p.png", testpics::EncodePng(photo)},
      {"p.bmp", testpics::EncodeBmp(photo)},
      {"p.gif", testpics::EncodeGif(48, 32, palette, indices)},
      {"p.jpg", synthetic::EncodeJpeg(photo, 85)},
  };
  const struct {
    const char* name;
    Call call;
  } calls[] = {
      {"size", [](const std::string& p, Image*) {
         int w = 0, h = 0;
         return imaging::ReadPictureSize(p, &w, &h);
       }},
      {"decode", [](const std::string& p, Image* out) { return imaging::DecodePicture(p, 3, out); }},
      {"thumbnail", [](const std::string& p, Image* out) { return imaging::MakeThumbnail(p, 40, 30, out); }},
  };
  for (const auto& picture : pictures) {
    const std::string path = dir.Write(picture.name, picture.bytes);
    for (const auto& call : calls) {
      SCOPED_TRACE(std::string(picture.name) + ", " + call.name);
      // The allocations the call makes for the picture when none is refused.
      int made = 0;
      testseams::SetPictureAllocationHook([&](const std::string& reading, std::size_t) {
        made += reading == path;
        return false;
      });
      Image out;
      ASSERT_EQ(call.call(path, &out), ImageStatus::Ok);
      ASSERT_GE(made, 1) << "the file's data at least";
      int thrown = 0;
      for (int refused = 0; refused < made; ++refused) {
        SCOPED_TRACE(testing::Message() << "allocation " << refused << " of " << made);
        int seen = 0;
        testseams::SetPictureAllocationHook(
            [&](const std::string& reading, std::size_t) { return reading == path && seen++ == refused; });
        Image refusedOut;
        refusedOut.width = 99;  // a call that writes an output empties it first
        if (std::string(call.name) == "size") refusedOut.width = 0;
        try {
          EXPECT_EQ(call.call(path, &refusedOut), ImageStatus::Ok);
          EXPECT_EQ(refusedOut.width, out.width);
          EXPECT_EQ(refusedOut.pixels, out.pixels);
        } catch (const std::bad_alloc&) {
          ++thrown;
          EXPECT_TRUE(refusedOut.Empty());
        }
      }
      // The file's data is needed by every call.
      EXPECT_GE(thrown, 1);
    }
  }
}

// A JPEG of 16 x 2048 pixels cut a quarter into its scan: the rows that arrive before the cut
// take room, the rest of what the header claims is never asked for. The whole picture would be
// 16 x 2048 x 3 = 98,304 bytes; room that doubles as rows arrive stays below half of it while
// fewer than half the rows arrived.
TEST(PictureMemory, DecodedRowsTakeRoomAsTheyArrive) {
  HookScope hookScope;
  const std::vector<std::uint8_t> whole = synthetic::EncodeJpeg(synthetic::PhotoLike(16, 2048, 3), 85);
  std::size_t scan = 0;
  for (std::size_t i = 2; i + 1 < whole.size() && !scan; ++i)
    if (whole[i] == 0xFF && whole[i + 1] == 0xDA) scan = i;
  ASSERT_GT(scan, 0u);
  std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(scan + (whole.size() - scan) / 4));
  cut.push_back(0xFF);
  cut.push_back(0xD9);
  std::size_t largest = 0;
  int asked = 0;
  testseams::SetPictureAllocationHook([&](const std::string&, std::size_t bytes) {
    largest = std::max(largest, bytes);
    ++asked;
    return false;
  });
  Image out;
  EXPECT_NE(imaging::DecodePictureMemory(cut.data(), cut.size(), 3, &out), ImageStatus::Ok);
  EXPECT_TRUE(out.Empty());
  EXPECT_GE(asked, 2) << "rows arrived before the cut";
  EXPECT_LE(largest, std::size_t{98304} / 2);
  // Whole, the picture takes its room in the end.
  ASSERT_EQ(imaging::DecodePictureMemory(whole.data(), whole.size(), 3, &out), ImageStatus::Ok);
  EXPECT_EQ(largest, std::size_t{98304});
}

// A progressive JPEG (its decoder keeps every coefficient) whose header claims 8000 x 8000
// pixels: 1000 x 1000 blocks of 64 two-byte coefficients for each of three components, 384 MB,
// within the decoder's own limit of 512 MiB. With the address space capped 64 MiB above what the
// process uses, the system refuses the decoder that memory: the call throws std::bad_alloc, where
// a cap that let it through would read a corrupt picture.
std::vector<std::uint8_t> ProgressiveClaiming8000() {
  const Image small = synthetic::PhotoLike(16, 16, 5);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = 16;
  cinfo.image_height = 16;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_colorspace(&cinfo, JCS_YCbCr);
  for (int c = 0; c < 3; ++c) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(small.Pixel(0, static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  std::free(buffer);
  for (std::size_t i = 2; i + 8 < out.size(); ++i) {
    if (out[i] == 0xFF && out[i + 1] == 0xC2) {  // the progressive frame header: height, then width
      out[i + 5] = 0x1F, out[i + 6] = 0x40, out[i + 7] = 0x1F, out[i + 8] = 0x40;  // 8000 = 0x1F40
      break;
    }
  }
  return out;
}

// The process's address space in bytes, from /proc/self/statm (its first field, in pages).
long long AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  long long pages = 0;
  statm >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}

TEST(PictureMemory, TheDecoderRefusedMemoryBySystemIsThrown) {
  if (testenv::kUnderSanitizer) GTEST_SKIP() << "a sanitizer's own reservations do not fit under an address-space cap";
  const std::vector<std::uint8_t> jpeg = ProgressiveClaiming8000();
  // Outcomes the child reports by its exit status.
  enum : int { kThrown = 10, kStatus = 11, kOther = 12 };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlim_t cap = static_cast<rlim_t>(AddressSpace() + 64LL * 1024 * 1024);
    const rlimit limit{cap, cap};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(kOther);
    try {
      Image out;
      imaging::DecodePictureMemory(jpeg.data(), jpeg.size(), 3, &out);
      ::_exit(kStatus);
    } catch (const std::bad_alloc&) {
      ::_exit(kThrown);
    } catch (...) {
      ::_exit(kOther);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kThrown);
}

}  // namespace
