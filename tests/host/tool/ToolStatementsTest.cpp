// What vxhost states about a project and a movie, and what it refuses to do to the user's files:
// one table row per statement, run as a user runs the tool (the test style Plain and Bramel's
// text class registered).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/ToolRun.h"
#include "tests/common/ToolText.h"
#include "tests/platform/registry/TempStore.h"

using ::testing::HasSubstr;

namespace {

using tooltest::ExampleText;
using tooltest::Field;
using tooltest::kExampleFolder;
using tooltest::Result;
using tooltest::Slurp;

namespace fs = std::filesystem;

const std::string kPicture = kExampleFolder + "/pictures/p01.png";

// The first `pictures` of the example's twelve and music at 120 beats per minute of
// `musicSeconds`, asking for `duration`.
std::string Pictures(int pictures, int duration, int musicSeconds) {
  std::string media;
  for (int i = 1; i <= pictures; ++i) {
    char item[64];
    std::snprintf(item, sizeof item, "/pictures/p%02d.png\"}, ", i);
    media += R"({"type": "picture", "file": ")" + kExampleFolder + item;
  }
  return R"({"preferences": {"duration": )" + std::to_string(duration) + R"(}, "media": [)" + media +
         R"({"type": "music", "file": "m.wav", "duration": )" + std::to_string(musicSeconds) +
         R"(, "analysis": {"tempo": 120}}]})";
}

class ToolStatementsTest : public TempStore {
 protected:
  void SetUp() override {
    TempStore::SetUp();
    for (const char* module : {"Y39901_Plain", "Y31903_Bramel"})
      ASSERT_EQ(Run({"register", std::string(VX_BIN_DIR) + "/" + module + ".so"}).exitCode, 0) << module;
  }

  Result Run(std::vector<std::string> args, const std::vector<std::string>& environment = {}) {
    return tooltest::RunTool(dir_, std::move(args), environment);
  }

