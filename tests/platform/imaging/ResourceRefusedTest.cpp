// File descriptors refused while a picture file is opened or read are no property of the picture:
// a call that reads a picture throws ResourceRefused (none left in the process or in the system)
// or std::bad_alloc (no kernel memory), gives no output and keeps no descriptor; a picture that is
// missing, may not be read or cannot be read for another reason gives OpenFailed. The JPEG
// library's fatal errors are memory refused by the system only where its memory manager says the
// system's allocator failed.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "platform/imaging/Detail.h"
#include "platform/imaging/Imaging.h"
#include "testing/TestSeams.h"
#include "tests/common/Descriptors.h"
#include "tests/common/Sanitizers.h"
#include "tests/platform/imaging/PictureWriters.h"

namespace {

using imaging::Image;
using imaging::ImageStatus;

struct FaultScope {
  ~FaultScope() { testseams::SetPictureFileFaults({}); }
};

// The descriptors this process holds, counted in /proc/self/fd (less the one the count uses).
int OpenDescriptors() {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  int n = 0;
  while (const dirent* e = ::readdir(dir))
    if (e->d_name[0] != '.') ++n;
  ::closedir(dir);
  return n - 1;
}

// A picture call on `path`; its status, or throws.
using Call = std::function<ImageStatus(const std::string& path, Image* out)>;

struct NamedCall {
  const char* name;
  Call call;
};

std::vector<NamedCall> Calls() {
  return {
      {"size",
       [](const std::string& p, Image*) {
         int w = 0, h = 0;
         return imaging::ReadPictureSize(p, &w, &h);
       }},
      {"decode", [](const std::string& p, Image* out) { return imaging::DecodePicture(p, 3, out); }},
      {"thumbnail", [](const std::string& p, Image* out) { return imaging::MakeThumbnail(p, 40, 30, out); }},
  };
}

TEST(PictureFileFaults, AWantOfDescriptorsIsThrownAndAFileThatCannotBeReadIsAStatus) {
  testpics::TempFolder dir;
  FaultScope faultScope;
  const Image photo = synthetic::PhotoLike(48, 32, 7);
  const std::string png = dir.Write("p.png", testpics::EncodePng(photo));
  const std::string jpeg = dir.Write("p.jpg", synthetic::EncodeJpeg(photo, 85));
  enum class Outcome { Refused, OutOfMemory, OpenFailed };
  const struct {
    int error;
    Outcome outcome;
    const char* shortage;  // for Refused
  } rows[] = {
      {EMFILE, Outcome::Refused, "too many open files"},
      {ENFILE, Outcome::Refused, "too many open files in the system"},
      {ENOMEM, Outcome::OutOfMemory, nullptr},
      {ENOENT, Outcome::OpenFailed, nullptr},
      {EACCES, Outcome::OpenFailed, nullptr},
      {EIO, Outcome::OpenFailed, nullptr},
  };
  const int held = OpenDescriptors();
  ASSERT_GT(held, 0);
  for (const auto& r : rows) {
    for (const bool opening : {true, false}) {
      for (const std::string& path : {png, jpeg}) {
        for (const NamedCall& call : Calls()) {
          SCOPED_TRACE(testing::Message() << std::strerror(r.error) << (opening ? ", opening " : ", reading ") << path
                                          << ", " << call.name);
          int asked = 0;
          testseams::SetPictureFileFaults([&](const std::string& file, bool isOpening) {
            if (file != path || isOpening != opening) return 0;
            ++asked;
            return r.error;
          });
          Image out;
          out.width = 99;  // a call that writes an output empties it first
          if (std::string(call.name) == "size") out.width = 0;
          try {
            const ImageStatus status = call.call(path, &out);
            EXPECT_EQ(r.outcome, Outcome::OpenFailed) << "answered " << imaging::StatusText(status);
            EXPECT_EQ(status, ImageStatus::OpenFailed);
          } catch (const imaging::ResourceRefused& e) {
            EXPECT_EQ(r.outcome, Outcome::Refused) << e.what();
            EXPECT_EQ(e.Error(), r.error);
            EXPECT_EQ(e.Path(), path);
            EXPECT_STREQ(e.Shortage(), r.shortage ? r.shortage : "");
            EXPECT_EQ(std::string(e.what()),
                      std::string(r.shortage ? r.shortage : "") + ": the picture file '" + path + "' cannot be opened");
          } catch (const std::bad_alloc&) {
            EXPECT_EQ(r.outcome, Outcome::OutOfMemory);
          }
          EXPECT_TRUE(out.Empty());
          EXPECT_EQ(asked, 1) << "the first failure ends the call";
          EXPECT_EQ(OpenDescriptors(), held) << "no descriptor is kept";
        }
      }
    }
  }
  // With the seam gone, the same calls read the pictures.
  testseams::SetPictureFileFaults({});
  for (const NamedCall& call : Calls()) {
    Image out;
    EXPECT_EQ(call.call(png, &out), ImageStatus::Ok) << call.name;
  }
}

// The real limit: a child process that has used every descriptor its limit allows reads no
// picture (it is told why), and reads it again once one descriptor is given back.
TEST(PictureFileFaults, TheProcessLimitOnDescriptorsIsThrown) {
  // The undefined-behaviour sanitizer checks an object's type through a pipe of its own, which a
  // process without a free descriptor cannot make: it would report the exception being built.
  if (testenv::kUnderSanitizer) GTEST_SKIP() << "a sanitizer needs descriptors of its own";
  testpics::TempFolder dir;
  const std::string path = dir.Write("p.png", testpics::EncodePng(synthetic::PhotoLike(16, 12, 3)));
  // Outcomes the child reports by its exit status.
  enum : int { kThrownThenRead = 10, kNotThrown = 11, kOther = 12, kNotFilled = 13, kNotReadAfter = 14 };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int last = testenv::UseEveryDescriptor();
    if (last < 0) ::_exit(kNotFilled);
    int w = 0, h = 0;
    try {
      imaging::ReadPictureSize(path, &w, &h);
      ::_exit(kNotThrown);
    } catch (const imaging::ResourceRefused& e) {
      if (e.Error() != EMFILE || e.Path() != path) ::_exit(kOther);
    } catch (...) {
      ::_exit(kOther);
    }
    ::close(last);
    try {
      if (imaging::ReadPictureSize(path, &w, &h) != ImageStatus::Ok || w != 16 || h != 12) ::_exit(kNotReadAfter);
    } catch (...) {
      ::_exit(kNotReadAfter);
    }
    ::_exit(kThrownThenRead);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kThrownThenRead);
}

