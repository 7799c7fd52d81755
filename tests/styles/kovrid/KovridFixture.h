// A Kovrid style object on a copy of its shipped data folder, which a test may change (another
// parameter file, clips removed or rewritten) before the object is made.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "effects/ZebWriter.h"
#include "style/StyleObject.h"
#include "styles/kovrid/Kovrid.h"
#include "testing/TestSeams.h"
#include "tests/common/TempFolder.h"

namespace style::test {

class OpenKovrid : public Kovrid {
 public:
  using Kovrid::AddFlashes;
  using Kovrid::ComposeClipSequence;
  using Kovrid::oneOffComp_;
};

class KovridFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.Path();
    data_ = root_ + "/Y31902_Kovrid";
    std::filesystem::copy(std::string(VX_SOURCE_DIR) + "/styles/kovrid/data", data_,
                          std::filesystem::copy_options::recursive);
    testseams::SetModulePath(root_ + "/Y31902_Kovrid.so");
  }
  void TearDown() override {
    style_.Reset();
    testseams::SetModulePath("");
  }

  // The style object, initialized (it reads its parameter file now).
  OpenKovrid& Start() {
    auto* s = new StyleObject<OpenKovrid>();
    style_ = ComPtr<IVXStyle>(s);
    EXPECT_EQ(style_->Initialize(), S_OK);
    return *s;
  }

  void WriteSpec(const std::string& parameters) {
    std::ofstream(data_ + "/Y31902_Kovrid.spec")
        << "<?xml version=\"1.0\"?><style><parameters>" << parameters << "</parameters></style>";
  }
  void RemoveClip(const std::string& name) { std::filesystem::remove(data_ + "/" + name + ".zeb"); }
  // A clip of the given natural length: one track from 0 to `seconds`.
  void WriteClip(const std::string& name, double seconds) {
    ZebWriter::Track track;
    track.end = seconds;
    ASSERT_TRUE(ZebWriter().AddTrack(track).Save(data_ + "/" + name + ".zeb"));
  }

  testfs::TempFolder temp_{"vxkovrid"};
  std::string root_;
  std::string data_;
  ComPtr<IVXStyle> style_;
};

}  // namespace style::test
