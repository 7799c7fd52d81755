// Projects a user could hand the host by mistake or on purpose, made with every style through
// `vxhost`: each construction ends in a clear answer within a deadline, never hangs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "tests/common/ToolRun.h"
#include "tests/platform/registry/TempStore.h"

namespace {

namespace fs = std::filesystem;

using tooltest::Slurp;

constexpr const char* kStyles[] = {"Kovrid", "Bramel", "Zerlo", "Wistor"};

class HostileProjects : public TempStore {
 protected:
  void SetUp() override {
    TempStore::SetUp();
    ASSERT_TRUE(tooltest::RegisterTheStyles(dir_));
    // The bundled example in a folder of the test's own, where its pictures can be replaced.
    project_ = dir_ + "/holiday";
    fs::copy(std::string(VX_SOURCE_DIR) + "/examples/holiday", project_, fs::copy_options::recursive);
  }

  std::string project_;
};

// Pictures that are no regular file: a FIFO nobody writes to (opening it for reading would wait
// for a writer for good), a device that never ends and a folder. Each counts as a picture that
// cannot be loaded, and every style makes its movie.
TEST_F(HostileProjects, PicturesThatAreNoRegularFileDoNotHoldTheConstruction) {
  const std::string pictures = project_ + "/pictures/";
  fs::remove(pictures + "p01.png");
  ASSERT_EQ(::mkfifo((pictures + "p01.png").c_str(), 0600), 0);
  fs::remove(pictures + "p02.png");
  fs::create_symlink("/dev/zero", pictures + "p02.png");
  fs::remove(pictures + "p03.png");
  fs::create_directory(pictures + "p03.png");
  for (const char* style : kStyles) {
    SCOPED_TRACE(style);
    const std::string movie = dir_ + "/" + style + ".xtl";
    const tooltest::Result r =
        tooltest::RunToolFor(dir_, {"construct", project_ + "/project.json", "--style", style, "--out", movie}, {}, 60);
    ASSERT_NE(r.exitCode, -2) << "the construction did not end within 60 s";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(movie.c_str()));
  }
}

}  // namespace