// jerror.h lists the library's messages in order; for this library's interface (version 6b:
// JERR_ARITH_NOTIMPL is listed, the crop, drop-sampling and arithmetic-table messages are not)
// JERR_OUT_OF_MEMORY is entry 54 and JERR_NO_BACKING_STORE entry 49, counted by hand. The
// library's own message table confirms both.
constexpr int kOutOfMemory = 54;
constexpr int kNoBackingStore = 49;

TEST(JpegMemory, OnlyTheSystemsAllocatorRefusingIsMemory) {
  jpeg_error_mgr err;
  jpeg_std_error(&err);
  ASSERT_GT(err.last_jpeg_message, kOutOfMemory);
  ASSERT_STREQ(err.jpeg_message_table[kOutOfMemory], "Insufficient memory (case %d)");
  ASSERT_STREQ(err.jpeg_message_table[kNoBackingStore], "Backing store not supported");
  // The numbers the memory manager gives with JERR_OUT_OF_MEMORY: 0 its own set-up, 2 a small
  // pool and 4 a large block that the system's allocator refused; 1 and 3 a small or large request
  // beyond what one allocation may be, 5 and 6 a misaligned build, 7 to 9 requests beyond the
  // largest chunk, 10 and 11 sizes of the picture's arrays that overflow.
  const struct {
    int code;
    int where;
    bool memory;
  } rows[] = {
      {kOutOfMemory, 0, true},      {kOutOfMemory, 1, false},     {kOutOfMemory, 2, true},
      {kOutOfMemory, 3, false},     {kOutOfMemory, 4, true},      {kOutOfMemory, 5, false},
      {kOutOfMemory, 6, false},     {kOutOfMemory, 7, false},     {kOutOfMemory, 8, false},
      {kOutOfMemory, 9, false},     {kOutOfMemory, 10, false},    {kOutOfMemory, 11, false},
      {kNoBackingStore, 0, false},  {kNoBackingStore, 2, false},  {kNoBackingStore, 4, false},
      {kOutOfMemory - 1, 2, false}, {kOutOfMemory + 1, 4, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(imaging::detail::JpegSystemRefusedMemory(r.code, r.where), r.memory)
        << err.jpeg_message_table[r.code] << ", case " << r.where;
  }
}

}  // namespace
