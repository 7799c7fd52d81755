// Picture analysis: rotation, orientation and size of every visual source, from the headers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "PictureFiles.h"
#include "effects/ImageComp.h"
#include "effects/PictureSizes.h"
#include "host/Host.h"
#include "host/ProjectReader.h"
#include "testing/TestSeams.h"

using effects::ImageComp;
using panzoomtest::Bmp;
using panzoomtest::TempFolder;

namespace {

struct Picture {
  const char* file;
  double rotation;
};

// A project with the given pictures (relative to the folder) and one video clip first, so that the
// pictures' indices start at 1. The rotations are set on the read project: a host may hand over
// any angle, negative ones too, where a project file's are read into [0, 360).
std::unique_ptr<Host> OpenHost(const TempFolder& folder, const std::vector<Picture>& pictures) {
  std::string media = R"({"type": "video", "file": "clip.avi", "duration": 10})";
  for (const Picture& p : pictures) media += R"(, {"type": "picture", "file": ")" + std::string(p.file) + R"("})";
  Project project = ProjectReader::Parse(R"({"media": [)" + media + "]}", "pictures.json", folder.Path());
  for (std::size_t i = 0; i < pictures.size(); ++i) project.media[i + 1].rotation = pictures[i].rotation;
  return std::make_unique<Host>(project);
}

struct Analysis {
  std::vector<double> rotations;
  std::vector<char> portrait;
  std::vector<int> widths, heights;
};

Analysis Analyse(IVXAppInfo* app) {
  Analysis a;
  ImageComp::AnalyseImages(app, a.rotations, a.portrait, &a.widths, &a.heights);
  return a;
}

}  // namespace

TEST(AnalyseImages, RotationTurnsOrientationAndSize) {
  TempFolder folder;
  folder.Write("wide.bmp", Bmp(4, 3));
  folder.Write("tall.bmp", Bmp(3, 4));
  struct Case {
    double rotation;
    const char* file;
    bool portrait;
    int width, height;
  };
  // k = trunc((rotation + 45) / 90): 0 -> 0, 90 -> 1, 180 -> 2, 270 -> 3, -90 -> trunc(-0.5) = 0,
  // 44.9 -> 0, 45 -> 1, -135 -> -1. Odd k swaps.
  const Case cases[] = {
      {0, "wide.bmp", false, 4, 3},    {90, "wide.bmp", true, 3, 4},    {180, "wide.bmp", false, 4, 3},
      {270, "wide.bmp", true, 3, 4},   {-90, "wide.bmp", false, 4, 3},  {0, "tall.bmp", true, 3, 4},
      {90, "tall.bmp", false, 4, 3},   {180, "tall.bmp", true, 3, 4},   {270, "tall.bmp", false, 4, 3},
      {-90, "tall.bmp", true, 3, 4},   {44.9, "wide.bmp", false, 4, 3}, {45, "wide.bmp", true, 3, 4},
      {-135, "wide.bmp", true, 3, 4},
  };
  std::vector<Picture> pictures;
  for (const Case& c : cases) pictures.push_back({c.file, c.rotation});
  auto host = OpenHost(folder, pictures);
  Analysis a = Analyse(host->AppInfo());

  ASSERT_EQ(a.rotations.size(), std::size(cases) + 1);
  ASSERT_EQ(a.widths.size(), std::size(cases) + 1);
  // The clip: no rotation, landscape, no size.
  EXPECT_EQ(a.rotations[0], 0.0);
  EXPECT_EQ(a.portrait[0], 0);
  EXPECT_EQ(a.widths[0], -1);
  EXPECT_EQ(a.heights[0], -1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.rotation));
    EXPECT_DOUBLE_EQ(a.rotations[i + 1], c.rotation);
    EXPECT_EQ(a.portrait[i + 1] != 0, c.portrait);
    EXPECT_EQ(a.widths[i + 1], c.width);
    EXPECT_EQ(a.heights[i + 1], c.height);
  }
}

TEST(AnalyseImages, UnreadablePicturesMeasureNothingAndStayLandscape) {
  TempFolder folder;
  folder.Write("corrupt.png", panzoomtest::CorruptPng());
  folder.Write("empty.jpg", {});
  auto host = OpenHost(folder, {{"corrupt.png", 0}, {"missing.bmp", 0}, {"empty.jpg", 0}, {"corrupt.png", 90}});
  Analysis a = Analyse(host->AppInfo());
  ASSERT_EQ(a.portrait.size(), 5u);
  for (std::size_t i = 1; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(a.widths[i], 0);
    EXPECT_EQ(a.heights[i], 0);
    EXPECT_EQ(a.portrait[i], 0);  // a quarter turn of nothing is still landscape
  }
  EXPECT_EQ(a.rotations[4], 90.0);
}