  // Writes `text` as the project file NAME in the test's folder and gives its path.
  std::string Project(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

// An output that is the project file or one of its media files is refused before any work, with
// exit 1, and the file stays as it was: the files themselves are compared, whatever the name.
TEST_F(ToolStatementsTest, AnOutputThatIsTheProjectsOwnFileIsRefused) {
  const std::string project = Project("project.json", ExampleText());
  const std::string picture = dir_ + "/picture.png";
  fs::copy_file(kPicture, picture);
  const std::string withPicture = Project(
      "own.json", ExampleText({{R"("file": ")" + kExampleFolder + "/pictures/p01.png", R"("file": ")" + picture}}));
  // A picture described by a file of the user's notes.
  const std::string notes = dir_ + "/notes.txt";
  std::ofstream(notes) << "the beach at noon";
  const std::string picture01 = R"("file": ")" + kExampleFolder + R"(/pictures/p01.png")";
  const std::string withNotes =
      Project("notes.json", ExampleText({{picture01, picture01 + R"(, "description": ")" + notes + "\""}}));
  fs::create_symlink(project, dir_ + "/link.json");
  fs::create_hard_link(project, dir_ + "/hard.json");
  fs::create_directory(dir_ + "/sub");
  const std::string projectSaid = "it is the project file '" + project + "'";
  // Music the project names, in a folder of its own beside it, that is not there yet: the movie
  // would take its name, and the next run would take the movie for the music.
  fs::create_directory(dir_ + "/music");
  const std::string missing = Project(
      "missing.json", R"({"preferences": {"duration": 5}, "media": [{"type": "picture", "file": ")" + kPicture +
                          R"("}, {"type": "music", "file": "music/new.wav", "duration": 30, )"
                          R"("analysis": {"tempo": 120}}]})");
  fs::create_symlink("music/new.wav", dir_ + "/to-new.wav");
  const std::string missingSaid = "it is the project's media file '" + dir_ + "/music/new.wav'";
  // A picture named with the escape of a terminal command, reached through a link of a plain name.
  fs::copy_file(kPicture, dir_ + "/p\x1B[2J.png");
  fs::create_symlink(dir_ + "/p\x1B[2J.png", dir_ + "/plain.png");
  const std::string withEscape =
      Project("escape.json", ExampleText({{kExampleFolder + "/pictures/p01.png", dir_ + "/p\\u001b[2J.png"}}));
  const struct {
    const char* what;
    std::string project, out, said;
  } cases[] = {
      {"the project file", project, project, projectSaid},
      {"a ./ spelling of it", project, dir_ + "/./project.json", projectSaid},
      {"a spelling through another folder", project, dir_ + "/sub/../project.json", projectSaid},
      {"a symbolic link to it", project, dir_ + "/link.json", projectSaid},
      {"a second hard link to it", project, dir_ + "/hard.json", projectSaid},
      {"a picture of the project", withPicture, picture, "it is the project's media file '" + picture + "'"},
      {"a description file of the project", withNotes, notes, "it is the project's description file '" + notes + "'"},
      {"a media file of the project not there yet", missing, dir_ + "/music/new.wav", missingSaid},
      {"another spelling of it", missing, dir_ + "/sub/../music/./new.wav", missingSaid},
      {"a link to nothing that leads to it", missing, dir_ + "/to-new.wav", missingSaid},
      {"a link to a picture named with an escape", withEscape, dir_ + "/plain.png",
       "it is the project's media file '" + dir_ + "/p\\x1B[2J.png'"},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"construct", c.project, "--style", "Plain"},
          std::vector<std::string>{"card", c.project, "--style", "Bramel", "--title"}}) {
      SCOPED_TRACE(std::string(c.what) + ", " + command[0]);
      const bool existed = fs::exists(c.out);
      const std::string before = Slurp(c.out);
      ASSERT_TRUE(!existed || !before.empty());
      std::vector<std::string> args = command;
      args.insert(args.end(), {"--out", c.out});
      const Result r = Run(args);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "vxhost: cannot write '" + c.out + "': " + c.said + "\n");
      EXPECT_EQ(fs::exists(c.out), existed);
      EXPECT_EQ(Slurp(c.out), before);
      EXPECT_TRUE(fs::is_symlink(dir_ + "/link.json"));
    }
  }
  // An empty name is no file: a wrong command line.
  for (const char* command : {"construct", "card"}) {
    std::vector<std::string> args = {command, project, "--style", "Plain", "--out", ""};
    if (std::string(command) == "card") args.push_back("--title");
    const Result r = Run(args);
    EXPECT_EQ(r.exitCode, 2) << command;
    EXPECT_EQ(r.err, "vxhost: --out: an empty name is no file (vxhost --help)\n") << command;
  }
}

