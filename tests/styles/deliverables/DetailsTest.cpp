// `vxhost details` on the four registered deliverables: what the host shows of each style (its
// identifiers, its name and description in the asked language, the icon and sample movie beside
// the module, its text class, the durations it offers a project and its capabilities), and its
// two user errors.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/ToolRun.h"
#include "tests/common/ToolText.h"
#include "tests/platform/registry/TempStore.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;
using tooltest::Field;
using tooltest::kExample;
using tooltest::Result;

namespace {

namespace fs = std::filesystem;

const std::string kBin = VX_BIN_DIR;

class HostDetails : public TempStore {
 protected:
  Result Run(std::vector<std::string> args) { return tooltest::RunTool(dir_, std::move(args)); }
};

TEST_F(HostDetails, EachStyleAsTheHostShowsIt) {
  struct Row {
    const char* name;
    const char* module;
    const char* id;  // the five digits after the module name's first letter
  };
  const Row rows[] = {{"Kovrid", "Y31902_Kovrid", "31902"},
                      {"Bramel", "Y31903_Bramel", "31903"},
                      {"Zerlo", "Y31904_Zerlo", "31904"},
                      {"Wistor", "Y31905_Wistor", "31905"}};
  for (const Row& row : rows)
    ASSERT_EQ(Run({"register", kBin + "/" + row.module + ".so"}).exitCode, 0) << row.module;
  const std::string listing = "\n" + Run({"list"}).out;
  std::vector<std::string> german;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const Result r = Run({"details", "--style", row.name, "--locale", "1031", "--project", kExample});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(Field(r.out, "style: "), StartsWith(std::string(row.name) + " (" + row.module + ") {"));
    EXPECT_EQ(Field(r.out, "id: "), row.id);
    EXPECT_EQ(Field(r.out, "internal name: "), row.module);
    EXPECT_EQ(Field(r.out, "locale: "), "1031");
    // Beside the module, in the data folder named after it; the icon is shipped, the sample is not.
    const std::string folder = kBin + "/" + row.module + "/" + row.module;
    EXPECT_EQ(Field(r.out, "icon: "), folder + ".bmp");
    EXPECT_TRUE(fs::is_regular_file(folder + ".bmp"));
    EXPECT_EQ(Field(r.out, "sample movie: "), folder + ".wmv");
    // The text class by the name `list` shows and `card --style` takes: its ProgID,
    // Module.ClassText.1.
    const std::string renderer = std::string(row.module) + "." + row.name + "Text.1";
    EXPECT_EQ(Field(r.out, "text renderer: "), renderer);
    EXPECT_THAT(listing, HasSubstr("\ntexts  " + renderer + "  {"));
    // Every style offers at least 5 s.
    EXPECT_THAT(Field(r.out, "durations for " + kExample + ": "), StartsWith("5.00 s to "));
    // All seven capability bits: 1 | 4 | 8 | 0x10 | 0x40 | 0x200 | 0x400 = 0x65d.
    EXPECT_EQ(Field(r.out, "capabilities: "),
              "0x65d (randomize, use all shots, smart join, scale music, interleave pictures, repeat footage and "
              "pictures, repeat music)");
    german.push_back(Field(r.out, "description: "));
  }
  // Wistor's German description as its table has it, and each style's different from the others'.
  EXPECT_EQ(german[3],
            "Ein lebhafter Stil: Die Bilder jagen durch schnelle Animationen, die mit der Musik immer rasanter werden.");
  std::sort(german.begin(), german.end());
  EXPECT_EQ(std::unique(german.begin(), german.end()), german.end());

  // Wistor in English and in Japanese, as its tables have them, written out as UTF-8; without a
  // project no durations are offered.
  Result r = Run({"details", "--style", "Y31905_Wistor.Wistor.1", "--locale", "1041"});
  EXPECT_EQ(Field(r.out, "locale: "), "1041");
  EXPECT_EQ(Field(r.out, "description: "),
            "躍動感のあるスタイル：写真がテンポの速いアニメーションで次々と流れ、音楽が盛り上がるほど速くなります。");
  EXPECT_EQ(Field(r.out, "durations: "), "offered for a project (--project FILE)");
  r = Run({"details", "--style", "Wistor", "--locale", "1033"});
  EXPECT_EQ(Field(r.out, "description: "),
            "A lively style: pictures race through quick animations that speed up as the music grows stronger.");
}

// Nothing is registered: the style is not found, and a project that cannot be read is named first.
TEST_F(HostDetails, AnUnknownStyleOrProjectIsOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{"details", "--style", "Nope"}, "vxhost: no registered style is named 'Nope'"},
      {{"details", "--style", "Zerlo", "--project", dir_ + "/missing.json"}, "vxhost: " + dir_ + "/missing.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    const Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith(c.error));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
