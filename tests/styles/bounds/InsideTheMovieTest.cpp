// Whatever a style lays, it lies inside the movie: every object of the timeline has finite times,
// stops no earlier than it starts, starts at 0 or later and stops no later than the last video
// clip; and the animated clips of one track play one after another. Checked on the bundled example
// with Kovrid at lengths whose end falls on a strong music event, and with the photo styles over
// their shipped clip lists and over a long generated one.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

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

namespace style {
namespace {

const std::string kExample = std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json";

double Start(const pugi::xml_node& n) { return n.attribute("start").as_double(); }
double Stop(const pugi::xml_node& n) { return n.attribute("stop").as_double(); }

// The end of the movie: the stop of its last video clip.
double MovieEnd(const pugi::xml_document& doc) {
  double end = 0.0;
  for (pugi::xpath_node n : doc.select_nodes("/timeline/group[@type='video']//track/clip"))
    end = std::max(end, Stop(n.node()));
  return end;
}

// Every clip, effect and transition of both groups inside [0, end], with finite times in order.
void ExpectInsideTheMovie(const pugi::xml_document& doc) {
  const double end = MovieEnd(doc);
  ASSERT_GT(end, 0.0);
  int objects = 0;
  for (pugi::xpath_node n : doc.select_nodes("//clip | //effect | //transition")) {
    const pugi::xml_node o = n.node();
    const double start = Start(o), stop = Stop(o);
    SCOPED_TRACE(std::string(o.name()) + " " + o.attribute("start").as_string() + " .. " +
                 o.attribute("stop").as_string());
    EXPECT_TRUE(std::isfinite(start) && std::isfinite(stop));
    EXPECT_LE(start, stop);
    EXPECT_GE(start, 0.0);
    EXPECT_LE(stop, end);
    ++objects;
  }
  EXPECT_GT(objects, 0);
}

// The animated clips (clip-player effects) of one video track never overlap.
void ExpectClipsOneAfterAnother(const pugi::xml_document& doc) {
  for (pugi::xpath_node track : doc.select_nodes("/timeline/group[@type='video']//track")) {
    std::vector<std::pair<double, double>> spans;
    for (pugi::xml_node e : track.node().children("effect"))
      if (e.select_node("param[@name='ZebFile']")) spans.emplace_back(Start(e), Stop(e));
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
      EXPECT_GE(spans[i].first, spans[i - 1].second - 1e-6)
          << "a clip at " << spans[i].first << " while the one from " << spans[i - 1].first << " plays";
  }
}

class InsideTheMovie : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.Path();
    setenv("VX_REGISTRY", (root_ + "/registry.txt").c_str(), 1);
    host_ = Host::Open(kExample);
    ASSERT_TRUE(host_);
  }
  void TearDown() override {
    style_.Reset();
    constr::SetInterfaceFactory(nullptr);
    host_.reset();
    testseams::SetModulePath("");
    unsetenv("VX_REGISTRY");
  }

  // The style's shipped data folder beside a module path of the test's own; returns the folder.
  std::string UseModule(const std::string& folder, const std::string& module) {
    const std::string data = root_ + "/" + module;
    std::filesystem::remove_all(data);
    std::filesystem::copy(std::string(VX_SOURCE_DIR) + "/styles/" + folder + "/data", data,
                          std::filesystem::copy_options::recursive);
    testseams::SetModulePath(root_ + "/" + module + ".so");
    return data;
  }

  // The movie of the example at `seconds` (0: the project's own length) as a document.
  void Make(IVXStyle* style, float seconds, pugi::xml_document& doc) {
    style_ = ComPtr<IVXStyle>(style);
    if (seconds > 0.0f) host_->Session().Preferences().duration = seconds;
    ASSERT_EQ(style_->Initialize(), S_OK);
    const std::string xtl = movietest::MakeMovie(style_.Get(), *host_);
    ASSERT_TRUE(doc.load_string(xtl.c_str()));
  }

  static std::vector<double> FlashStarts(const pugi::xml_document& doc) {
    std::vector<double> starts;
    for (pugi::xpath_node n : doc.select_nodes("/timeline/group[@type='video']/composite/effect"))
      if (n.node().select_node("param[@name='FlashWidth']")) starts.push_back(Start(n.node()));
    std::sort(starts.begin(), starts.end());
    return starts;
  }

  testfs::TempFolder temp_{"vxbounds"};
  std::string root_;
  std::unique_ptr<Host> host_;
  ComPtr<IVXStyle> style_;
};

// The example's music has its events at 4, 8, 16, 24, 32 and 40 s (strengths 0.6, 0.9, 1.0, 0.7,
// 1.0, 0.8). At 16, 32 and 40 s the movie ends on one of them, the strongest in reach at 16 and 32.
TEST_F(InsideTheMovie, KovridEndingOnAStrongEvent) {
  for (float seconds : {16.0f, 32.0f, 40.0f}) {
    SCOPED_TRACE(seconds);
    UseModule("kovrid", "Y31902_Kovrid");
    pugi::xml_document doc;
    ASSERT_NO_FATAL_FAILURE(Make(new StyleObject<Kovrid>(), seconds, doc));
    EXPECT_DOUBLE_EQ(MovieEnd(doc), seconds);
    ExpectInsideTheMovie(doc);
    // No flash on the movie's last instant.
    for (double start : FlashStarts(doc)) EXPECT_LT(start, seconds);
  }
}

