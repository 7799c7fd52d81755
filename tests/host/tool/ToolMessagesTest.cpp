// What vxhost says of a fault that is not the user's input as such: memory running out while the
// project is read, a module the system cannot map; and the environment a test runs the tool in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/Sanitizers.h"
#include "tests/common/ToolRun.h"
#include "tests/platform/registry/TempStore.h"

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

using tooltest::Result;
using tooltest::Slurp;

class ToolMessagesTest : public TempStore {
 protected:
  Result Run(std::vector<std::string> args) { return tooltest::RunTool(dir_, std::move(args)); }
};

// A project too large for the memory the tool may take (400,001 pictures, about 600 bytes each
// once read, under a limit of 128 MB on the tool's data) is refused in words that name the step
// and the file, not by the bare name of the library's exception.
TEST_F(ToolMessagesTest, MemoryRunningOutWhileTheProjectIsReadIsNamed) {
  if (testenv::kUnderSanitizer) GTEST_SKIP() << "a sanitizer's own mappings count against the limit";
  const std::string project = dir_ + "/many.json";
  {
    std::ofstream out(project, std::ios::binary);
    out << R"({"media": [)";
    for (int i = 0; i < 400000; ++i) out << R"({"type": "picture", "file": "p.png"}, )";
    out << R"({"type": "picture", "file": "p.png"}]})";
  }
  const Result r = tooltest::RunToolWithDataLimit(dir_, {"project", project}, {}, rlim_t{128} << 20);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vxhost: out of memory while the project file '" + project + "' was read\n");
}

// A module the system cannot map (one whose writable segment asks for 2^47 bytes, more than a
// process's whole address space) is a shared object all the same: the tool gives the system's
// reason, without the file's name twice, and does not call it "not a loadable module".
TEST_F(ToolMessagesTest, AModuleThatCannotBeMappedGivesTheSystemsReason) {
  std::string bytes = Slurp(std::string(VX_BIN_DIR) + "/vxtestmod_Bramel.so");
  ASSERT_GT(bytes.size(), 64u);
  // The ELF header (64-bit, little-endian as built here) gives where the program headers lie,
  // their size and their number; the last loadable one's memory size is widened.
  std::uint64_t programHeaders = 0;
  std::uint16_t entrySize = 0, entries = 0;
  std::memcpy(&programHeaders, bytes.data() + 0x20, 8);
  std::memcpy(&entrySize, bytes.data() + 0x36, 2);
  std::memcpy(&entries, bytes.data() + 0x38, 2);
  std::size_t lastLoad = 0;
  for (std::size_t i = 0; i < entries; ++i) {
    std::uint32_t type = 0;
    std::memcpy(&type, bytes.data() + programHeaders + i * entrySize, 4);
    if (type == 1) lastLoad = programHeaders + i * entrySize;  // PT_LOAD
  }
  ASSERT_NE(lastLoad, 0u);
  const std::uint64_t huge = std::uint64_t{1} << 47;
  std::memcpy(bytes.data() + lastLoad + 0x28, &huge, 8);  // p_memsz
  const std::string module = dir_ + "/unmappable.so";
  std::ofstream(module, std::ios::binary) << bytes;

  const Result r = Run({"register", module});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_THAT(r.err, StartsWith("vxhost: cannot register '" + module + "': the system cannot load it: "));
  EXPECT_THAT(r.err, HasSubstr("map"));
  EXPECT_THAT(r.err, Not(HasSubstr("not a loadable module")));
  EXPECT_EQ(r.err.find(module), r.err.rfind(module)) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;

  // A file that is no shared object is still not a loadable module.
  const std::string text = dir_ + "/notes.so";
  std::ofstream(text) << "not a module\n";
  const Result notModule = Run({"register", text});
  EXPECT_EQ(notModule.exitCode, 1);
  EXPECT_THAT(notModule.err, StartsWith("vxhost: cannot register '" + text + "': not a loadable module ("));
}

// A variable the test gives the tool replaces the one of the same name this process has (the
// user's TMPDIR, say): the tool would read the inherited one, the first of two.
TEST(ToolEnvironmentTest, AGivenVariableReplacesTheInheritedOne) {
  const char* before = std::getenv("TMPDIR");
  const std::string kept = before ? before : "";
  ::setenv("TMPDIR", "/the/users/own", 1);
  const std::vector<std::string> env = tooltest::ToolEnvironment({"TMPDIR=/the/tests/own", "VXTEST_NEW=1"});
  if (before) ::setenv("TMPDIR", kept.c_str(), 1);
  else ::unsetenv("TMPDIR");
  std::vector<std::string> tmpdir;
  for (const std::string& e : env)
    if (e.starts_with("TMPDIR=")) tmpdir.push_back(e);
  EXPECT_EQ(tmpdir, std::vector<std::string>{"TMPDIR=/the/tests/own"});
  EXPECT_EQ(std::count(env.begin(), env.end(), "VXTEST_NEW=1"), 1);
  // A name that merely begins like another is another variable.
  ::setenv("VXTEST_NEWER", "2", 1);
  const std::vector<std::string> again = tooltest::ToolEnvironment({"VXTEST_NEW=1"});
  ::unsetenv("VXTEST_NEWER");
  EXPECT_EQ(std::count(again.begin(), again.end(), "VXTEST_NEWER=2"), 1);
}

}  // namespace