// An output that is a file the tool itself depends on is refused before any work, with exit 1, and
// the file stays as it was: the registry store and its lock file, the module serving the class
// driven (the style for `construct`, the text class for `card`), every other registered module,
// and any file inside one of those modules' data folders, whatever the name or link that reaches
// it.
TEST_F(ToolStatementsTest, AnOutputThatIsAFileTheToolDependsOnIsRefused) {
  // Plain (the style) and Bramel (the text class) registered from the test's folder, each with a
  // data folder of the test's making: a hard link of the built module where the file system
  // allows one, else a copy.
  const std::string modules = dir_ + "/modules";
  fs::create_directory(modules);
  for (const char* name : {"Y39901_Plain", "Y31903_Bramel"}) {
    const std::string built = std::string(VX_BIN_DIR) + "/" + name + ".so", here = modules + "/" + name + ".so";
    std::error_code ec;
    fs::create_hard_link(built, here, ec);
    if (ec) fs::copy_file(built, here);
    fs::create_directories(modules + "/" + name + "/deep/er");
    std::ofstream(modules + "/" + name + "/deep/er/anims.xml") << "<anims/>";
    ASSERT_EQ(Run({"register", here}).exitCode, 0) << name;
  }
  const std::string project = Project("small.json", Pictures(1, 5, 30));
  fs::create_symlink(path_, dir_ + "/store-link.txt");
  const struct {
    const char* command;
    const char* module;
    const char* other;  // the other registered module
  } commands[] = {{"construct", "Y39901_Plain", "Y31903_Bramel"}, {"card", "Y31903_Bramel", "Y39901_Plain"}};
  for (const auto& command : commands) {
    const std::string module = modules + "/" + command.module;
    const std::string other = modules + "/" + command.other;
    const std::string dataSaid = "it is a file of the style's data folder '" + module + "'";
    fs::remove(dir_ + "/alias");
    fs::remove(dir_ + "/anims-link.xml");
    fs::create_directory_symlink(module + "/deep", dir_ + "/alias");
    fs::create_symlink(module + "/deep/er/anims.xml", dir_ + "/anims-link.xml");
    const struct {
      const char* what;
      std::string out, said;
    } cases[] = {
        {"the registry store", path_, "it is the registry store"},
        {"a link to the registry store", dir_ + "/store-link.txt", "it is the registry store"},
        {"the module", module + ".so", "it is the style's module"},
        {"a spelling of the module through its data folder", module + "/deep/../../" + command.module + ".so",
         "it is the style's module"},
        {"a file deep in the data folder", module + "/deep/er/anims.xml", dataSaid},
        {"that file through a link to a folder inside", dir_ + "/alias/er/anims.xml", dataSaid},
        {"a link to that file", dir_ + "/anims-link.xml", dataSaid},
        {"a new file in the data folder", module + "/deep/new.xtl", dataSaid},
        {"the store's lock file", path_ + ".lock", "it is the registry store's lock file"},
        {"another registered module", other + ".so", "it is the registered module '" + other + ".so'"},
        {"a file in another registered module's data folder", other + "/deep/er/anims.xml",
         "it is a file of the data folder '" + other + "' of the registered module '" + other + ".so'"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", " + command.command);
      // Compared by a digest: a module is megabytes, too long to print when it differs.
      const size_t before = std::hash<std::string>{}(Slurp(c.out));
      const std::string store = Slurp(path_);
      const bool existed = fs::exists(c.out);
      const bool link = fs::is_symlink(c.out);
      std::vector<std::string> args = {command.command, project, "--style", command.module, "--out", c.out};
      if (std::string(command.command) == "card") args.push_back("--title");
      const Result r = Run(args);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "vxhost: cannot write '" + c.out + "': " + c.said + "\n");
      EXPECT_EQ(std::hash<std::string>{}(Slurp(c.out)), before);
      EXPECT_EQ(fs::exists(c.out), existed);
      EXPECT_EQ(fs::is_symlink(c.out), link);
      // A store written over would fail the rows after it for that alone.
      if (Slurp(path_) != store) std::ofstream(path_, std::ios::binary) << store;
    }
  }
}

