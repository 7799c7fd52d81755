// `vxhost construct` as a user runs it, with the test style registered as a module: the bundled
// example made in full and preview quality and compared with the XTL files beside this test,
// every failure as one line and a non-zero exit, and an interrupt at each progress report.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/ToolRun.h"
#include "tests/common/ToolText.h"
#include "tests/platform/registry/TempStore.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

using tooltest::ExampleText;
using tooltest::Field;
using tooltest::kExample;
using tooltest::kExampleFolder;
using tooltest::Result;
using tooltest::Slurp;

namespace fs = std::filesystem;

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

// The clips of the music composition (5) as (start, stop) pairs.
std::vector<std::pair<double, double>> MusicClips(const std::string& file) {
  pugi::xml_document doc;
  std::vector<std::pair<double, double>> clips;
  if (!doc.load_file(file.c_str())) return clips;
  for (pugi::xpath_node n : doc.select_nodes("/timeline/group[@type='audio']/composite[@userid='5']//clip"))
    clips.emplace_back(n.node().attribute("start").as_double(), n.node().attribute("stop").as_double());
  return clips;
}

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
    EXPECT_EQ(Field(r.out, "style: "), "Plain (Y39901_Plain) {3C1A6F52-8E0B-4B7A-9D44-61C2F7A0B901}");
    const std::string movie = Field(r.out, "movie: ");
    EXPECT_THAT(movie, StartsWith("45.00 s, "));
    int cuts = 0, entries = 0;
    ASSERT_EQ(std::sscanf(movie.c_str(), "%*f s, %d cuts", &cuts), 1) << movie;
    const std::string stats = Field(r.out, "statistics: ");
    ASSERT_EQ(std::sscanf(stats.c_str(), "%*d effects composed, %d transition entries", &entries), 1) << stats;
    EXPECT_EQ(entries, cuts - 1);
    EXPECT_EQ(Field(r.out, "music: "), "laid by the style");
    EXPECT_EQ(Field(r.out, "shorter: "), "(no line shorter: )");
    EXPECT_THAT(Field(r.out, "make status: "), ::testing::Not(StartsWith("(no line")));
    EXPECT_EQ(Field(r.out, "written: "), out_ + "/" + name);
  }
  // Nothing else is left in the folder: no temporary file.
  EXPECT_THAT(FilesIn(out_), ::testing::UnorderedElementsAre("holiday-full.xtl", "holiday-preview.xtl"));
}

