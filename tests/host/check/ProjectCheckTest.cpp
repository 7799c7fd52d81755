// The host tool's checks that speak of resources: memory or file descriptors refused while a
// picture's header is read are said as such (the check fails, naming the picture), never as a
// picture too large or unreadable; a scratch folder without room is named with what the style said of the file, and
// TMPDIR is suggested only when it does not already name the folder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/Project.h"
#include "host/tool/ProjectCheck.h"
#include "host/tool/ToolCommand.h"
#include "testing/TestSeams.h"
#include "tests/platform/imaging/PictureWriters.h"

namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

// TMPDIR as the case wants it (unset for nullopt), and as it was again when the case ends.
class TmpdirScope {
 public:
  explicit TmpdirScope(const std::optional<std::string>& value) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    if (value) ::setenv("TMPDIR", value->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  ~TmpdirScope() {
    if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  TmpdirScope(const TmpdirScope&) = delete;
  TmpdirScope& operator=(const TmpdirScope&) = delete;

 private:
  std::optional<std::string> old_;
};

struct HookScope {
  ~HookScope() { testseams::SetPictureAllocationHook({}); }
};

Project OnePicture(const std::string& path) {
  Project project;
  MediaItem picture;
  picture.type = VX_SOURCE_TYPE_IMAGE;
  picture.file = path;
  project.media.push_back(picture);
  return project;
}

TEST(ProjectCheck, MemoryRefusedWhileAPictureIsCheckedIsSaidAsSuch) {
  testpics::TempFolder dir;
  const std::string path = dir.Write("p.png", testpics::EncodePng(imaging::Image{4, 3, 3, std::vector<std::uint8_t>(36, 90)}));
  HookScope hookScope;
  EXPECT_TRUE(UnreadablePictures(OnePicture(path)).empty()) << "a usable picture";
  int asked = 0;
  testseams::SetPictureAllocationHook([&](const std::string& reading, std::size_t) {
    if (reading == path) ++asked;
    return reading == path;
  });
  try {
    const std::vector<std::string> lines = UnreadablePictures(OnePicture(path));
    ADD_FAILURE() << "no failure; lines: " << (lines.empty() ? "" : lines.front());
  } catch (const ToolFailure& f) {
    EXPECT_EQ(f.message, "out of memory while the picture '" + path + "' was read");
    EXPECT_EQ(f.exitCode, kExitRefused);
  }
  EXPECT_GE(asked, 1);

  // A name with the escape of a terminal command and a newline is quoted with both as \xHH.
  const std::string named =
      dir.Write("p\x1B[2J\n.png", testpics::EncodePng(imaging::Image{4, 3, 3, std::vector<std::uint8_t>(36, 90)}));
  testseams::SetPictureAllocationHook([&](const std::string& reading, std::size_t) { return reading == named; });
  try {
    UnreadablePictures(OnePicture(named));
    ADD_FAILURE() << "no failure";
  } catch (const ToolFailure& f) {
    EXPECT_EQ(f.message, "out of memory while the picture '" + dir.Path() + "/p\\x1B[2J\\x0A.png' was read");
  }
}

// The opening or a read of the picture refused with an error: a want of descriptors or of kernel
// memory fails the check with what ran out and the picture; any other error is the picture's,
// one warning line, and the check goes on.
TEST(ProjectCheck, FileFaultsWhileAPictureIsCheckedFailOnlyForAResource) {
  testpics::TempFolder dir;
  const std::string path =
      dir.Write("p.png", testpics::EncodePng(imaging::Image{4, 3, 3, std::vector<std::uint8_t>(36, 90)}));
  struct FaultScope {
    ~FaultScope() { testseams::SetPictureFileFaults({}); }
  } faultScope;
  const std::string unreadable = "cannot read the picture '" + path +
                                 "': it is no usable picture (the picture file cannot be opened or read); its cut "
                                 "stays black";
  const struct {
    int error;
    bool opening;
    std::string failure;  // the check's failure; empty when it warns instead
  } rows[] = {
      {EMFILE, true, "too many open files while the picture '" + path + "' was read"},
      {ENFILE, true, "too many open files in the system while the picture '" + path + "' was read"},
      {ENOMEM, true, "out of memory while the picture '" + path + "' was read"},
      {EMFILE, false, "too many open files while the picture '" + path + "' was read"},
      {EACCES, true, ""},
      {EIO, false, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << std::strerror(r.error) << (r.opening ? " opening" : " reading"));
    testseams::SetPictureFileFaults(
        [&](const std::string& file, bool opening) { return file == path && opening == r.opening ? r.error : 0; });
    try {
      const std::vector<std::string> lines = UnreadablePictures(OnePicture(path));
      EXPECT_EQ(r.failure, "") << "no failure";
      EXPECT_EQ(lines, std::vector<std::string>{unreadable});
    } catch (const ToolFailure& f) {
      EXPECT_EQ(f.message, r.failure);
      EXPECT_EQ(f.exitCode, kExitRefused);
    }
  }

  // A name with the escape of a terminal command and a newline is quoted with both as \xHH.
  const std::string named =
      dir.Write("p\x1B[2J\n.png", testpics::EncodePng(imaging::Image{4, 3, 3, std::vector<std::uint8_t>(36, 90)}));
  testseams::SetPictureFileFaults([&](const std::string& file, bool) { return file == named ? EMFILE : 0; });
  try {
    UnreadablePictures(OnePicture(named));
    ADD_FAILURE() << "no failure";
  } catch (const ToolFailure& f) {
    EXPECT_EQ(f.message, "too many open files while the picture '" + dir.Path() + "/p\\x1B[2J\\x0A.png' was read");
  }
}

TEST(ProjectCheck, TheScratchFolderIsNamedWithTheRoomNeededAndTmpdirOnlyWhenUnset) {
  testpics::TempFolder dir;
  const std::string missing = dir.Path() + "/none";
  const std::string styleSays = "no room for the placement's scratch file of 1036 MB in the temporary folder '";
  const struct {
    const char* what;
    std::optional<std::string> tmpdir;
    std::string said;          // what the style said of the file
    std::string starts, ends;  // the line's start and end
  } rows[] = {
      {"TMPDIR names a missing folder", missing, styleSays + missing + "'", styleSays + missing + "': ",
       "it does not exist"},
      {"the style said nothing", missing, "",
       "no room for the placement's scratch file in the temporary folder '" + missing + "': ", "it does not exist"},
      // A folder's name with the escape of a terminal command: the style's words reach the host
      // with it as \xHH, and the host's own words name it so too.
      {"the style said nothing of a folder named with an escape", missing + "\x1B[2J", "",
       "no room for the placement's scratch file in the temporary folder '" + missing + "\\x1B[2J': ",
       "it does not exist"},
      {"the style gave its reason for a folder named with an escape", dir.Path() + "/\x1B[2J",
       styleSays + dir.Path() + "/\\x1B[2J': Permission denied",
       styleSays + dir.Path() + "/\\x1B[2J': Permission denied", "2J': Permission denied"},
      // The style's reason is what failed; the folder looked at now would seem to lack space.
      {"the style gave its reason", dir.Path(), styleSays + dir.Path() + "': File too large",
       styleSays + dir.Path() + "': File too large", "File too large"},
      {"the style gave its reason, TMPDIR unset", std::nullopt, styleSays + "/tmp': Permission denied",
       styleSays + "/tmp': Permission denied; TMPDIR can name another folder",
       "': Permission denied; TMPDIR can name another folder"},
      // The file-size limit goes with the process to any folder: no other folder is offered.
      {"a file-size limit, TMPDIR unset", std::nullopt, styleSays + "/tmp': File too large",
       styleSays + "/tmp': File too large", "/tmp': File too large"},
      // /tmp is taken: its free space is whatever the machine has.
      {"TMPDIR unset", std::nullopt, styleSays + "/tmp'", styleSays + "/tmp': ", " MB free); TMPDIR can name another folder"},
      {"TMPDIR empty", std::string(), styleSays + "/tmp'", styleSays + "/tmp': ",
       " MB free); TMPDIR can name another folder"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    TmpdirScope tmpdir(r.tmpdir);
    const std::string line = ScratchFolderProblem(r.said);
    EXPECT_THAT(line, StartsWith(r.starts));
    EXPECT_THAT(line, EndsWith(r.ends));
  }
}

}  // namespace