// Each statement the tool makes, as one row: the command, the line it must print (on the output
// stream for `out`, else the error stream) and its exit code.
TEST_F(ToolStatementsTest, EachStatementIsOneRow) {
  const std::string example = Project("example.json", ExampleText());
  // The example's own output format (320x240) asked larger.
  const std::string big = Project(
      "big.json", ExampleText({{R"("width": 320)", R"("width": 1920)"}, {R"("height": 240)", R"("height": 1080)"}}));
  const std::string wide = Project(
      "wide.json", ExampleText({{R"("width": 320)", R"("width": 1280)"}, {R"("height": 240)", R"("height": 720)"}}));
  const std::string musicZero =
      Project("music0.json", ExampleText({{R"("media")", R"("music": {"duration": 0}, "media")"}}));
  const std::string musicTen =
      Project("music10.json", ExampleText({{R"("media")", R"("music": {"duration": 10}, "media")"}}));
  const std::string silent =
      Project("silent.json",
              ExampleText({{R"("media")", R"("music": {"duration": 10}, "media")"}, {R"("0x0403")", R"("0x0402")"}}));
  // 90 s asked of one picture and 70 s of music: the style offers 5 s (its shortest), below the
  // music's length, so the media ran out, not the music.
  const std::string mediaOut = Project("media.json", Pictures(1, 90, 70));
  // 45 s asked of twelve pictures and 10 s of music: the style offers at most the music's 10 s.
  const std::string musicOut = Project("music.json", Pictures(12, 45, 10));
  const std::string noStyle = Project("nostyle.json", Pictures(1, 2, 30));
  // 600 s asked of twelve pictures and 4 s of music: every style makes at least 5 s, so it offers
  // 5 s, more than the music; pictures are left over.
  const std::string musicBelowShortest = Project("below.json", Pictures(12, 600, 4));
  // A clip of 0.05 s, too short for any style: its length is not shown rounded up to 0.1 s, which
  // would read as a clip of 0.1 s next to the warning of no footage longer than 0.11 s.
  const std::string shortClip = Project(
      "short.json", R"({"media": [{"type": "video", "file": "c.avi", "duration": 0.05}, )"
                    R"({"type": "music", "file": "m.wav", "duration": 10, "analysis": {"tempo": 120}}]})");
  // One music track of 60 s of which [10, 40] is used: 30 s; one picture, one clip.
  const std::string single = Project(
      "single.json", R"({"media": [{"type": "video", "file": "c.avi", "duration": 20, "range": [0, 12.5]}, )"
                     R"({"type": "picture", "file": ")" + kPicture + R"("}, )"
                     R"({"type": "music", "file": "m.wav", "duration": 60, "range": [10, 40], "analysis": {"tempo": 120}}]})");
  const std::string notAFolder = Project("notafolder", "");
  // The example without the music, and with no clip marked as having its own sound.
  const std::string noClipSound = Project(
      "noclipsound.json", ExampleText({{R"("0x0403")", R"("0x0402")"},
                                       {R"("sync": true)", R"("sync": false)"},
                                       {R"("sync": true)", R"("sync": false)"}}));
  // The example's duration stated without flag 0x2: the style makes its default length, the
  // length of the example's music (59.68 s), whatever duration is stated.
  const std::string unusedBelow = Project("unused45.json", ExampleText({{R"("0x0403")", R"("0x0401")"}}));
  const std::string unusedAbove = Project(
      "unused600.json", ExampleText({{R"("0x0403")", R"("0x0401")"}, {R"("duration": 45,)", R"("duration": 600,)"}}));
  const std::string shortKey = Project("short.key", std::string(1000, 'k'));
  ::mkfifo((dir_ + "/fifo.json").c_str(), 0600);
  // The example's placement file holds (slack + 1) x sections ticks of 4 bytes: far less than
  // 10^6 bytes for a movie of 45 s, so its room is named in kilobytes. The number is the engine's
  // to get right (its own tests size the file by hand); here it stands as "N".
  const std::string scratch =
      "vxhost: the construction failed: no room for the placement's scratch file of N KB in "
      "the temporary folder '";
  const auto sizeAsN = [](const std::string& text) {
    return std::regex_replace(text, std::regex("scratch file of [0-9]+ KB in"), "scratch file of N KB in");
  };
  const struct {
    const char* point;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    int exitCode;
    bool out;  // the line is on the output stream; else it is the whole error stream
    std::string label, said;
  } rows[] = {
      // Output size: the timeline's group stores at most 1000 per side, each side on its own.
      {"size in project", {"project", big}, {}, 0, true, "output: ",
       "1920x1080 asked, laid out at 1000x1000: the timeline holds at most 1000 per side; 25.00 fps, 44100 Hz, 2 "
       "channels, 16 bit"},
      {"size in construct", {"construct", wide, "--style", "Plain", "--out", dir_ + "/w.xtl"}, {}, 0, true, "output: ",
       "1280x720 asked, laid out at 1000x720: the timeline holds at most 1000 per side"},
      {"size in card", {"card", big, "--style", "Bramel", "--title", "--out", dir_ + "/t.xtl"}, {}, 0, true, "output: ",
       "1920x1080 asked, laid out at 1000x1000: the timeline holds at most 1000 per side"},
      {"size kept", {"construct", example, "--style", "Plain", "--out", dir_ + "/e.xtl"}, {}, 0, true, "output: ",
       "(no line output: )"},
      // The music's duration.
      {"music duration 0", {"project", musicZero}, {}, 1, false, "",
       "vxhost: " + musicZero + ": at /music/duration: the music duration must be above 0 (leave it out to lay every "
                                "track once)\n"},
      {"music duration stated", {"project", musicTen}, {}, 0, true, "music: ",
       "laid by the style (flag 0x1); its duration 10.00 s changes nothing: the style lays the music over the movie's "
       "length, repeating it only when flag 0x100 lets the movie outlast it"},
      // The example's beach and party clips have their own sound ("sync"), which a style lays
      // with the clip; the twelve pictures have none.
      {"music duration stated, no music laid", {"project", silent}, {}, 0, true, "music: ",
       "not laid, the movie has only the clips' own sound (flag 0x1 is clear); its duration 10.00 s changes nothing"},
      // Lengths.
      {"media ran out below the music", {"construct", mediaOut, "--style", "Plain", "--out", dir_ + "/m.xtl"}, {}, 0,
       true, "shorter: ",
       "5.00 s of the 90.00 s asked: the media ran out (the style estimates it can make 5.00 s of this project)"},
      {"music shorter", {"construct", musicOut, "--style", "Plain", "--out", dir_ + "/m.xtl"}, {}, 0, true,
       "shorter: ", "10.00 s of the 45.00 s asked: the music is shorter (10.00 s)"},
      {"music below the style's shortest", {"construct", musicBelowShortest, "--style", "Plain", "--out", dir_ + "/m.xtl"},
       {}, 0, true, "shorter: ",
       "5.00 s of the 600.00 s asked: the music is shorter (4.00 s), and the style makes at least 5.00 s"},
      {"project knows no style", {"project", noStyle}, {}, 0, true, "length: ",
       "2.00 s asked (flag 0x2); a style keeps it within the durations it offers the project (vxhost details --style S "
       "--project FILE)"},
      // Every style makes at least 5 s.
      {"longer than asked", {"construct", example, "--style", "Plain", "--duration", "0.5", "--out", dir_ + "/m.xtl"},
       {}, 0, true, "longer: ", "5.00 s for the 0.50 s asked: the style makes at least 5.00 s"},
      {"as long as asked", {"construct", example, "--style", "Plain", "--out", dir_ + "/m.xtl"}, {}, 0, true,
       "longer: ", "(no line longer: )"},
      // The scratch folder, named without the style's code, with the room the file needs; TMPDIR
      // names the folder here, so it is not suggested.
      {"scratch folder missing", {"construct", example, "--style", "Plain", "--out", dir_ + "/m.xtl"},
       {"TMPDIR=" + dir_ + "/none"}, 1, false, "",
       scratch + dir_ + "/none': it does not exist\n"},
      {"scratch folder a file", {"construct", example, "--style", "Plain", "--out", dir_ + "/m.xtl"},
       {"TMPDIR=" + notAFolder}, 1, false, "", scratch + notAFolder + "': it is not a folder\n"},
      // Failures inside the style, named with the style's own reason.
      {"memory refused while pictures are read", {"construct", example, "--style", "Plain", "--out", dir_ + "/m.xtl"},
       {"VXTEST_FAULT=picture-memory"}, 1, false, "",
       "vxhost: the construction failed: out of memory while the pictures were read\n"},
      // Memory that runs out before the construction is no want of disk room.
      {"memory refused, no word from the style", {"construct", example, "--style", "Plain", "--out", dir_ + "/m.xtl"},
       {"VXTEST_FAULT=prepare-memory-bare"}, 1, false, "", "vxhost: the construction failed: out of memory\n"},
      {"memory refused, the style's general words", {"construct", example, "--style", "Plain", "--out", dir_ + "/m.xtl"},
       {"VXTEST_FAULT=prepare-memory"}, 1, false, "",
       "vxhost: the construction failed: out of memory while the movie was constructed\n"},
      {"memory refused, in the style's words", {"construct", example, "--style", "Plain", "--out", dir_ + "/m.xtl"},
       {"VXTEST_FAULT=prepare-memory-said"}, 1, false, "",
       "vxhost: the construction failed: out of memory while the host's media were taken over\n"},
      {"scratch file damaged", {"construct", example, "--style", "Plain", "--out", dir_ + "/m.xtl"},
       {"VXTEST_FAULT=scratch-damaged", "TMPDIR=" + dir_}, 1, false, "",
       "vxhost: the construction failed: the placement's scratch file in the temporary folder '" + dir_ +
           "' was damaged while in use\n"},
      // A key file that is not taken: the style says so, and the movie is made with the built-in key.
      {"key file of the wrong size", {"construct", example, "--style", "Plain", "--out", dir_ + "/m.xtl"},
       {"VX_DATA_KEY_FILE=" + shortKey}, 0, false, "",
       "vxhost: warning: the key file '" + shortKey +
           "' that VX_DATA_KEY_FILE names holds 1000 bytes, not 1024: scrambled data files are read with the built-in "
           "key\n"},
      // Messages.
      {"singular counts in project", {"project", single}, {}, 0, true, single + ": ",
       "1 video clip (12.50 s), 1 picture, 1 music track (30.00 s), 0 audio"},
      {"singular counts in construct", {"construct", noStyle, "--style", "Plain", "--out", dir_ + "/m.xtl"}, {}, 0, true,
       "movie: ", "5.00 s, 1 cut (0 footage, 1 picture), 0 transitions, 1 effect in the timeline"},
      {"a clip's length to two places", {"project", shortClip}, {}, 0, true, shortClip + ": ",
       "1 video clip (0.05 s), 0 pictures, 1 music track (10.00 s), 0 audio"},
      {"a picture given as the project", {"project", kPicture}, {}, 1, false, "",
       "vxhost: " + kPicture + ": at file: is not a project file (a project file is JSON text)\n"},
      {"project missing", {"project", dir_ + "/none.json"}, {}, 1, false, "",
       "vxhost: " + dir_ + "/none.json: at file: cannot be opened: it does not exist\n"},
      {"project not a regular file", {"construct", dir_ + "/fifo.json", "--style", "Plain"}, {}, 1, false, "",
       "vxhost: " + dir_ + "/fifo.json: at file: cannot be opened: it is not a regular file\n"},
      // Without the music a movie's only sound is its clips' own.
      {"no music laid, no clip of its own sound", {"project", noClipSound}, {}, 0, true, "music: ",
       "not laid, the movie is silent (flag 0x1 is clear)"},
      // A duration that is not used is named under "shorter:" only above a movie that is shorter.
      {"a duration not used, below the movie", {"construct", unusedBelow, "--style", "Plain", "--out", dir_ + "/u.xtl"},
       {}, 0, true, "length: ",
       "the project's duration 45.00 s is not used: its flags lack 0x2, so the style makes its default length"},
      {"a duration not used, below the movie, is no shortfall",
       {"construct", unusedBelow, "--style", "Plain", "--out", dir_ + "/u.xtl"}, {}, 0, true, "shorter: ",
       "(no line shorter: )"},
      {"a duration not used, above the movie", {"construct", unusedAbove, "--style", "Plain", "--out", dir_ + "/u.xtl"},
       {}, 0, true, "shorter: ",
       "the project's duration 600.00 s is not used: its flags lack 0x2, so the style makes its default length"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.point);
    const Result r = Run(row.args, row.environment);
    EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
    if (row.out) EXPECT_EQ(Field(r.out, row.label), row.said) << r.out;
    else EXPECT_EQ(sizeAsN(r.err), row.said);
  }
}

