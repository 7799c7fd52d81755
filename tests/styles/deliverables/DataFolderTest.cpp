// A deliverable installed without its data folder, or without the one list or parameter file its
// style reads: `vxhost` says so in one line of its own, never a quietly poorer movie, and nothing
// but `vxhost` writes on the error stream. Each case copies the built module and its data folder
// into a folder of the test, removes what the case names, registers the copy and runs it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/ToolRun.h"
#include "tests/common/ToolText.h"
#include "tests/platform/registry/TempStore.h"

using ::testing::HasSubstr;
using ::testing::Not;
using tooltest::kExample;
using tooltest::LinesOf;
using tooltest::Result;

namespace {

namespace fs = std::filesystem;

const std::string kBin = VX_BIN_DIR;

// Every file of the style's data a timeline entry of the movie names (the clip players' files
// with their folder), as full paths. The example's own media are descriptions only.
std::vector<std::string> NamedFiles(const std::string& xtl) {
  std::vector<std::string> files;
  pugi::xml_document doc;
  if (!doc.load_string(xtl.c_str())) return files;
  for (pugi::xpath_node n : doc.select_nodes("//*[param[@name='ZebFile']]")) {
    const pugi::xml_node node = n.node();
    auto value = [&](const char* name) {
      return std::string(node.find_child_by_attribute("param", "name", name).child("at").attribute("value").as_string());
    };
    files.push_back(value("ZebPath") + value("ZebFile"));
  }
  return files;
}

class DataFolderTest : public TempStore {
 protected:
  // The built module and its data folder copied into the test's folder; the copy's path.
  std::string Install(const std::string& module) {
    const std::string copy = dir_ + "/" + module + ".so";
    fs::copy_file(kBin + "/" + module + ".so", copy);
    fs::copy(kBin + "/" + module, dir_ + "/" + module, fs::copy_options::recursive);
    return copy;
  }
  Result Run(std::vector<std::string> args) { return tooltest::RunTool(dir_, std::move(args)); }
  Result Construct(const std::string& style, const std::string& out) {
    return Run({"construct", kExample, "--style", style, "--out", out});
  }
};

// Every line on the error stream is the tool's own.
void ExpectOnlyToolLines(const Result& r) {
  for (const std::string& line : LinesOf(r.err)) EXPECT_TRUE(line.starts_with("vxhost: ")) << line;
}

struct Case {
  const char* module;
  const char* style;
  const char* removed;  // below the data folder; "" removes the folder itself
};

// A file where the data folder should be is no data folder: it is said as a missing one.
TEST_F(DataFolderTest, WithoutItsDataFolderNoStyleConstructsAndRegisterDetailsAndCardSaySo) {
  for (const Case& c : {Case{"Y31902_Kovrid", "Kovrid", ""}, Case{"Y31903_Bramel", "Bramel", ""},
                        Case{"Y31904_Zerlo", "Zerlo", ""}, Case{"Y31905_Wistor", "Wistor", ""}}) {
    for (const bool fileInItsPlace : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.module << (fileInItsPlace ? ", a file in its place" : ""));
      const std::string module = Install(c.module);
      const std::string folder = dir_ + "/" + c.module;
      fs::remove_all(folder);
      if (fileInItsPlace) std::ofstream(folder) << "not a folder\n";
      const std::string folderWarning = "vxhost: warning: the module's data folder '" + folder +
                                        "' is missing: its styles cannot construct a movie\n";

      Result r = Run({"register", module});
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.err, folderWarning);

      r = Run({"details", "--style", c.style});
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.err, folderWarning);

      // A card is still made, in the text class's own default look: said so, not left to be seen.
      const std::string card = dir_ + "/" + c.style + "-title.xtl";
      r = Run({"card", kExample, "--style", c.style, "--title", "--out", card});
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.err, "vxhost: warning: the module's data folder '" + folder +
                           "' is missing: its cards are rendered in a plain default look, not in the style's own "
                           "text styles\n");
      EXPECT_TRUE(fs::exists(card));

      const std::string out = dir_ + "/" + c.style + ".xtl";
      r = Construct(c.style, out);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err, "vxhost: the construction failed: the style's data folder '" + folder + "' is missing\n");
      EXPECT_FALSE(fs::exists(out));
      ASSERT_EQ(Run({"unregister", module}).exitCode, 0);
      fs::remove(module);
    }
  }
}

