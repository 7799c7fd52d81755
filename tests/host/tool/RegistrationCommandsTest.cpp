// vxhost register, unregister and list in words, a registration whose module file is gone:
// listed as such, and removable by its path or its style's name; and the commands that only read
// the registry leave no file behind.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/ToolRun.h"
#include "tests/platform/registry/TempStore.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class RegistrationCommandsTest : public TempStore {
 protected:
  tooltest::Result Run(std::vector<std::string> args) { return tooltest::RunTool(dir_, std::move(args)); }
};

// A copy of the test module under the deliverable's own name, so that its short name is "Bramel";
// beside it the Kovrid test module stays registered from the build folder and is never touched.
TEST_F(RegistrationCommandsTest, SaysWhatHappenedAndRemovesRegistrationsOfGoneModules) {
  const std::string module = dir_ + "/Y31903_Bramel.so";
  const std::string other = std::string(VX_BIN_DIR) + "/vxtestmod_Kovrid.so";
  const std::string bramel = "the style Y31903_Bramel.Bramel.1 and the text class Y31903_Bramel.BramelText.1";
  // The listing's lines: each category in the order of the class keys (7AD1... before C5B6...,
  // 61CB... before 6617...).
  const auto listing = [&](const char* bramelMark) {
    return "styles  Y31902_Kovrid.Kovrid.1  {7AD13264-CFCA-714B-A136-0EDCEEED61BE}  " + other +
           "\nstyles  Y31903_Bramel.Bramel.1  {C5B67AE3-9C1C-2543-A4FB-52C0B3EEF0E9}  " + module + bramelMark +
           "\ntexts  Y31903_Bramel.BramelText.1  {61CB7114-3BE6-6D4D-975B-75DF67E2B21D}  " + module + bramelMark +
           "\ntexts  Y31902_Kovrid.KovridText.1  {66173688-4CBC-6942-A6E4-5B4248251FED}  " + other + "\n";
  };
  const std::string onlyOther = "styles  Y31902_Kovrid.Kovrid.1  {7AD13264-CFCA-714B-A136-0EDCEEED61BE}  " + other +
                                "\ntexts  Y31902_Kovrid.KovridText.1  {66173688-4CBC-6942-A6E4-5B4248251FED}  " +
                                other + "\n";
  const std::string gone = "unregistered '" + module + "', whose file is gone: removed " + bramel + " from the registry\n";
  const struct {
    const char* name;
    bool registered;   // both modules registered before the command
    bool removeFile;   // the copy deleted after registering it
    std::vector<std::string> args;
    int exitCode;
    std::string out, err, listAfter;
  } cases[] = {
      {"an empty registry is listed in words", false, false, {"list"}, 0,
       "nothing is registered in " + path_ + "\n", "", "nothing is registered in " + path_ + "\n"},
      {"register names the classes", true, false, {"register", module}, 0, "registered '" + module + "': " + bramel + "\n",
       "", listing("")},
      {"unregister of a present module names what it removed", true, false, {"unregister", module}, 0,
       "unregistered '" + module + "': removed " + bramel + "\n", "", onlyOther},
      {"unregister by a style's name goes through its present module", true, false, {"unregister", "bramel"}, 0,
       "unregistered '" + module + "': removed " + bramel + "\n", "", onlyOther},
      {"list marks a module whose file is missing", true, true, {"list"}, 0, listing("  (module file missing)"), "",
       listing("  (module file missing)")},
      {"unregister of a gone module by its path", true, true, {"unregister", module}, 0, gone, "", onlyOther},
      {"unregister of a gone module by its style's short name", true, true, {"unregister", "Bramel"}, 0, gone, "",
       onlyOther},
      {"unregister of a gone module by a text class's ProgID", true, true, {"unregister", "Y31903_Bramel.BramelText"},
       0, gone, "", onlyOther},
      {"unregister of what is neither a file nor registered", true, true, {"unregister", dir_ + "/other.so"}, 1, "",
       "vxhost: cannot unregister '" + dir_ +
           "/other.so': no such file, and no registered style or text class comes from it or has that name (vxhost "
           "list shows them)\n",
       listing("  (module file missing)")},
      // A bare word is taken for a name, not for a file of the current folder.
      {"unregister of a name nothing is registered under", true, false, {"unregister", "Wistor"}, 1, "",
       "vxhost: cannot unregister 'Wistor': nothing is registered under that name, and there is no file of that name "
       "here (vxhost list shows what is registered)\n",
       listing("")},
  };
  // A data folder beside the copy, so that register has nothing to warn of.
  std::filesystem::create_directories(dir_ + "/Y31903_Bramel");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path_);
    std::filesystem::copy_file(std::string(VX_BIN_DIR) + "/vxtestmod_Bramel.so", module,
                               std::filesystem::copy_options::overwrite_existing);
    if (c.registered) {
      ASSERT_EQ(Run({"register", other}).exitCode, 0);
      ASSERT_EQ(Run({"register", module}).exitCode, 0);
    }
    if (c.removeFile) std::filesystem::remove(module);
    const tooltest::Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Run({"list"}).out, c.listAfter);
    if (c.listAfter == onlyOther) {
      // Nothing of the removed classes stays: no ProgID and no class key (the style's is written
      // in lower case).
      const std::string store = ReadFile();
      for (const char* key : {"Y31903_Bramel.Bramel", "c5b67ae3", "C5B67AE3", "61CB7114", "61cb7114"})
        EXPECT_THAT(store, Not(HasSubstr(key)));
      EXPECT_THAT(store, HasSubstr("Y31902_Kovrid.KovridText.1"));
    }
  }
}

