// The vxhost tool as a user runs it: its output lines and exit codes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/ToolRun.h"
#include "tests/platform/registry/TempStore.h"

using ::testing::HasSubstr;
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
  EXPECT_EQ(r.out, "");

  r = Run({"register", module});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "DllRegisterServer of '" + module + "': S_OK (0x00000000): success\n");
  EXPECT_EQ(r.err, "");

  r = Run({"list"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "styles  Y31903_Bramel.Bramel.1  {C5B67AE3-9C1C-2543-A4FB-52C0B3EEF0E9}  " + module +
                       "\ntexts  Y31903_Bramel.BramelText.1  {61CB7114-3BE6-6D4D-975B-75DF67E2B21D}  " + module + "\n");

  r = Run({"unregister", module});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  r = Run({"list"});
  EXPECT_EQ(r.out, "");
}

TEST_F(HostToolTest, ProjectSummarisesTheBundledExample) {
  Result r = Run({"project", std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("3 video clips (70.0 s), 12 pictures, 1 music tracks (60.0 s)"));
  EXPECT_THAT(r.out, HasSubstr("seed 7, flags 0x403"));
}

// 1e300 printed with two decimals is 301 digits, ".00" and the rest of the line: nothing is cut
// and the line keeps its newline.
TEST_F(HostToolTest, ALongNumberInTheSummaryIsPrintedWhole) {
  const std::string project = dir_ + "/long.json";
  std::ofstream(project) << R"({"preferences": {"shuffle": 1e300}, "media": []})";
  Result r = Run({"project", project});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string head = "preferences: duration 0.0 s, shuffle 1", tail = ".00, seed 0, flags 0x0\n";
  const std::string::size_type at = r.out.find(head);
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string line = r.out.substr(at);
  ASSERT_EQ(line.size(), head.size() + 300 + tail.size()) << line;
  EXPECT_TRUE(std::all_of(line.begin() + static_cast<std::ptrdiff_t>(head.size()),
                          line.end() - static_cast<std::ptrdiff_t>(tail.size()), [](char c) { return c >= '0' && c <= '9'; }));
  EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

// A word that is no subcommand, or a flag the tool does not know, is named.
TEST_F(HostToolTest, AnUnknownSubcommandOrFlagIsNamed) {
  for (const std::string word : {"bogus", "-x"}) {
    Result r = Run({word});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith("The following argument was not expected: " + word + "\n")) << r.err;
  }
  Result none = Run({});
  EXPECT_NE(none.exitCode, 0);
  EXPECT_THAT(none.err, StartsWith("A subcommand is required\n"));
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
