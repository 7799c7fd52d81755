// `vxhost construct` as a user runs it, with the test style registered as a module: the bundled
// example made in full and preview quality and compared with the XTL files beside this test,
// every failure as one line and a non-zero exit, and an interrupt at each progress report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/ToolRun.h"
#include "tests/platform/registry/TempStore.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

using tooltest::Result;
using tooltest::Slurp;

namespace fs = std::filesystem;

const std::string kExampleFolder = std::string(VX_SOURCE_DIR) + "/examples/holiday";
const std::string kExample = kExampleFolder + "/project.json";
const std::string kModule = std::string(VX_BIN_DIR) + "/Y39901_Plain.so";

// The XTL with the example's folder written as $EXAMPLE, so the files compare wherever the tree lies.
std::string Portable(std::string xtl) {
  const std::string from = kExampleFolder + "/";
  for (size_t at = xtl.find(from); at != std::string::npos; at = xtl.find(from, at)) {
    xtl.replace(at, from.size(), "$EXAMPLE/");
  }
  return xtl;
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

class ConstructToolTest : public TempStore {
 protected:
  void SetUp() override {
    TempStore::SetUp();
    out_ = dir_ + "/movie";
    fs::create_directory(out_);
    Result r = Run({"register", kModule});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  Result Run(std::vector<std::string> args) { return tooltest::RunTool(dir_, std::move(args)); }

  // Constructs the example into movie/NAME and returns the tool's result.
  Result Construct(const std::string& name, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"construct", kExample, "--style", "Plain", "--out", out_ + "/" + name};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args);
  }

  // Compares the file made with the checked-in one; on a difference the made one is kept in the
  // build folder for review (the source tree is never written).
  void ExpectSameAs(const std::string& made, const std::string& checkedIn) {
    const std::string actual = Portable(Slurp(made));
    const std::string expected = Slurp(std::string(VX_TEST_DATA_DIR) + "/" + checkedIn);
    if (actual != expected) {
      const std::string kept = (fs::current_path() / (checkedIn + ".actual")).string();
      std::ofstream(kept, std::ios::binary) << actual;
      ADD_FAILURE() << made << " differs from " << checkedIn << "; what was made is in " << kept;
    }
  }

  std::vector<std::string> FilesIn(const std::string& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
  }

  std::string out_;
};

