// The vxhost tool as a user runs it: its output lines and exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/ToolRun.h"
#include "tests/platform/registry/TempStore.h"

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

using tooltest::Result;
using tooltest::Slurp;

class HostToolTest : public TempStore {
 protected:
  Result Run(std::vector<std::string> args) { return tooltest::RunTool(dir_, std::move(args)); }
};

TEST_F(HostToolTest, RegisterListUnregister) {
  const std::string module = std::string(VX_BIN_DIR) + "/vxtestmod_Bramel.so";
  Result r = Run({"list"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "nothing is registered in " + path_ + "\n");

  r = Run({"register", module});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "registered '" + module +
                       "': the style Y31903_Bramel.Bramel.1 and the text class Y31903_Bramel.BramelText.1\n");
  // The test module ships no data folder beside it.
  EXPECT_EQ(r.err, "vxhost: warning: the module's data folder '" + module.substr(0, module.size() - 3) +
                       "' is missing: its styles cannot construct a movie\n");

  r = Run({"list"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "styles  Y31903_Bramel.Bramel.1  {C5B67AE3-9C1C-2543-A4FB-52C0B3EEF0E9}  " + module +
                       "\ntexts  Y31903_Bramel.BramelText.1  {61CB7114-3BE6-6D4D-975B-75DF67E2B21D}  " + module + "\n");

  r = Run({"unregister", module});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "unregistered '" + module +
                       "': removed the style Y31903_Bramel.Bramel.1 and the text class Y31903_Bramel.BramelText.1\n");
  r = Run({"list"});
  EXPECT_EQ(r.out, "nothing is registered in " + path_ + "\n");
}

// While another process registers and unregisters a module over and over, every listing shows
// the other module whole and the churning one whole or not at all: never a class of one state of
// the store with its names read from another ("-" for its ProgID and module).
TEST_F(HostToolTest, AListingSeesOneStateWhileAnotherProcessRegisters) {
  const std::string stable = std::string(VX_BIN_DIR) + "/vxtestmod_Bramel.so";
  const std::string churning = std::string(VX_BIN_DIR) + "/vxtestmod_Kovrid.so";
  ASSERT_EQ(Run({"register", stable}).exitCode, 0);
  const std::string churnFolder = dir_ + "/churn";  // the churning runs' own output files
  std::filesystem::create_directories(churnFolder);
  std::atomic<int> changes{0};
  // Stopped and joined however the test ends.
  std::jthread churn([&](std::stop_token stop) {
    for (bool on = true; !stop.stop_requested(); on = !on) {
      tooltest::RunTool(churnFolder, {on ? "register" : "unregister", churning});
      changes.fetch_add(1);
    }
  });
  for (int listing = 0; listing < 100 || changes.load() < 20; ++listing) {
    const Result r = Run({"list"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream lines(r.out);
    int stableLines = 0, churningLines = 0;
    for (std::string line; std::getline(lines, line);) {
      ASSERT_THAT(line, Not(HasSubstr("  -"))) << "listing " << listing;
      if (line.find("Y31903_Bramel.") != std::string::npos) ++stableLines;
      if (line.find("Y31902_Kovrid.") != std::string::npos) ++churningLines;
    }
    EXPECT_EQ(stableLines, 2) << "listing " << listing << ":\n" << r.out;
    EXPECT_TRUE(churningLines == 0 || churningLines == 2) << "listing " << listing << ":\n" << r.out;
  }
}

TEST_F(HostToolTest, ProjectSummarisesTheBundledExample) {
  Result r = Run({"project", std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("3 video clips (70.00 s), 12 pictures, 1 music track (60.00 s)"));
  EXPECT_THAT(r.out, HasSubstr("seed 7, flags 0x403"));
}

// The largest numbers a summary prints are frame rates: 2^127 frames a second, a float exactly,
// printed with two decimals is its 39 digits and ".00": nothing is cut and the line keeps its
// newline.
TEST_F(HostToolTest, ALongNumberInTheSummaryIsPrintedWhole) {
  const std::string project = dir_ + "/long.json";
  std::ofstream(project) << R"({"output": {"video": {"frameRate": 170141183460469231731687303715884105728}}, "media": []})";
  Result r = Run({"project", project});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\noutput: 320x240 at 170141183460469231731687303715884105728.00 fps, 44100 Hz, 2 "
                               "channels, 16 bit\n"));
}

// What the host hands the style, as `project` tells it: the flags a file states, or the host's
// own choice for a file that states none (the music laid; the duration kept when above 0).
TEST_F(HostToolTest, ProjectSaysWhetherTheMusicIsLaidAndTheLength) {
  const struct {
    const char* preferences;
    std::string flags, music, length;
  } cases[] = {
      {R"({"duration": 30})", "flags 0x3 (the host's choice: the file gives no flags)", "laid by the style (flag 0x1)",
       "30.00 s asked (flag 0x2); a style keeps it within the durations it offers the project (vxhost details --style S "
       "--project FILE)"},
      {R"({})", "flags 0x1 (the host's choice: the file gives no flags)", "laid by the style (flag 0x1)",
       "the style's default"},
      {R"({"duration": 30, "flags": 0})", "flags 0x0", "not laid, the movie is silent (flag 0x1 is clear)",
       "the style's default; the duration is not used (flag 0x2 is clear)"},
      {R"({"duration": 0, "flags": "0x403"})", "flags 0x403", "laid by the style (flag 0x1)",
       "the style's default (no duration asked)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preferences);
    const std::string project = dir_ + "/p.json";
    std::ofstream(project) << R"({"preferences": )" << c.preferences << R"(, "media": []})";
    Result r = Run({"project", project});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(", " + c.flags + "\nmusic: " + c.music + "\nlength: " + c.length + "\n"));
  }
}

// A word that is no subcommand, or a flag the tool does not know, is named.
TEST_F(HostToolTest, AnUnknownSubcommandOrFlagIsNamed) {
  for (const std::string word : {"bogus", "-x"}) {
    Result r = Run({word});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vxhost: the following argument was not expected: " + word + " (vxhost --help)\n");
  }
  Result none = Run({});
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_EQ(none.err, "vxhost: a subcommand is required (vxhost --help lists them)\n");
}

// A wrong command line is one line beginning "vxhost: " and exit code 2, whatever the mistake;
// --version and --help are answers on the output stream.
TEST_F(HostToolTest, UsageErrorsAreOneLineAndExitCodeTwo) {
  const std::string project = std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json";
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"construct", project, "--style", "Plain", "--seed", "-1"},
       "vxhost: --seed: '-1' is not a whole number from 0 to 4294967295 (vxhost --help)\n"},
      {{"construct", project, "--style", "Plain", "--seed", "4294967296"},
       "vxhost: --seed: '4294967296' is not a whole number from 0 to 4294967295 (vxhost --help)\n"},
      {{"construct", project, "--style", "Plain", "--duration", "-5"},
       "vxhost: --duration: '-5' is not a number from 0 to 1000000 (vxhost --help)\n"},
      {{"construct", project}, "vxhost: --style is required (vxhost --help)\n"},
      {{"card", project, "--style", "Bramel"}, "vxhost: card: give one of --title and --credits\n"},
      {{"card", project, "--style", "Bramel", "--title", "--credits"}, "vxhost: card: give one of --title and --credits\n"},
      {{"details", "--style", "Bramel", "--locale", "12345"},
       "vxhost: --locale: '12345' is no locale id of the styles; the ids: 1030 Danish, 1031 German, 1033 English, "
       "3082 Spanish, 1035 Finnish, 1036 French, 1040 Italian, 1041 Japanese, 1042 Korean, 1043 Dutch, 1044 Norwegian, "
       "1046 Brazilian Portuguese, 2070 Portuguese, 1053 Swedish, 1028 Chinese (traditional), 2052 Chinese "
       "(simplified) (vxhost --help)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args.back());
    Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"construct", project, "--style", "Plain", "--locale", "12345"},
        std::vector<std::string>{"card", project, "--style", "Plain", "--title", "--locale", "12345"}}) {
    Result r = Run(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, StartsWith("vxhost: --locale: '12345' is no locale id of the styles; the ids: 1030 Danish, "));
  }

  Result version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_THAT(version.out, ::testing::MatchesRegex("vxhost [0-9]+(\\.[0-9]+)*\n"));
  Result help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* word : {"VX_REGISTRY", "1041 Japanese", "flags", "Exit codes: 0 done, 1 ", "130 interrupted"})
    EXPECT_THAT(help.out, HasSubstr(word));
}