// A picture whose header is whole but whose data is cut short passes the check before the
// construction; the style cannot decode it when it chooses among the pictures and says so, and
// the movie is made.
TEST_F(ToolStatementsTest, APictureTheStyleCannotDecodeIsNamed) {
  // Twelve pictures for at most 10 s of music: the style chooses among them.
  std::string text = Pictures(12, 45, 10);
  const std::string cut = dir_ + "/p05.png";
  const std::string whole = Slurp(kExampleFolder + "/pictures/p05.png");
  ASSERT_GT(whole.size(), 100u);
  // The last 20 bytes are the end chunk (12), the last data chunk's check value (4) and 4 bytes
  // of its data.
  std::ofstream(cut, std::ios::binary) << whole.substr(0, whole.size() - 20);
  const std::string from = kExampleFolder + "/pictures/p05.png";
  text.replace(text.find(from), from.size(), cut);
  const std::string project = Project("cut.json", text);
  const Result r = Run({"construct", project, "--style", "Plain", "--out", dir_ + "/m.xtl"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "vxhost: warning: the picture '" + cut +
                       "' could not be decoded (corrupt picture data): it was taken for a black picture when the "
                       "pictures to show were chosen\n");
  EXPECT_THAT(r.out, HasSubstr("written: " + dir_ + "/m.xtl"));
}

// Each picture the tool or the style cannot read is named once, with the reason found first: a
// picture whose header cannot be read by the check before the construction (which names it),
// one whose header is whole but whose data is cut short by the style, which could not decode it.
TEST_F(ToolStatementsTest, EachUnreadablePictureIsNamedOnce) {
  // A GIF of 8 x 8 pixels with a colour table of 4 entries, cut inside the first block of its
  // image data: the block announces 10 bytes, and 5 follow.
  const std::string cutGif = std::string("GIF89a\x08\x00\x08\x00\x81\x00\x00", 13) +
                             std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\xff", 12) +
                             std::string("\x2c\x00\x00\x00\x00\x08\x00\x08\x00\x00", 10) +
                             std::string("\x02\x0a\x84\x8f\xa9\xcb\xed", 7);
  const struct {
    const char* what;
    const char* name;
    std::string bytes;
    std::string line;  // after "vxhost: warning: " and the path
  } rows[] = {
      {"an empty file", "p05.png", "", "': it is empty; its cut stays black"},
      {"a text", "p05.png", "not a picture\n",
       "': it is no usable picture (not a JPEG, PNG, BMP or GIF picture); its cut stays black"},
      {"a GIF cut inside its data", "p05.gif", cutGif,
       "' could not be decoded (truncated picture data): it was taken for a black picture when the pictures to show "
       "were chosen"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string picture = dir_ + "/" + r.name;
    std::ofstream(picture, std::ios::binary) << r.bytes;
    // Twelve pictures for at most 10 s of music: the style chooses among them.
    std::string text = Pictures(12, 45, 10);
    const std::string from = kExampleFolder + "/pictures/p05.png";
    text.replace(text.find(from), from.size(), picture);
    const Result ran =
        Run({"construct", Project("unreadable.json", text), "--style", "Plain", "--out", dir_ + "/m.xtl"});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    const bool checked = std::string(r.line).starts_with("': it is");
    EXPECT_EQ(ran.err, std::string("vxhost: warning: ") + (checked ? "cannot read the picture '" : "the picture '") +
                           picture + r.line + "\n");
    EXPECT_THAT(ran.out, HasSubstr("written: " + dir_ + "/m.xtl"));
  }
}

// A name with a control character, the escape of a terminal command, a newline or a byte that is
// no UTF-8 is quoted with each of them as \xHH, in one line: by the check of the pictures, by the
// style's remarks and by the card's. Each row's name is the folder of the project, its pictures
// and the key file that VX_DATA_KEY_FILE names: a missing picture (the check names it), one whose
// data is cut short (the style names it; see APictureTheStyleCannotDecodeIsNamed) and a key file
// of 100 bytes (the style and the text class name it).
TEST_F(ToolStatementsTest, NamesAreQuotedWithTheirControlsAndBytesThatAreNoUtf8Escaped) {
  const std::string whole = Slurp(kExampleFolder + "/pictures/p05.png");
  ASSERT_GT(whole.size(), 100u);
  const struct {
    const char* what;
    std::string name;
    std::string shown;
  } rows[] = {
      {"a control character", "a\x01z", "a\\x01z"},
      {"a terminal command", "\x1B[31mRED", "\\x1B[31mRED"},
      {"a newline", "two\nlines", "two\\x0Alines"},
      {"a byte that is no UTF-8", "caf\xFF", "caf\\xFF"},
      // A backslash is shown as it is, and UTF-8 text too.
      {"all of them, among text that stays", "a\x01z\x1B[31mRED\n\\x41 \xC3\xA9\xFF",
       "a\\x01z\\x1B[31mRED\\x0A\\x41 \xC3\xA9\\xFF"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string folder = dir_ + "/" + row.name;
    const std::string shown = dir_ + "/" + row.shown;
    ASSERT_TRUE(fs::create_directory(folder));
    // Twelve pictures for at most 10 s of music, the style choosing among them: the fifth cut
    // short (its last 20 bytes, see APictureTheStyleCannotDecodeIsNamed), and one more missing.
    std::string text = Pictures(12, 45, 10);
    const std::string from = kExampleFolder + "/pictures/p05.png";
    text.replace(text.find(from), from.size(), "cut.png");
    text.replace(text.find(R"({"type": "music")"), 0, R"({"type": "picture", "file": "missing.png"}, )");
    std::ofstream(folder + "/p.json", std::ios::binary) << text;
    std::ofstream(folder + "/cut.png", std::ios::binary) << whole.substr(0, whole.size() - 20);
    std::ofstream(folder + "/short.key", std::ios::binary) << std::string(100, 'k');
    const std::vector<std::string> key = {"VX_DATA_KEY_FILE=" + folder + "/short.key"};
    const std::string checkSays = "vxhost: warning: cannot read the picture '" + shown +
                                  "/missing.png': it does not exist; its cut stays black\n";
    const std::string keySays = "vxhost: warning: the key file '" + shown +
                                "/short.key' that VX_DATA_KEY_FILE names holds 100 bytes, not 1024: scrambled data "
                                "files are read with the built-in key\n";

    Result r = Run({"project", folder + "/p.json"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, checkSays);

    // The style names the missing picture too; the check named it already, so it is not named again.
    r = Run({"construct", folder + "/p.json", "--style", "Plain", "--out", dir_ + "/m.xtl"}, key);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, checkSays + keySays + "vxhost: warning: the picture '" + shown +
                         "/cut.png' could not be decoded (corrupt picture data): it was taken for a black picture "
                         "when the pictures to show were chosen\n");

    r = Run({"card", folder + "/p.json", "--style", "Bramel", "--title", "--out", dir_ + "/t.xtl"}, key);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, keySays);
  }
}

// A file that may not be read is named so (not for root, who may read it).
TEST_F(ToolStatementsTest, AProjectThatMayNotBeReadSaysSo) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may read every file";
  const std::string project = Project("locked.json", ExampleText());
  ::chmod(project.c_str(), 0200);
  const Result r = Run({"project", project});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "vxhost: " + project + ": at file: cannot be opened: it may not be read (permission denied)\n");
}