TEST(AnalyseImages, ReadsTheHeaderOnly) {
  // A 12-megapixel picture whose file stops after its header: a decoder would find no pixels,
  // the header alone gives the size.
  TempFolder folder;
  folder.Write("big.bmp", Bmp(4000, 3000, false));
  auto host = OpenHost(folder, {{"big.bmp", 0}});
  Analysis a = Analyse(host->AppInfo());
  ASSERT_EQ(a.widths.size(), 2u);
  EXPECT_EQ(a.widths[1], 4000);
  EXPECT_EQ(a.heights[1], 3000);
}

TEST(AnalyseImages, HostFailures) {
  TempFolder folder;
  folder.Write("wide.bmp", Bmp(4, 3));
  auto host = OpenHost(folder, {{"wide.bmp", 90}, {"wide.bmp", 90}, {"wide.bmp", 90}});
  HostControl& control = host->Control();

  // The second picture's rotation fails (rotation 0 kept: no turn), the third picture's type
  // cannot be read (no picture at all).
  control.FailCall("IVXMediaSource2::GetRotation", E_FAIL, 2);
  control.FailCall("IVXMediaSource::GetType", E_FAIL, 4);
  Analysis a = Analyse(host->AppInfo());
  ASSERT_EQ(a.rotations.size(), 4u);
  EXPECT_EQ(a.rotations[1], 90.0);
  EXPECT_EQ(a.portrait[1], 1);
  EXPECT_EQ(a.rotations[2], 0.0);
  EXPECT_EQ(a.portrait[2], 0);
  EXPECT_EQ(a.widths[2], 4);
  EXPECT_EQ(a.rotations[3], 0.0);
  EXPECT_EQ(a.widths[3], -1);
  control.ClearFailures();

  // Without the rotation interface every picture keeps rotation 0.
  control.RefuseInterface(IID_IVXMediaSource2);
  a = Analyse(host->AppInfo());
  EXPECT_EQ(a.rotations[1], 0.0);
  EXPECT_EQ(a.widths[1], 4);
  control.ClearFailures();

  // Without the source list: nothing to analyse.
  control.RefuseInterface(IID_IVXSourceList);
  a = Analyse(host->AppInfo());
  EXPECT_TRUE(a.rotations.empty());
  EXPECT_TRUE(a.widths.empty());
  control.ClearFailures();
  EXPECT_EQ(host->Outstanding(), 0);
}

TEST(AnalyseImages, SizeListsAreRefilledOnlyWhenBothAreGiven) {
  TempFolder folder;
  folder.Write("tall.bmp", Bmp(3, 4));
  auto host = OpenHost(folder, {{"tall.bmp", 0}});
  std::vector<double> rotations = {5, 5, 5, 5};
  std::vector<char> portrait = {1, 1, 1, 1};
  std::vector<int> widths = {9, 9, 9, 9}, heights = {9, 9, 9, 9};

  ImageComp::AnalyseImages(host->AppInfo(), rotations, portrait, &widths, nullptr);
  EXPECT_EQ(rotations, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(portrait, (std::vector<char>{0, 1}));
  EXPECT_EQ(widths.size(), 4u);  // untouched without the heights

  // Stale entries of an earlier production do not survive: the clip gets -1 again.
  ImageComp::AnalyseImages(host->AppInfo(), rotations, portrait, &widths, &heights);
  EXPECT_EQ(widths, (std::vector<int>{-1, 3}));
  EXPECT_EQ(heights, (std::vector<int>{-1, 4}));
}

TEST(PictureSizes, AFileIsReadAgainOnlyWhenItChanged) {
  TempFolder folder;
  const std::string path = folder.Write("a.bmp", Bmp(4, 3));
  const std::wstring wide(path.begin(), path.end());
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  effects::PictureSizes sizes;
  int w = 0, h = 0;
  ASSERT_EQ(sizes.Read(wide, &w, &h), imaging::ImageStatus::Ok);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);

  // The same file, its bytes overwritten in place and its modification time put back: it is
  // not opened again, so its first size is given.
  const std::vector<std::uint8_t> garbage(Bmp(4, 3).size(), 0x5A);
  {
    std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
    out.write(reinterpret_cast<const char*>(garbage.data()), static_cast<std::streamsize>(garbage.size()));
  }
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  w = h = 0;
  ASSERT_EQ(sizes.Read(wide, &w, &h), imaging::ImageStatus::Ok);
  EXPECT_EQ(w, 4);

  // A later modification time: the file is read again and is no picture now.
  const timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 1, before.st_mtim.tv_nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
  EXPECT_EQ(sizes.Read(wide, &w, &h), imaging::ImageStatus::UnknownFormat);

  // Another length: read again.
  folder.Write("a.bmp", Bmp(5, 2));
  ASSERT_EQ(sizes.Read(wide, &w, &h), imaging::ImageStatus::Ok);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 2);
  EXPECT_EQ(sizes.Read(std::wstring(L"/nonexistent/b.bmp"), &w, &h), imaging::ImageStatus::OpenFailed);
}

