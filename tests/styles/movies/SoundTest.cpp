// The sound of the bundled example's movies as vxhost makes them with each style: the sound copies
// of the clips stay within their files and within the movie, and a music track trimmed to an
// in-point is heard from there.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "tests/common/ToolRun.h"
#include "tests/platform/registry/TempStore.h"

namespace {

const std::string kExampleFolder = std::string(VX_SOURCE_DIR) + "/examples/holiday";
const std::string kStyles[] = {"Kovrid", "Bramel", "Zerlo", "Wistor"};

class Sound : public TempStore {
 protected:
  void SetUp() override {
    TempStore::SetUp();
    ASSERT_TRUE(tooltest::RegisterTheStyles(dir_));
  }

  // Constructs `project` with `style` and loads the movie into doc.
  void Construct(const std::string& project, const std::string& style, pugi::xml_document& doc) {
    const std::string out = dir_ + "/" + style + ".xtl";
    const tooltest::Result r = tooltest::RunTool(dir_, {"construct", project, "--style", style, "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(doc.load_string(tooltest::Slurp(out).c_str()));
  }
};

double Attr(const pugi::xml_node& n, const char* name) { return n.attribute(name).as_double(); }

TEST_F(Sound, ClipSoundStaysWithinItsFileAndTheMovie) {
  // The clips' lengths as the project gives them.
  const std::map<std::string, double> lengths = {
      {kExampleFolder + "/clips/beach.avi", 24.0},
      {kExampleFolder + "/clips/market.avi", 18.0},
      {kExampleFolder + "/clips/party.avi", 30.0},
  };
  for (const std::string& style : kStyles) {
    SCOPED_TRACE(style);
    pugi::xml_document movie;
    ASSERT_NO_FATAL_FAILURE(Construct(kExampleFolder + "/project.json", style, movie));
    // The movie ends where its last picture ends.
    double end = 0;
    for (pugi::xpath_node n : movie.select_nodes("/timeline/group[@type='video']//clip"))
      end = std::max(end, Attr(n.node(), "stop"));
    ASSERT_DOUBLE_EQ(end, 45.0);
    const pugi::xpath_node_set sounds = movie.select_nodes("/timeline/group[@type='audio']/composite[@userid='4']//clip");
    ASSERT_FALSE(sounds.empty());
    for (pugi::xpath_node n : sounds) {
      const pugi::xml_node c = n.node();
      const std::string src = c.attribute("src").as_string();
      ASSERT_EQ(lengths.count(src), 1u) << src;
      EXPECT_LE(Attr(c, "mstop"), lengths.at(src)) << src << " from " << Attr(c, "start");
      EXPECT_LE(Attr(c, "stop"), end) << src << " from " << Attr(c, "start");
      // The sound plays at its own speed over its span.
      EXPECT_NEAR(Attr(c, "mstop") - Attr(c, "mstart"), Attr(c, "stop") - Attr(c, "start"), 1e-4) << src;
    }
  }
}

// The example's music (a 60 s file at a steady 120 beats a minute) with its start point 10 s into
// the file: every style constructs it, and the music clip plays the file from 10 s on.
TEST_F(Sound, ATrimmedMusicTrackIsHeardFromItsStartPoint) {
  std::string text = tooltest::Slurp(kExampleFolder + "/project.json");
  ASSERT_FALSE(text.empty());
  // Every file by its absolute path, so the project may lie in the test's folder.
  const std::string file = "\"file\": \"";
  for (size_t at = text.find(file); at != std::string::npos; at = text.find(file, at + file.size()))
    text.insert(at + file.size(), kExampleFolder + "/");
  const std::string fades = "\"fadeOut\": 3.0";
  const size_t at = text.find(fades);
  ASSERT_NE(at, std::string::npos);
  text.insert(at + fades.size(),
              R"(, "points": {"start": [10, 0], "fadeInStart": [10, 0], "fadeInEnd": [10.5, 0.5],
                 "fadeOutStart": [57, 47], "fadeOutEnd": [60, 50], "end": [60, 50]})");
  ASSERT_NE(text.find("\"tempo\": 120"), std::string::npos);
  const std::string project = dir_ + "/trimmed.json";
  std::ofstream(project) << text;

  for (const std::string& style : kStyles) {
    SCOPED_TRACE(style);
    pugi::xml_document movie;
    ASSERT_NO_FATAL_FAILURE(Construct(project, style, movie));
    const pugi::xml_node music = movie.select_node("/timeline/group[@type='audio']//clip[@userid='301']").node();
    ASSERT_TRUE(music);
    // 45 s of the production from the file's 10 s: media 10 .. 55.
    EXPECT_DOUBLE_EQ(Attr(music, "start"), 0.0);
    EXPECT_DOUBLE_EQ(Attr(music, "stop"), 45.0);
    EXPECT_DOUBLE_EQ(Attr(music, "mstart"), 10.0);
    EXPECT_DOUBLE_EQ(Attr(music, "mstop"), 55.0);
  }
}

}  // namespace