// The photo styles cannot time a cut or lay a clip without their clip list, nor Bramel lay a
// transition without its slide clips: the construction fails naming the file.
TEST_F(DataFolderTest, APhotoStyleWithoutItsClipListOrASlideClipFailsNamingTheFile) {
  for (const Case& c : {Case{"Y31903_Bramel", "Bramel", "photo-anims.xml"}, Case{"Y31904_Zerlo", "Zerlo", "photo-anims.xml"},
                        Case{"Y31905_Wistor", "Wistor", "photo-anims.xml"},
                        Case{"Y31903_Bramel", "Bramel", "slide-up.zeb"}}) {
    SCOPED_TRACE(std::string(c.module) + " without " + c.removed);
    const std::string module = Install(c.module);
    const std::string file = dir_ + "/" + c.module + "/" + c.removed;
    ASSERT_TRUE(fs::remove(file));
    Result r = Run({"register", module});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string out = dir_ + "/" + c.style + ".xtl";
    r = Construct(c.style, out);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "vxhost: the construction failed: '" + file + "' cannot be read\n");
    ExpectOnlyToolLines(r);
    EXPECT_FALSE(fs::exists(out));
    ASSERT_EQ(Run({"unregister", module}).exitCode, 0);
    fs::remove(module);
    fs::remove_all(dir_ + "/" + c.module);
  }
}

// Kovrid goes on without its parameter file (no flashes, the closing fade with its defaults) and
// without a clip of its sequence (that clip is not laid); the tool warns naming the file, and no
// entry of the movie names a file that is not there.
TEST_F(DataFolderTest, KovridGoesOnWithoutItsParameterFileOrAClipAndTheToolWarns) {
  const std::string module = Install("Y31902_Kovrid");
  const std::string folder = dir_ + "/Y31902_Kovrid/";
  ASSERT_EQ(Run({"register", module}).exitCode, 0);
  const std::string out = dir_ + "/Kovrid.xtl";

  // The whole data folder: no warning, flashes in the movie.
  Result r = Construct("Kovrid", out);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(tooltest::Slurp(out), HasSubstr("Flash"));

  ASSERT_TRUE(fs::remove(folder + "Y31902_Kovrid.spec"));
  ASSERT_TRUE(fs::remove(folder + "005.zeb"));
  r = Construct("Kovrid", out);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "vxhost: warning: '" + folder +
                       "Y31902_Kovrid.spec' cannot be read: no flashes, and the closing fade with its default values\n"
                       "vxhost: warning: '" + folder + "' lacks 005.zeb: those clips are not laid\n");
  const std::string xtl = tooltest::Slurp(out);
  EXPECT_THAT(xtl, Not(HasSubstr("Flash")));
  for (const std::string& named : NamedFiles(xtl)) EXPECT_TRUE(fs::exists(named)) << named;

  // A clip file that is there but damaged is named as such, with what is wrong with it, never
  // as missing: 003.zeb cut to its first 10 bytes (the 8 of the signature and the unused
  // number, and 2 of a record's id) ends inside a record; 004.zeb begins as no clip file.
  const std::string clip3 = tooltest::Slurp(folder + "003.zeb");
  ASSERT_GT(clip3.size(), 10u);
  std::ofstream(folder + "003.zeb", std::ios::binary | std::ios::trunc) << clip3.substr(0, 10);
  std::ofstream(folder + "004.zeb", std::ios::binary | std::ios::trunc) << "a note, not a clip";
  r = Construct("Kovrid", out);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "vxhost: warning: '" + folder +
                       "Y31902_Kovrid.spec' cannot be read: no flashes, and the closing fade with its default values\n"
                       "vxhost: warning: '" + folder + "' lacks 005.zeb: those clips are not laid\n"
                       "vxhost: warning: the clip file '" + folder +
                       "003.zeb' is damaged (it ends inside a record): that clip is not laid\n"
                       "vxhost: warning: the clip file '" + folder +
                       "004.zeb' is damaged (it does not begin as a clip file): that clip is not laid\n");
}