// Rewritten in place (the same device and inode) with its modification time put back, as a copy
// that keeps the times leaves it: only its length tells the new content from the old. A 4 x 3
// BMP of 24 bits takes 54 + 3 rows x 12 bytes = 90 bytes; a 5 x 2 one 54 + 2 rows x 16 (15
// padded to 16) = 86.
TEST(PictureSizes, AFileRewrittenInPlaceWithAnotherLengthIsReadAgain) {
  TempFolder folder;
  const std::string path = folder.Write("a.bmp", Bmp(4, 3));
  const std::wstring wide(path.begin(), path.end());
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  ASSERT_EQ(before.st_size, 90);
  effects::PictureSizes sizes;
  int w = 0, h = 0;
  ASSERT_EQ(sizes.Read(wide, &w, &h), imaging::ImageStatus::Ok);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 3);

  folder.Write("a.bmp", Bmp(5, 2));  // truncated and written anew: the same file
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  ASSERT_EQ(after.st_dev, before.st_dev);
  ASSERT_EQ(after.st_ino, before.st_ino);
  ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  ASSERT_EQ(after.st_size, 86);

  w = h = 0;
  ASSERT_EQ(sizes.Read(wide, &w, &h), imaging::ImageStatus::Ok);
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 2);
}

TEST(AnalyseImages, ThroughKnownSizesGivesTheSameAnalysis) {
  TempFolder folder;
  folder.Write("wide.bmp", Bmp(4, 3));
  folder.Write("tall.bmp", Bmp(3, 4));
  std::unique_ptr<Host> host = OpenHost(folder, {{"wide.bmp", 90}, {"tall.bmp", 0}, {"missing.bmp", 0}});
  const Analysis plain = Analyse(host->AppInfo());
  effects::PictureSizes sizes;
  for (int round = 0; round < 2; ++round) {
    Analysis a;
    ImageComp::AnalyseImages(host->AppInfo(), a.rotations, a.portrait, &a.widths, &a.heights, &sizes);
    EXPECT_EQ(a.widths, plain.widths);
    EXPECT_EQ(a.heights, plain.heights);
    EXPECT_EQ(a.portrait, plain.portrait);
    EXPECT_EQ(a.widths, (std::vector<int>{-1, 3, 3, 0}));  // the clip, the turned wide picture, the tall one
  }
}

// A picture whose opening is refused for want of descriptors (or of kernel memory) fails the
// analysis, saying what ran out, directly and through known sizes, which keep nothing of it: once
// descriptors are free again the picture measures. Any other refusal is the picture's own: it
// measures nothing (and known sizes keep that while the file is unchanged).
TEST(AnalyseImages, AWantOfDescriptorsFailsTheAnalysis) {
  TempFolder folder;
  folder.Write("wide.bmp", Bmp(4, 3));
  const std::string wide = folder.Path() + "/wide.bmp";
  std::unique_ptr<Host> host = OpenHost(folder, {{"wide.bmp", 0}});
  struct FaultScope {
    ~FaultScope() { testseams::SetPictureFileFaults({}); }
  } faultScope;
  const struct {
    int error;
    const char* said;  // the failure; null when the picture measures nothing instead
  } rows[] = {
      {EMFILE, "too many open files while the pictures were read"},
      {ENFILE, "too many open files in the system while the pictures were read"},
      {ENOMEM, "out of memory while the pictures were read"},
      {EACCES, nullptr},
  };
  for (const auto& r : rows) {
    for (const bool known : {false, true}) {
      SCOPED_TRACE(testing::Message() << std::strerror(r.error) << (known ? " through known sizes" : ""));
      effects::PictureSizes sizes;
      testseams::SetPictureFileFaults([&](const std::string& path, bool) { return path == wide ? r.error : 0; });
      Analysis a;
      try {
        ImageComp::AnalyseImages(host->AppInfo(), a.rotations, a.portrait, &a.widths, &a.heights,
                                 known ? &sizes : nullptr);
        EXPECT_EQ(r.said, nullptr) << "no failure";
        EXPECT_EQ(a.widths, (std::vector<int>{-1, 0}));
      } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), r.said ? r.said : "(no failure)");
      }
      testseams::SetPictureFileFaults({});
      if (!r.said) continue;
      ImageComp::AnalyseImages(host->AppInfo(), a.rotations, a.portrait, &a.widths, &a.heights,
                               known ? &sizes : nullptr);
      EXPECT_EQ(a.widths, (std::vector<int>{-1, 4})) << "read once descriptors are free";
    }
  }
}