// list, details and project only read the registry: a store whose folder chain is missing (a
// mistyped VX_REGISTRY) or that does not exist yet is an empty registry, and no folder, lock file
// or store is made for it. A registered store without its lock file gets none either, though
// details loads the style from it.
TEST_F(RegistrationCommandsTest, ReadingCommandsCreateNothing) {
  const std::string project = std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json";
  const std::string bramel = std::string(VX_BIN_DIR) + "/Y31903_Bramel.so";
  const std::string registered = dir_ + "/registered";
  std::filesystem::create_directories(registered);
  const std::string registeredStore = registered + "/registry.txt";
  setenv("VX_REGISTRY", registeredStore.c_str(), 1);
  ASSERT_EQ(Run({"register", bramel}).exitCode, 0);
  std::filesystem::remove(registeredStore + ".lock");
  std::filesystem::create_directories(dir_ + "/empty");
  const struct {
    const char* name;
    std::string store;
    std::vector<std::string> args;
    int exitCode;
    std::string outStart, err;
  } cases[] = {
      {"list, missing folders",
       dir_ + "/typo/deep/dir/registry.txt",
       {"list"},
       0,
       "nothing is registered in " + dir_ + "/typo/deep/dir/registry.txt\n",
       ""},
      {"details, missing folders",
       dir_ + "/typo/deep/dir/registry.txt",
       {"details", "--style", "Bramel"},
       1,
       "",
       "vxhost: no registered style is named 'Bramel' (vxhost list shows the registered styles)\n"},
      {"project, missing folders", dir_ + "/typo/deep/dir/registry.txt", {"project", project}, 0, "", ""},
      {"list, no store in the folder",
       dir_ + "/empty/registry.txt",
       {"list"},
       0,
       "nothing is registered in " + dir_ + "/empty/registry.txt\n",
       ""},
      {"details, no store in the folder",
       dir_ + "/empty/registry.txt",
       {"details", "--style", "Bramel", "--project", project},
       1,
       "",
       "vxhost: no registered style is named 'Bramel' (vxhost list shows the registered styles)\n"},
      {"list, a store without its lock file", registeredStore, {"list"}, 0, "styles  Y31903_Bramel.Bramel.1  ", ""},
      {"details, a store without its lock file", registeredStore, {"details", "--style", "Bramel"}, 0, "style: ", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setenv("VX_REGISTRY", c.store.c_str(), 1);
    const std::string storeBefore = tooltest::Slurp(registeredStore);
    const tooltest::Result r = Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_TRUE(r.out.starts_with(c.outStart)) << r.out;
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/typo"));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ + "/empty"));
    EXPECT_FALSE(std::filesystem::exists(registeredStore + ".lock"));
    EXPECT_EQ(tooltest::Slurp(registeredStore), storeBefore);
  }
}

}  // namespace
