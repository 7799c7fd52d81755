// The bundled example made again in one process, as a host does when the user makes the same
// movie again: with the same style object, after a new Initialize, with a second style object or
// a second host, the same seed gives the same movie.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "construction/InterfaceFactory.h"
#include "host/Host.h"
#include "platform/des/xtl.h"
#include "tests/common/XtlCompare.h"
#include "tests/styles/kovrid/KovridFixture.h"

namespace style::test {
namespace {

class Repeat : public KovridFixture {
 protected:
  // Constructs and renders the example with the style object as it is and returns the XTL.
  static std::string Make(IVXStyle* style, Host& host) {
    std::string xtl;
    EXPECT_EQ(style->UpdateStyleData(host.AppInfo()), S_OK);
    EXPECT_EQ(style->ConstructVexal(host.AppInfo(), nullptr), S_OK);
    ComPtr<IAMTimeline> timeline;
    LONG preview = 0;
    EXPECT_EQ(style->ProcessVexalTimeLine(host.AppInfo(), timeline.ReleaseAndGetAddressOf(), &preview), S_OK);
    if (timeline) {
      EXPECT_EQ(WriteXtl(timeline.Get(), xtl), S_OK);
    }
    return xtl;
  }
};

TEST_F(Repeat, TheSameSeedTwiceGivesTheSameMovie) {
  std::unique_ptr<Host> host = Host::Open(std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json");
  ASSERT_TRUE(host);
  OpenKovrid& kovrid = Start();
  const std::string first = Make(style_.Get(), *host);
  ASSERT_FALSE(first.empty());
  // The movie has flashes, so the variants they are drawn from matter.
  ASSERT_NE(first.find("FlashWidth"), std::string::npos);
  const std::string second = Make(style_.Get(), *host);
  EXPECT_EQ(xtltest::FirstDifference(first, second), "");
  EXPECT_TRUE(first == second) << "the two documents differ in their text";
  // The shipped file's 24 variants, not 48.
  EXPECT_EQ(kovrid.oneOffComp_->GetEffects().size(), 24u);

  style_.Reset();
  // The host's object factory is the style's until it goes, as the host would leave it.
  constr::SetInterfaceFactory(nullptr);
  EXPECT_EQ(host->Outstanding(), 0) << "host objects not given back";
}

// Kovrid's placement draws from the media selector's random slots, so a selector whose slots
// came from the process's generator (advanced by the first construction) places other footage.
TEST_F(Repeat, WhatRanBeforeInTheProcessDoesNotChangeTheMovie) {
  const std::string example = std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json";
  std::unique_ptr<Host> host = Host::Open(example);
  ASSERT_TRUE(host);
  Start();
  const std::string first = Make(style_.Get(), *host);
  ASSERT_FALSE(first.empty());

  ASSERT_EQ(style_->Initialize(), S_OK);
  const std::string reinitialized = Make(style_.Get(), *host);
  EXPECT_EQ(xtltest::FirstDifference(first, reinitialized), "") << "after a new Initialize";
  EXPECT_TRUE(first == reinitialized);

  Start();  // a second style object; the first one goes
  const std::string secondObject = Make(style_.Get(), *host);
  EXPECT_EQ(xtltest::FirstDifference(first, secondObject), "") << "with a second style object";
  EXPECT_TRUE(first == secondObject);

  // A second host over the same project, with a style object of its own.
  style_.Reset();
  constr::SetInterfaceFactory(nullptr);
  std::unique_ptr<Host> secondHost = Host::Open(example);
  ASSERT_TRUE(secondHost);
  Start();
  const std::string other = Make(style_.Get(), *secondHost);
  EXPECT_EQ(xtltest::FirstDifference(first, other), "") << "with a second host";
  EXPECT_TRUE(first == other);

  style_.Reset();
  constr::SetInterfaceFactory(nullptr);
  EXPECT_EQ(host->Outstanding(), 0);
  EXPECT_EQ(secondHost->Outstanding(), 0);
}

}  // namespace
}  // namespace style::test
