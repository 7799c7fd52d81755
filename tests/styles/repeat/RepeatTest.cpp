// The bundled example made again in one process with each style, as a host that keeps running
// does: after a new Initialize, with a second style object and with a second host, the same seed
// gives the same movie as the first construction in the process.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "construction/InterfaceFactory.h"
#include "host/Host.h"
#include "style/StyleObject.h"
#include "styles/bramel/Bramel.h"
#include "styles/kovrid/Kovrid.h"
#include "styles/wistor/Wistor.h"
#include "styles/zerlo/Zerlo.h"
#include "testing/TestSeams.h"
#include "tests/common/MakeMovie.h"
#include "tests/common/TempFolder.h"
#include "tests/common/XtlCompare.h"

namespace style {
namespace {

const std::string kExample = std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json";

class Repeat : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.Path();
    setenv("VX_REGISTRY", (root_ + "/registry.txt").c_str(), 1);
  }
  void TearDown() override {
    testseams::SetModulePath("");
    unsetenv("VX_REGISTRY");
  }

  // The style's shipped data folder beside a module path of the test's own.
  void UseModule(const std::string& folder, const std::string& module) {
    std::filesystem::copy(std::string(VX_SOURCE_DIR) + "/styles/" + folder + "/data", root_ + "/" + module,
                          std::filesystem::copy_options::recursive);
    testseams::SetModulePath(root_ + "/" + module + ".so");
  }

  // Initialize, then what a host does for a movie: the durations, the construction and the
  // timeline, as XTL.
  static std::string Make(IVXStyle* style, Host& host) {
    EXPECT_EQ(style->Initialize(), S_OK);
    return movietest::MakeMovie(style, host);
  }

  testfs::TempFolder temp_{"vxrepeat"};
  std::string root_;
};

// The photo styles estimate their cut lengths with random clip choices when the host asks for the
// durations, before its seed is applied, and the media selector draws its random slots when it is
// made: a generator left anywhere by an earlier construction gives them other numbers.
TEST_F(Repeat, WhatRanBeforeInTheProcessDoesNotChangeTheMovie) {
  const struct {
    const char* folder;
    const char* module;
    std::function<IVXStyle*()> make;
  } styles[] = {
      {"kovrid", "Y31902_Kovrid", [] { return static_cast<IVXStyle*>(new StyleObject<Kovrid>()); }},
      {"bramel", "Y31903_Bramel", [] { return static_cast<IVXStyle*>(new StyleObject<Bramel>()); }},
      {"zerlo", "Y31904_Zerlo", [] { return static_cast<IVXStyle*>(new StyleObject<Zerlo>()); }},
      {"wistor", "Y31905_Wistor", [] { return static_cast<IVXStyle*>(new StyleObject<Wistor>()); }},
  };
  std::unique_ptr<Host> host = Host::Open(kExample);
  ASSERT_TRUE(host);
  for (const auto& s : styles) {
    SCOPED_TRACE(s.module);
    UseModule(s.folder, s.module);
    ComPtr<IVXStyle> style(s.make());
    const std::string first = Make(style.Get(), *host);
    ASSERT_FALSE(first.empty());

    const std::string again = Make(style.Get(), *host);
    EXPECT_EQ(xtltest::FirstDifference(first, again), "") << "after a new Initialize";
    EXPECT_TRUE(first == again);

    ComPtr<IVXStyle> second(s.make());
    const std::string secondObject = Make(second.Get(), *host);
    EXPECT_EQ(xtltest::FirstDifference(first, secondObject), "") << "with a second style object";
    EXPECT_TRUE(first == secondObject);

    // A second host over the same project, with a style object of its own.
    second.Reset();
    style.Reset();
    constr::SetInterfaceFactory(nullptr);
    std::unique_ptr<Host> otherHost = Host::Open(kExample);
    ASSERT_TRUE(otherHost);
    ComPtr<IVXStyle> third(s.make());
    const std::string other = Make(third.Get(), *otherHost);
    EXPECT_EQ(xtltest::FirstDifference(first, other), "") << "with a second host";
    EXPECT_TRUE(first == other);
    third.Reset();
    constr::SetInterfaceFactory(nullptr);
    EXPECT_EQ(otherHost->Outstanding(), 0);
  }
  EXPECT_EQ(host->Outstanding(), 0);
}

}  // namespace
}  // namespace style
