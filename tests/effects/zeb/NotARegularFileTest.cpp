// Every reader of a file's bytes (data files, clip files, pictures) answers "cannot be loaded"
// at once for a path that is no regular file: a FIFO nobody writes to would block the open and
// every read for good, a device such as /dev/zero never ends, and a folder opens for reading but
// holds no bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "effects/ZebReader.h"
#include "effects/ZebWriter.h"
#include "platform/imaging/Imaging.h"
#include "platform/win32/Files.h"
#include "support/DataFiles.h"
#include "support/XmlDocument.h"
#include "tests/common/TempFolder.h"

namespace {

TEST(NotARegularFile, EveryReaderRefusesItWithoutWaiting) {
  testfs::TempFolder temp("vx_notregular");
  const std::string fifo = temp.File("fifo.zeb");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", temp.File("zero.zeb"));
  std::filesystem::create_directory(temp.File("folder.zeb"));
  // A real clip beside them shows the readers work on a regular file.
  ZebWriter::Track track;
  track.end = 2.5;
  ASSERT_TRUE(ZebWriter().AddTrack(track).Save(temp.File("clip.zeb")));

  for (const char* name : {"fifo.zeb", "zero.zeb", "folder.zeb"}) {
    SCOPED_TRACE(name);
    const std::string path = temp.File(name);
    const std::wstring wide(path.begin(), path.end());
    EXPECT_EQ(OpenRegularFile(path), nullptr);
    int size = -1;
    EXPECT_EQ(ReadWholeFile(wide.c_str(), &size), nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(IsPlainXmlFile(wide.c_str()), -1);
    EXPECT_FALSE(XmlDocument().Load(wide, L"style"));
    EXPECT_EQ(GetZebDuration(temp.Wide(), std::wstring(name, name + std::strlen(name))), -1.0f);
    int w = 0, h = 0;
    EXPECT_NE(imaging::ReadPictureSize(path, &w, &h), imaging::ImageStatus::Ok);
    imaging::Image image;
    EXPECT_NE(imaging::DecodePicture(path, 3, &image), imaging::ImageStatus::Ok);
    EXPECT_NE(imaging::MakeThumbnail(path, 40, 30, &image), imaging::ImageStatus::Ok);
  }
  std::FILE* f = OpenRegularFile(temp.File("clip.zeb"));
  ASSERT_NE(f, nullptr);
  // The descriptor reads in blocking mode again, as any file opened by fopen.
  EXPECT_EQ(std::fgetc(f), 0x0B);
  std::fclose(f);
  EXPECT_EQ(GetZebDuration(temp.Wide(), L"clip.zeb"), 2.5f);
}

}  // namespace