// What a reviewer checks in the example's movie, whatever the details of the cut.
void CheckExampleMovie(const std::string& file, bool preview) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(file.c_str()));
  pugi::xml_node video = doc.select_node("/timeline/group[@type='video']").node();
  ASSERT_TRUE(video);
  // The project's output: 320 x 240.
  EXPECT_STREQ(video.attribute("width").as_string(), "320");
  EXPECT_STREQ(video.attribute("height").as_string(), "240");
  EXPECT_STREQ(video.attribute("previewmode").as_string(), preview ? "1" : "0");

  // The clips tile the wanted 45 s from 0; each shows one of the project's items (ids 101-103
  // clips, 201-212 pictures), footage from the clip its id names.
  const std::map<std::string, std::string> clipFiles = {
      {"101", "clips/beach.avi"}, {"102", "clips/market.avi"}, {"103", "clips/party.avi"}};
  double first = 1e9, last = 0;
  int clips = 0;
  for (pugi::xpath_node n : video.select_nodes(".//clip")) {
    pugi::xml_node clip = n.node();
    ++clips;
    first = std::min(first, clip.attribute("start").as_double());
    last = std::max(last, clip.attribute("stop").as_double());
    const std::string id = clip.attribute("userid").as_string();
    if (clip.attribute("src")) {
      ASSERT_TRUE(clipFiles.count(id)) << id;
      EXPECT_EQ(std::string(clip.attribute("src").as_string()), kExampleFolder + "/" + clipFiles.at(id));
    } else {
      const int picture = std::stoi(id);
      EXPECT_TRUE(picture >= 201 && picture <= 212) << id;
    }
  }
  EXPECT_GT(clips, 1);
  EXPECT_EQ(first, 0.0);

  // Each picture is a black clip with one picture effect over exactly its span, drawing one of
  // the example's pictures.
  std::multiset<std::pair<double, double>> pictureClips, pictureEffects;
  for (pugi::xpath_node n : video.select_nodes(".//clip[not(@src)]"))
    pictureClips.emplace(n.node().attribute("start").as_double(), n.node().attribute("stop").as_double());
  for (pugi::xpath_node n : video.select_nodes(".//effect[param/@name='PictureFile']")) {
    pugi::xml_node effect = n.node();
    pictureEffects.emplace(effect.attribute("start").as_double(), effect.attribute("stop").as_double());
    const std::string picture =
        effect.select_node("param[@name='PictureFile']/at").node().attribute("value").as_string();
    EXPECT_TRUE(picture.starts_with(kExampleFolder + "/pictures/p")) << picture;
  }
  EXPECT_FALSE(pictureClips.empty());
  EXPECT_EQ(pictureEffects, pictureClips);
  EXPECT_NEAR(last, 45.0, 1e-6);

  // The clip sound (composition 4) comes only from the clips with sync sound: beach and party.
  pugi::xml_node sound = doc.select_node("/timeline/group[@type='audio']/composite[@userid='4']").node();
  ASSERT_TRUE(sound);
  for (pugi::xpath_node n : sound.select_nodes(".//clip")) {
    const std::string src = n.node().attribute("src").as_string();
    EXPECT_TRUE(src.ends_with("beach.avi") || src.ends_with("party.avi")) << src;
  }
  // The music (composition 5, composed by the style: flag 0x1): the 60 s track over the 45 s.
  pugi::xpath_node_set music = doc.select_nodes("/timeline/group[@type='audio']/composite[@userid='5']//clip");
  ASSERT_EQ(music.size(), 1u);
  EXPECT_EQ(std::string(music[0].node().attribute("src").as_string()), kExampleFolder + "/music/theme.wav");
  EXPECT_EQ(music[0].node().attribute("start").as_double(), 0.0);
  EXPECT_EQ(music[0].node().attribute("stop").as_double(), 45.0);
}

TEST_F(ConstructToolTest, TheExampleInFullAndPreviewQuality) {
  for (bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "preview" : "full");
    const std::string name = preview ? "holiday-preview.xtl" : "holiday-full.xtl";
    Result r = preview ? Construct(name, {"--preview"}) : Construct(name);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no terminal: no progress bar
    CheckExampleMovie(out_ + "/" + name, preview);
    ExpectSameAs(out_ + "/" + name, name);

    // The summary: the style by its name, the movie's length, one transition entry per boundary
    // between cuts.
    std::istringstream lines(r.out);
    std::string style, movie, status, stats, written;
    std::getline(lines, style), std::getline(lines, movie), std::getline(lines, status);
    std::getline(lines, stats), std::getline(lines, written);
    EXPECT_EQ(style, "style: Plain (Y39901_Plain) {3C1A6F52-8E0B-4B7A-9D44-61C2F7A0B901}");
    EXPECT_THAT(movie, StartsWith("movie: 45.00 s, "));
    int cuts = 0, entries = 0;
    ASSERT_EQ(std::sscanf(movie.c_str(), "movie: %*f s, %d cuts", &cuts), 1) << movie;
    ASSERT_EQ(std::sscanf(stats.c_str(), "statistics: %*d effects, %d transition entries", &entries), 1) << stats;
    EXPECT_EQ(entries, cuts - 1);
    EXPECT_THAT(status, StartsWith("make status: "));
    EXPECT_EQ(written, "written: " + out_ + "/" + name);
  }
  // Nothing else is left in the folder: no temporary file.
  EXPECT_THAT(FilesIn(out_), ::testing::UnorderedElementsAre("holiday-full.xtl", "holiday-preview.xtl"));
}