// A music duration above 0 makes the same movie as none: the style lays the music over the
// movie's length whatever the project states.
TEST_F(ToolStatementsTest, AStatedMusicDurationMakesTheSameMovie) {
  const std::string none = Project("none.json", ExampleText());
  ASSERT_EQ(Run({"construct", none, "--style", "Plain", "--out", dir_ + "/none.xtl"}).exitCode, 0);
  for (const char* seconds : {"10", "1000"}) {
    const std::string stated =
        Project("stated.json",
                ExampleText({{R"("media")", std::string(R"("music": {"duration": )") + seconds + R"(}, "media")"}}));
    const Result r = Run({"construct", stated, "--style", "Plain", "--out", dir_ + "/stated.xtl"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Slurp(dir_ + "/stated.xtl"), Slurp(dir_ + "/none.xtl")) << seconds;
  }
}

// On a terminal the progress bar is drawn; a construction stopped by an interrupt ends with the
// event (0, 0), which does not draw the bar again at 0%.
TEST_F(ToolStatementsTest, TheBarIsNotDrawnAtZeroAfterAnInterrupt) {
  const std::string example = Project("example.json", ExampleText());
  const Result r = tooltest::RunToolOnTerminal(dir_, {"construct", example, "--style", "Plain", "--out", dir_ + "/m.xtl"},
                                               {"VXTEST_INTERRUPT_AT=10"});
  EXPECT_EQ(r.exitCode, 130);
  EXPECT_THAT(r.err, HasSubstr("vxhost: interrupted: the construction was cancelled"));
  EXPECT_THAT(r.err, ::testing::Not(HasSubstr("  0%")));
}

// In a terminal 40 columns wide (one that reports no size of its own, so $COLUMNS is taken) the bar
// is redrawn within 39 columns: no update wraps onto a new line.
TEST_F(ToolStatementsTest, TheBarFitsANarrowTerminal) {
  const std::string example = Project("example.json", ExampleText());
  ::unsetenv("COLUMNS");  // the row's own value is the one the tool sees
  const Result r = tooltest::RunToolOnTerminal(
      dir_, {"construct", example, "--style", "Plain", "--out", dir_ + "/m.xtl"}, {"COLUMNS=40"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int bars = 0;
  std::string piece;
  std::istringstream err(r.err);
  while (std::getline(err, piece, '\r')) {
    if (!piece.empty() && piece.front() == '\n') piece.erase(0, 1);
    if (piece.find('%') == std::string::npos) continue;
    ++bars;
    EXPECT_LE(piece.size(), 39u) << piece;
  }
  EXPECT_GE(bars, 2) << r.err;
}

}  // namespace