// Every mistake a user can make gives one line on the error output and a non-zero exit.
TEST_F(HostToolTest, UserErrorsGiveOneClearLine) {
  const std::string text = dir_ + "/notes.txt";
  std::ofstream(text) << "not a module\n";
  const std::string noExports = std::string(VX_BIN_DIR) + "/libvxregistry.so";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"register", dir_ + "/missing.so"}, "vxhost: cannot register '" + dir_ + "/missing.so': no such file"},
      {{"unregister", dir_ + "/missing.so"}, "vxhost: cannot unregister '" + dir_ + "/missing.so': no such file"},
      {{"register", text}, "vxhost: cannot register '" + text + "': not a loadable module ("},
      {{"register", dir_}, "vxhost: cannot register '" + dir_ + "': a folder, not a module"},
      {{"register", noExports},
       "vxhost: cannot register '" + noExports + "': the module does not export DllRegisterServer"},
      {{"project", text}, "vxhost: " + text + ": at line 1"},
      {{"project", dir_ + "/missing.json"}, "vxhost: " + dir_ + "/missing.json: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith(c.error));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  Result none = Run({});
  EXPECT_NE(none.exitCode, 0);
  EXPECT_NE(none.err, "");
}

TEST_F(HostToolTest, DamagedStoreIsNamedWithItsLine) {
  std::ofstream(path_) << "VX REGISTRY 1\n[HKEY_CLASSES_ROOT\\CLSID]\n@=\"cut";
  const std::string module = std::string(VX_BIN_DIR) + "/vxtestmod_Bramel.so";
  for (const std::vector<std::string>& args : {std::vector<std::string>{"register", module}, {"list"}}) {
    Result r = Run(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("ERROR_BADDB"));
    EXPECT_THAT(r.err, HasSubstr(path_ + ":3: "));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  EXPECT_EQ(Slurp(path_), "VX REGISTRY 1\n[HKEY_CLASSES_ROOT\\CLSID]\n@=\"cut");
}

}  // namespace
