// One style object constructing the bundled example twice, without Initialize in between, as a
// host does when the user makes the same movie again: the same seed gives the same movie.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "construction/InterfaceFactory.h"
#include "host/Host.h"
#include "tests/common/MakeMovie.h"
#include "tests/common/XtlCompare.h"
#include "tests/styles/kovrid/KovridFixture.h"

namespace style::test {
namespace {

using Repeat = KovridFixture;
using movietest::MakeMovie;

TEST_F(Repeat, TheSameSeedTwiceGivesTheSameMovie) {
  std::unique_ptr<Host> host = Host::Open(std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json");
  ASSERT_TRUE(host);
  OpenKovrid& kovrid = Start();
  const std::string first = MakeMovie(style_.Get(), *host);
  ASSERT_FALSE(first.empty());
  // The movie has flashes, so the variants they are drawn from matter.
  ASSERT_NE(first.find("FlashWidth"), std::string::npos);
  const std::string second = MakeMovie(style_.Get(), *host);
  EXPECT_EQ(xtltest::FirstDifference(first, second), "");
  EXPECT_TRUE(first == second) << "the two documents differ in their text";
  // The shipped file's 24 variants, not 48.
  EXPECT_EQ(kovrid.oneOffComp_->GetEffects().size(), 24u);

  style_.Reset();
  // The host's object factory is the style's until it goes, as the host would leave it.
  constr::SetInterfaceFactory(nullptr);
  EXPECT_EQ(host->Outstanding(), 0) << "host objects not given back";
}

}  // namespace
}  // namespace style::test