// A clip file of a style's clips that is missing or cannot be used is named in a warning, as
// missing or with what is wrong with it, and the movie is made without that clip: the photo
// styles lay the next clip of their list in its place, Kovrid leaves its place in the sequence
// empty. Whatever is wrong with the file, the movie is the same, and no entry of it names the file.
TEST_F(DataFolderTest, AMissingOrDamagedClipFileIsNamedAndTheMovieIsMadeWithoutIt) {
  struct StyleClip {
    const char* module;
    const char* style;
    const char* clip;  // one the example's movie lays when the data folder is whole
  };
  // Every clip file the data generator makes begins the same way: the signature and the unused
  // number (8 bytes), a record 6 (8 + 4), then a record 5 header (8) and its symbol's id (4),
  // bounds (4 x 8) and element count 1 (4): 68 bytes. Cut to 100 bytes, 32 are left where the one
  // element needs 4 + 48 = 52. An empty file ends before the signature's 4 bytes.
  const struct {
    const char* what;
    int keep;             // bytes of the clip file kept; -1 removes it
    const char* problem;  // "" for a missing file
  } damages[] = {
      {"missing", -1, ""},
      {"empty", 0, "is damaged (it ends inside a record)"},
      {"cut to 100 bytes", 100, "is damaged (a count runs past the end of the file)"},
  };
  for (const StyleClip& c :
       {StyleClip{"Y31903_Bramel", "Bramel", "polaroid-drop.zeb"}, StyleClip{"Y31904_Zerlo", "Zerlo", "calm-drift.zeb"},
        StyleClip{"Y31905_Wistor", "Wistor", "spin-in.zeb"}, StyleClip{"Y31902_Kovrid", "Kovrid", "000.zeb"}}) {
    const std::string module = Install(c.module);
    const std::string folder = dir_ + "/" + c.module + "/";
    const std::string clipPath = folder + c.clip;
    ASSERT_EQ(Run({"register", module}).exitCode, 0);
    const std::string out = dir_ + "/" + c.style + ".xtl";
    Result r = Construct(c.style, out);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> named = NamedFiles(tooltest::Slurp(out));
    ASSERT_THAT(named, testing::Contains(clipPath)) << c.style;

    const std::string whole = tooltest::Slurp(clipPath);
    ASSERT_GT(whole.size(), 100u);
    std::string firstMovie;
    for (const auto& d : damages) {
      SCOPED_TRACE(std::string(c.style) + ", " + c.clip + " " + d.what);
      fs::remove(out);
      fs::remove(clipPath);
      if (d.keep >= 0) std::ofstream(clipPath, std::ios::binary) << whole.substr(0, static_cast<std::size_t>(d.keep));
      r = Construct(c.style, out);
      EXPECT_EQ(r.exitCode, 0) << r.err;
      const std::string expected =
          d.keep < 0 ? "vxhost: warning: '" + folder + "' lacks " + c.clip + ": those clips are not laid\n"
                     : "vxhost: warning: the clip file '" + clipPath + "' " + d.problem + ": that clip is not laid\n";
      EXPECT_EQ(r.err, expected);
      const std::string xtl = tooltest::Slurp(out);
      ASSERT_FALSE(xtl.empty());
      named = NamedFiles(xtl);
      EXPECT_FALSE(named.empty());  // other clips are still laid
      EXPECT_THAT(named, Not(testing::Contains(clipPath)));
      if (firstMovie.empty()) firstMovie = xtl;
      EXPECT_EQ(xtl, firstMovie) << "the movie depends on what is wrong with the clip file";
    }
    ASSERT_EQ(Run({"unregister", module}).exitCode, 0);
    fs::remove(module);
    fs::remove_all(dir_ + "/" + c.module);
  }
}

// Every deliverable whole: no warning, no line of the engine on the error stream, and every file
// the movie names is there.
TEST_F(DataFolderTest, AWholeInstallationConstructsWithoutAWord) {
  for (const Case& c : {Case{"Y31903_Bramel", "Bramel", ""}, Case{"Y31904_Zerlo", "Zerlo", ""},
                        Case{"Y31905_Wistor", "Wistor", ""}}) {
    SCOPED_TRACE(c.module);
    const std::string module = Install(c.module);
    ASSERT_EQ(Run({"register", module}).exitCode, 0);
    const std::string out = dir_ + "/" + c.style + ".xtl";
    const Result r = Construct(c.style, out);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> named = NamedFiles(tooltest::Slurp(out));
    EXPECT_FALSE(named.empty());
    for (const std::string& file : named) EXPECT_TRUE(fs::exists(file)) << file;
  }
}

}  // namespace