// Flashes on every event in reach: at 60 a minute over the 16 s movie the events at 4, 8 and 16 s
// are all kept (trunc((16 - 4) x 60 / 60) = 12 is more than the 3 there are), and both runs of the
// flashes (the style's own and the generic compositors') place one on each. The one at 16 s, the
// movie's last instant, would start where the last video clip ends: it is not laid, and nothing of
// the timeline ends after that clip.
TEST_F(InsideTheMovie, AFlashOnTheLastInstantIsNotLaid) {
  const std::string data = UseModule("kovrid", "Y31902_Kovrid");
  std::ofstream(data + "/Y31902_Kovrid.spec")
      << "<?xml version=\"1.0\"?><style><parameters><Flashes><Rate>60</Rate><NumVariants>3</NumVariants>"
         "</Flashes></parameters></style>";
  pugi::xml_document doc;
  ASSERT_NO_FATAL_FAILURE(Make(new StyleObject<Kovrid>(), 16.0f, doc));
  EXPECT_DOUBLE_EQ(MovieEnd(doc), 16.0);
  EXPECT_EQ(FlashStarts(doc), (std::vector<double>{4, 4, 8, 8}));
  ExpectInsideTheMovie(doc);
}

using MakeStyle = std::function<IVXStyle*()>;
struct PhotoStyle {
  const char* folder;
  const char* module;
  MakeStyle make;
};
const PhotoStyle kBramel = {"bramel", "Y31903_Bramel",
                            [] { return static_cast<IVXStyle*>(new StyleObject<Bramel>()); }};
const PhotoStyle kZerlo = {"zerlo", "Y31904_Zerlo", [] { return static_cast<IVXStyle*>(new StyleObject<Zerlo>()); }};
const PhotoStyle kWistor = {"wistor", "Y31905_Wistor",
                            [] { return static_cast<IVXStyle*>(new StyleObject<Wistor>()); }};

TEST_F(InsideTheMovie, ThePhotoStylesOverTheirShippedLists) {
  for (const PhotoStyle& s : {kBramel, kZerlo, kWistor}) {
    SCOPED_TRACE(s.module);
    UseModule(s.folder, s.module);
    pugi::xml_document doc;
    ASSERT_NO_FATAL_FAILURE(Make(s.make(), 0.0f, doc));
    ExpectInsideTheMovie(doc);
    ExpectClipsOneAfterAnother(doc);
  }
}

// A list of 300 landscape clips, the style's own clips in turn, each with an effect under and a
// flash over it at ranges of every kind: inside [0, 1] (the effect plays in that share of its
// clip), and outside it, reversed or beyond any timeline (the effect is left out, the clip stays).
// Chained over the footage, every link, effect and flash stays inside its cut.
TEST_F(InsideTheMovie, ZerloAndWistorOverALongGeneratedList) {
  const char* const ranges[][2] = {{"0", "1"},      {"0", "0.2"},   {"0.8", "1"},   {"0.3", "0.3"}, {"0.25", "0.75"},
                                   {"-0.5", "0.2"}, {"0.8", "1.3"}, {"0.7", "0.3"}, {"1e30", "1"},  {"0", "1e999"}};
  const std::size_t kinds = sizeof ranges / sizeof ranges[0];
  for (const PhotoStyle& s : {kZerlo, kWistor}) {
    SCOPED_TRACE(s.module);
    const std::string data = UseModule(s.folder, s.module);
    std::vector<std::string> clips;
    for (const auto& f : std::filesystem::directory_iterator(data)) {
      const std::string name = f.path().filename().string();
      if (name.ends_with(".zeb") && name.find("portrait") == std::string::npos)
        clips.push_back(name.substr(0, name.size() - 4));
    }
    std::sort(clips.begin(), clips.end());
    ASSERT_FALSE(clips.empty());
    std::string xml = "<?xml version=\"1.0\"?><photozebs><portrait><clip name=\"" +
                      std::string(s.folder == std::string("zerlo") ? "calm-portrait" : "pop-portrait") +
                      "\"/></portrait><landscape>";
    for (std::size_t i = 0; i < 300; ++i) {
      const auto& under = ranges[i % kinds];
      const auto& over = ranges[(i / kinds + i) % kinds];
      xml += "<clip name=\"" + clips[i % clips.size()] + "\" speed=\"" + (i % 3 == 0 ? "1.5" : "1") +
             "\"><underfx><Enrich start=\"" + under[0] + "\" stop=\"" + under[1] +
             "\"/></underfx><overfx><Flash start=\"" + over[0] + "\" stop=\"" + over[1] + "\"/></overfx></clip>";
    }
    xml += "</landscape><globalfx><Grainy/></globalfx></photozebs>";
    std::ofstream(data + "/photo-anims.xml") << xml;
    pugi::xml_document doc;
    ASSERT_NO_FATAL_FAILURE(Make(s.make(), 0.0f, doc));
    ExpectInsideTheMovie(doc);
    ExpectClipsOneAfterAnother(doc);
    // The clips were laid, with their effects.
    EXPECT_FALSE(doc.select_nodes("//effect[param[@name='ZebFile']]").empty());
  }
}

}  // namespace
}  // namespace style