TEST_F(ConstructToolTest, TheStyleIsFoundByShortNameProgIdModuleNameOrClsid) {
  for (const char* name : {"Plain", "pLAIN", "Y39901_Plain", "y39901_plain.plain", "Y39901_Plain.Plain.1",
                           "{3C1A6F52-8E0B-4B7A-9D44-61C2F7A0B901}", "3c1a6f52-8e0b-4b7a-9d44-61c2f7a0b901"}) {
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

// A project without "flags" gets what its user expects: the style lays the music and keeps the
// duration; --duration keeps its own; with no duration asked the movie has the style's default
// length (not the shortest it makes, 5 s).
TEST_F(ConstructToolTest, WithoutFlagsTheMusicIsLaidAndTheDurationKept) {
  const std::string noFlags = dir_ + "/noflags.json";
  std::ofstream(noFlags) << ExampleText({{R"("flags": "0x0403")", R"("_flags": 0)"}, {R"("duration": 45,)", R"("duration": 30,)"}});
  Result r = Run({"construct", noFlags, "--style", "Plain", "--out", out_ + "/thirty.xtl"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_THAT(Field(r.out, "movie: "), StartsWith("30.00 s, "));
  EXPECT_EQ(MusicClips(out_ + "/thirty.xtl"), (std::vector<std::pair<double, double>>{{0.0, 30.0}}));
  EXPECT_EQ(Field(r.out, "music: "), "laid by the style");

  r = Run({"construct", noFlags, "--style", "Plain", "--out", out_ + "/twenty.xtl", "--duration", "20"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(Field(r.out, "movie: "), StartsWith("20.00 s, "));
  EXPECT_EQ(MusicClips(out_ + "/twenty.xtl"), (std::vector<std::pair<double, double>>{{0.0, 20.0}}));

  // Flags that ask for the wanted duration (0x2) and a duration of 0: the default the style
  // offers for the project, as `details` shows it.
  const std::string noDuration = dir_ + "/noduration.json";
  std::ofstream(noDuration) << ExampleText({{R"("duration": 45,)", R"("duration": 0,)"}});
  r = Run({"details", "--style", "Plain", "--project", noDuration});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  double offered = 0;
  ASSERT_EQ(std::sscanf(Field(r.out, "durations for " + noDuration + ": ").c_str(), "%*f s to %*f s, %lf s", &offered), 1)
      << r.out;
  EXPECT_GT(offered, 5.0);
  r = Run({"construct", noDuration, "--style", "Plain", "--out", out_ + "/default.xtl"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  double made = 0;
  ASSERT_EQ(std::sscanf(Field(r.out, "movie: ").c_str(), "%lf s", &made), 1) << r.out;
  EXPECT_NEAR(made, offered, 0.005);
}

// A movie shorter than asked says why: the music is shorter than the duration, or the pictures
// run out first (the style offers at most what its material fills).
TEST_F(ConstructToolTest, AMovieShorterThanAskedSaysWhy) {
  std::string pictures;
  for (int i = 1; i <= 12; ++i) {
    char item[160];
    std::snprintf(item, sizeof item, R"({"type": "picture", "file": "%s/pictures/p%02d.png"}, )", kExampleFolder.c_str(), i);
    pictures += item;
  }
  const std::string onePicture = pictures.substr(0, pictures.find("}, ") + 3);
  const auto project = [](const std::string& media, int musicSeconds) {
    return R"({"preferences": {"duration": 45}, "media": [)" + media +
           R"({"type": "music", "file": "m.wav", "duration": )" + std::to_string(musicSeconds) +
           R"(, "analysis": {"tempo": 120}}]})";
  };
  const struct {
    const char* what;
    std::string text;
    std::string said;
  } cases[] = {
      // 45 s asked of 10 s of music: the style offers at most the music's length.
      {"short music", project(pictures, 10), "10.00 s of the 45.00 s asked: the music is shorter (10.00 s)"},
      // One picture for 60 s of music: the style offers no more than its shortest movie, 5 s.
      {"few pictures", project(onePicture, 60),
       "5.00 s of the 45.00 s asked: the media ran out (the style estimates it can make 5.00 s of this project)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(dir_ + "/short.json") << c.text;
    Result r = Run({"construct", dir_ + "/short.json", "--style", "Plain", "--out", out_ + "/short.xtl"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Field(r.out, "shorter: "), c.said);
  }
}

// Pictures the styles cannot read are named, one line each, and the movie is still made.
TEST_F(ConstructToolTest, UnreadablePicturesAreNamedAndTheMovieIsMade) {
  fs::create_directory(dir_ + "/folder.png");
  std::ofstream(dir_ + "/text.png") << "not a picture\n";
  std::ofstream(dir_ + "/empty.png");
  std::string media;
  for (const char* name : {"missing.png", "folder.png", "text.png", "empty.png"})
    media += R"({"type": "picture", "file": ")" + std::string(name) + R"("}, )";
  std::ofstream(dir_ + "/broken.json") << R"({"preferences": {"duration": 10}, "media": [)" + media +
                                              R"({"type": "picture", "file": ")" + kExampleFolder +
                                              R"(/pictures/p01.png"}, {"type": "music", "file": "m.wav", "duration": 30, "analysis": {"tempo": 120}}]})";
  const std::string expected =
      "vxhost: warning: cannot read the picture '" + dir_ + "/missing.png': it does not exist; its cut stays black\n"
      "vxhost: warning: cannot read the picture '" + dir_ + "/folder.png': it is a folder; its cut stays black\n"
      "vxhost: warning: cannot read the picture '" + dir_ + "/text.png': it is no usable picture (";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"project", dir_ + "/broken.json"},
        std::vector<std::string>{"construct", dir_ + "/broken.json", "--style", "Plain", "--out", out_ + "/b.xtl"}}) {
    SCOPED_TRACE(args[0]);
    Result r = Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, StartsWith(expected));
    EXPECT_THAT(r.err, HasSubstr("\nvxhost: warning: cannot read the picture '" + dir_ + "/empty.png': it is empty; its cut stays black\n"));
    EXPECT_EQ(Lines(r.err), 4) << r.err;
  }
  EXPECT_TRUE(fs::exists(out_ + "/b.xtl"));
}

// A temporary folder that removes no name (append-only, where the system lets the attribute be
// set): the movie is the one made elsewhere, the placement's scratch file stays there emptied, and
// the user is told once, as a warning, how many such files the folder holds.
TEST_F(ConstructToolTest, AnAppendOnlyTemporaryFolderKeepsEmptyFilesAndSaysSo) {
  const std::string tmp = dir_ + "/append-only";
  fs::create_directory(tmp);
  const int folder = ::open(tmp.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  int flags = 0;
  const bool known = ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0;
  int appendOnly = flags | FS_APPEND_FL;
  if (!known || ::ioctl(folder, FS_IOC_SETFLAGS, &appendOnly) != 0) {
    ::close(folder);
    GTEST_SKIP() << "the folder cannot be made append-only here";
  }
  struct Restore {
    int folder;
    int flags;
    ~Restore() {
      ::ioctl(folder, FS_IOC_SETFLAGS, &flags);
      ::close(folder);
    }
  } restore{folder, flags};

  const Result elsewhere = Construct("plain.xtl");
  ASSERT_EQ(elsewhere.exitCode, 0) << elsewhere.err;
  const Result r = tooltest::RunTool(dir_, {"construct", kExample, "--style", "Plain", "--out", out_ + "/kept.xtl"},
                                     {"TMPDIR=" + tmp});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "vxhost: warning: the temporary folder '" + tmp +
                       "' does not let files be removed: 1 empty scratch file stays there; TMPDIR can name another "
                       "folder\n");
  EXPECT_EQ(Slurp(out_ + "/kept.xtl"), Slurp(out_ + "/plain.xtl"));
  std::vector<std::uintmax_t> sizes;
  for (const auto& f : fs::directory_iterator(tmp)) sizes.push_back(f.file_size());
  EXPECT_EQ(sizes, std::vector<std::uintmax_t>{0});
}

// A project no style can make a movie of fails, and the host names what the project lacks as the
// one reason, without the style's code after it.
TEST_F(ConstructToolTest, AFailedConstructionNamesWhatTheProjectLacks) {
  const std::string picture = R"({"type": "picture", "file": ")" + kExampleFolder + R"(/pictures/p01.png"})";
  std::string tinyClips;
  for (int i = 0; i < 20; ++i) tinyClips += R"({"type": "video", "file": "c.avi", "duration": 0.05}, )";
  const std::string music = R"({"type": "music", "file": "m.wav", "duration": 30, "analysis": {"tempo": 120}})";
  const struct {
    const char* what;
    std::string media;
    std::string cause;
  } cases[] = {
      {"no music", picture, "no music"},
      {"music without tempo or beats", picture + R"(, {"type": "music", "file": "m.wav", "duration": 30})",
       "the music '" + dir_ + "/m.wav' has no tempo or beats"},
      // The control character in the name is shown as \xHH.
      {"music named with a control, without tempo",
       picture + R"(, {"type": "music", "file": "m\u0007.wav", "duration": 30})",
       "the music '" + dir_ + "/m\\x07.wav' has no tempo or beats"},
      // Footage of 0.05 s per clip: every piece is too short to place, and there is no picture.
      {"no usable media", tinyClips + music, "no usable media (no picture, and no footage longer than 0.11 s)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(dir_ + "/lacking.json") << R"({"preferences": {"duration": 20}, "media": [)" + c.media + "]}";
    Result r = Run({"construct", dir_ + "/lacking.json", "--style", "Plain", "--out", out_ + "/m.xtl"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vxhost: the construction failed: " + c.cause + "\n");
    r = Run({"project", dir_ + "/lacking.json"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "vxhost: warning: no style can make a movie of it: " + c.cause + "\n");
  }
  EXPECT_TRUE(FilesIn(out_).empty());
}

TEST_F(ConstructToolTest, EveryFailureIsOneLineAndANonZeroExit) {
  const std::string bad = dir_ + "/bad.json";
  std::ofstream(bad) << "{ not json";
  const struct {
    const char* what;
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {"no project file", {"construct", dir_ + "/none.json", "--style", "Plain", "--out", out_ + "/m.xtl"},
       "vxhost: " + dir_ + "/none.json: at file: cannot be opened: it does not exist\n"},
      {"not a project", {"construct", bad, "--style", "Plain", "--out", out_ + "/m.xtl"}, "vxhost: " + bad + ": at "},
      {"no such style", {"construct", kExample, "--style", "Nosuch", "--out", out_ + "/m.xtl"},
       "vxhost: no registered style is named 'Nosuch' (vxhost list shows the registered styles)\n"},
      {"no folder for the movie", {"construct", kExample, "--style", "Plain", "--out", dir_ + "/none/m.xtl"},
       "vxhost: cannot write '" + dir_ + "/none/m.xtl': No such file or directory\n"},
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

// A name that is harmless when the tool looks at it before the work, but leads to a file the tool
// depends on by the time the movie is written (another process made it a link meanwhile), is
// refused then, and that file stays as it was: the refusals hold for what is really written.
TEST_F(ConstructToolTest, ANameThatLeadsToTheToolsOwnFileByTheTimeOfWritingIsRefused) {
  const std::string later = out_ + "/later.xtl";
  const struct {
    const char* what;
    std::string target, said;
  } cases[] = {
      {"the registry store", path_, "it is the registry store"},
      {"the store's lock file", path_ + ".lock", "it is the registry store's lock file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(later);
    const std::string before = Slurp(c.target);
    ASSERT_TRUE(fs::exists(c.target));
    setenv("VXTEST_LINK", (later + ">" + c.target).c_str(), 1);
    Result r = Construct("later.xtl");
    unsetenv("VXTEST_LINK");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vxhost: cannot write '" + later + "': " + c.said + "\n");
    EXPECT_EQ(Slurp(c.target), before);
    EXPECT_TRUE(fs::is_symlink(later));
    // No temporary file is left beside the link.
    EXPECT_EQ(FilesIn(out_), std::vector<std::string>{"later.xtl"});
  }
}

// Ctrl-C (SIGINT), a termination (SIGTERM) and a closed terminal (SIGHUP) all cancel the
// construction the same way: exit 130 and no file, never the signal's default end (128 + signal).
TEST_F(ConstructToolTest, AnInterruptAtEachProgressReportCancelsAndLeavesNoFile) {
  const struct {
    const char* signal;  // as the test style names it
    const char* point;
  } cases[] = {{"INT", "5"},   {"INT", "10"},  {"INT", "70"}, {"INT", "75"}, {"INT", "80"},
               {"TERM", "10"}, {"TERM", "75"}, {"HUP", "10"}, {"HUP", "75"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.signal) + " at " + c.point);
    setenv("VXTEST_INTERRUPT_AT", c.point, 1);
    setenv("VXTEST_SIGNAL", c.signal, 1);
    Result r = Construct("m.xtl");
    unsetenv("VXTEST_INTERRUPT_AT");
    unsetenv("VXTEST_SIGNAL");
    EXPECT_EQ(r.exitCode, 130);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vxhost: interrupted: the construction was cancelled\n");
    EXPECT_TRUE(FilesIn(out_).empty());
  }
}

// A signal the tool was started with ignored (nohup; a background job of a shell without job
// control) stays ignored: sent in the middle of the construction, it changes nothing.
TEST_F(ConstructToolTest, AnInterruptIgnoredAtTheStartStaysIgnored) {
  const struct {
    int number;
    const char* name;
  } signals[] = {{SIGINT, "INT"}, {SIGTERM, "TERM"}, {SIGHUP, "HUP"}};
  for (const auto& s : signals) {
    SCOPED_TRACE(s.name);
    // The tool inherits the ignored disposition from this process, as from a shell.
    struct sigaction ignore{}, old{};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(s.number, &ignore, &old), 0);
    setenv("VXTEST_INTERRUPT_AT", "10", 1);
    setenv("VXTEST_SIGNAL", s.name, 1);
    Result r = Construct("m.xtl");
    unsetenv("VXTEST_INTERRUPT_AT");
    unsetenv("VXTEST_SIGNAL");
    sigaction(s.number, &old, nullptr);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Field(r.out, "written: "), out_ + "/m.xtl");
    CheckExampleMovie(out_ + "/m.xtl", false);
    fs::remove(out_ + "/m.xtl");
  }
}

// An interrupt that arrives once the movie is written, as late as the process's exit, changes
// nothing: the movie is complete and the tool ends as it would have.
TEST_F(ConstructToolTest, AnInterruptAfterTheMovieIsWrittenChangesNothing) {
  setenv("VXTEST_INTERRUPT_AT", "exit", 1);
  Result r = Construct("m.xtl");
  unsetenv("VXTEST_INTERRUPT_AT");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Field(r.out, "written: "), out_ + "/m.xtl");
  CheckExampleMovie(out_ + "/m.xtl", false);
}

}  // namespace