TEST_F(ConstructToolTest, TheStyleIsFoundByShortNameProgIdModuleNameOrClsid) {
  for (const char* name : {"Plain", "pLAIN", "Y39901_Plain", "y39901_plain.plain", "Y39901_Plain.Plain.1",
                           "{3C1A6F52-8E0B-4B7A-9D44-61C2F7A0B901}"}) {
    Result r = Run({"construct", kExample, "--style", name, "--out", out_ + "/m.xtl"});
    EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
  }
  // The text class is no style, and other names fit nothing.
  for (const char* name : {"PlainText", "Y39901_Plain.PlainText.1", "{3C1A6F52-8E0B-4B7A-9D44-61C2F7A0B902}", "Bramel",
                           "Y39901"}) {
    Result r = Run({"construct", kExample, "--style", name, "--out", out_ + "/m.xtl"});
    EXPECT_EQ(r.exitCode, 1) << name;
    EXPECT_EQ(r.err, std::string("vxhost: no registered style is named '") + name +
                         "' (vxhost list shows the registered styles)\n");
  }
}

TEST_F(ConstructToolTest, SeedDurationAndLocaleReplaceTheProjectsOwn) {
  ASSERT_EQ(Construct("default.xtl").exitCode, 0);
  ASSERT_EQ(Construct("seed7.xtl", {"--seed", "7"}).exitCode, 0);  // the project's own seed
  ASSERT_EQ(Construct("seed8.xtl", {"--seed", "8"}).exitCode, 0);
  EXPECT_EQ(Slurp(out_ + "/seed7.xtl"), Slurp(out_ + "/default.xtl"));
  EXPECT_NE(Slurp(out_ + "/seed8.xtl"), Slurp(out_ + "/default.xtl"));

  Result r = Construct("short.xtl", {"--duration", "30"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("movie: 30.00 s, "));

  r = Construct("german.xtl", {"--locale", "1031"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, StartsWith("style: Schlicht (Y39901_Plain) "));
}

TEST_F(ConstructToolTest, EveryFailureIsOneLineAndANonZeroExit) {
  const std::string bad = dir_ + "/bad.json";
  std::ofstream(bad) << "{ not json";
  // A project the style cannot make a movie of: a picture and no music to cut it to.
  const std::string silent = dir_ + "/silent.json";
  std::ofstream(silent) << R"({"preferences": {"duration": 30, "seed": 1}, "media": [{"type": "image", "file": "/m/p.png"}]})";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"no project file", {"construct", dir_ + "/none.json", "--style", "Plain", "--out", out_ + "/m.xtl"},
       "vxhost: " + dir_ + "/none.json: at file: cannot be opened\n"},
      {"not a project", {"construct", bad, "--style", "Plain", "--out", out_ + "/m.xtl"}, "vxhost: " + bad + ": at "},
      {"no such style", {"construct", kExample, "--style", "Nosuch", "--out", out_ + "/m.xtl"},
       "vxhost: no registered style is named 'Nosuch' (vxhost list shows the registered styles)\n"},
      {"no folder for the movie", {"construct", kExample, "--style", "Plain", "--out", dir_ + "/none/m.xtl"},
       "vxhost: cannot write '" + dir_ + "/none/m.xtl': No such file or directory\n"},
      {"the construction fails", {"construct", silent, "--style", "Plain", "--out", out_ + "/m.xtl"},
       "vxhost: the construction failed: E_UNEXPECTED (0x8000FFFF): unexpected failure\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith(c.message));
    EXPECT_EQ(Lines(r.err), 1) << r.err;
  }
  EXPECT_TRUE(FilesIn(out_).empty());

  // A module that is registered but gone.
  fs::copy_file(kModule, dir_ + "/Y39901_Plain.so");
  ASSERT_EQ(Run({"register", dir_ + "/Y39901_Plain.so"}).exitCode, 0);
  fs::remove(dir_ + "/Y39901_Plain.so");
  Result r = Construct("m.xtl");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "vxhost: cannot load the style module '" + dir_ + "/Y39901_Plain.so': no such file\n");
}

TEST_F(ConstructToolTest, AnInterruptAtEachProgressReportCancelsAndLeavesNoFile) {
  for (const char* point : {"5", "10", "70", "75", "80"}) {
    SCOPED_TRACE(point);
    setenv("VXTEST_INTERRUPT_AT", point, 1);
    Result r = Construct("m.xtl");
    unsetenv("VXTEST_INTERRUPT_AT");
    EXPECT_EQ(r.exitCode, 130);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vxhost: interrupted: the construction was cancelled\n");
    EXPECT_TRUE(FilesIn(out_).empty());
  }
}

}  // namespace
