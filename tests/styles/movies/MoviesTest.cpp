// The bundled example as a user makes it with each photo style through `vxhost`: the movie in full
// quality and both cards, each compared node by node with the XTL files beside this test, and a few
// facts about each style's movie checked on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "tests/common/ToolRun.h"
#include "tests/common/XtlCompare.h"
#include "tests/platform/registry/TempStore.h"

namespace {

using tooltest::Slurp;

namespace fs = std::filesystem;

const std::string kExampleFolder = std::string(VX_SOURCE_DIR) + "/examples/holiday";
const std::string kExample = kExampleFolder + "/project.json";

// The example's folder written as $EXAMPLE and the modules' folder as $BIN, so the files compare wherever the tree lies.
std::string Portable(std::string xtl) {
  const std::string from = kExampleFolder + "/";
  for (size_t at = xtl.find(from); at != std::string::npos; at = xtl.find(from, at))
    xtl.replace(at, from.size(), "$EXAMPLE/");
  const std::string bin = std::string(VX_BIN_DIR) + "/";
  for (size_t at = xtl.find(bin); at != std::string::npos; at = xtl.find(bin, at))
    xtl.replace(at, bin.size(), "$BIN/");
  return xtl;
}

class Movies : public TempStore {
 protected:
  void SetUp() override {
    TempStore::SetUp();
    ASSERT_TRUE(tooltest::RegisterTheStyles(dir_));
  }

  int Run(std::vector<std::string> args) {
    const tooltest::Result r = tooltest::RunTool(dir_, std::move(args));
    err_ = r.err;
    return r.exitCode;
  }

  // Makes NAME.xtl (the movie, or a card with "--title"/"--credits"), compares it with the
  // checked-in file and loads it into doc. On a difference the file made is kept in the build
  // folder for review; the source tree is never written.
  void Make(const std::string& style, const std::string& name, const std::string& card, pugi::xml_document& doc) {
    const std::string made = dir_ + "/" + name;
    std::vector<std::string> args = {card.empty() ? "construct" : "card", kExample, "--style", style, "--out", made};
    if (!card.empty()) args.push_back(card);
    ASSERT_EQ(Run(args), 0) << err_;
    const std::string actual = Portable(Slurp(made));
    const std::string diff = xtltest::FirstDifference(Slurp(std::string(VX_TEST_DATA_DIR) + "/" + name), actual);
    if (!diff.empty()) {
      const std::string kept = (fs::current_path() / (name + ".actual")).string();
      std::ofstream(kept, std::ios::binary) << actual;
      ADD_FAILURE() << name << " differs at " << diff << "; what was made is in " << kept;
    }
    ASSERT_TRUE(doc.load_string(actual.c_str()));
  }

  // The three files of a style; the cards' lengths are the last stop in them.
  void MakeAll(const std::string& style, pugi::xml_document& movie, double* titleLength, double* creditsLength) {
    std::string lower = style;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    ASSERT_NO_FATAL_FAILURE(Make(style, lower + ".xtl", "", movie));
    pugi::xml_document title, credits;
    ASSERT_NO_FATAL_FAILURE(Make(style, lower + "-title.xtl", "--title", title));
    ASSERT_NO_FATAL_FAILURE(Make(style, lower + "-credits.xtl", "--credits", credits));
    *titleLength = LastStop(title);
    *creditsLength = LastStop(credits);
  }

  static double LastStop(const pugi::xml_document& doc) {
    double last = 0;
    for (pugi::xpath_node n : doc.select_nodes("//*[@stop]")) last = std::max(last, n.node().attribute("stop").as_double());
    return last;
  }

  static int VideoCuts(const pugi::xml_document& doc) {
    return static_cast<int>(doc.select_nodes("/timeline/group[@type='video']//track/clip").size());
  }

  std::string err_;
};

TEST(XtlCompare, NamesTheFirstDifferingNode) {
  const std::string base =
      R"(<timeline><group type="video"><composite><track><clip start="0"/><clip start="2"/>)"
      R"(<clip start="4.5"/></track></composite><composite><track/></composite></group></timeline>)";
  struct Case {
    std::string actual, difference;
  } cases[] = {
      {base, ""},
      {R"(<timeline><group type="video"><composite><track><clip start="0"/><clip start="2"/>)"
       R"(<clip start="4.25"/></track></composite><composite><track/></composite></group></timeline>)",
       R"(/timeline/group[1]/composite[1]/track[1]/clip[3]/@start: expected "4.5", got "4.25")"},
      {R"(<timeline><group type="video"><composite><track><clip start="0"/><clip start="2"/>)"
       R"(</track></composite><composite><track/></composite></group></timeline>)",
       "/timeline/group[1]/composite[1]/track[1]/clip[3]: expected <clip>, got nothing"},
      {R"(<timeline><group type="video"><composite><track><clip start="0"/><clip start="2"/>)"
       R"(<clip start="4.5"/></track></composite><composite><track><clip/></track></composite></group></timeline>)",
       "/timeline/group[1]/composite[2]/track[1]/clip[1]: unexpected <clip>"},
      {R"(<timeline><group type="video" width="320"><composite><track><clip start="0"/><clip start="2"/>)"
       R"(<clip start="4.5"/></track></composite><composite><track/></composite></group></timeline>)",
       R"(/timeline/group[1]/@width: unexpected attribute "320")"},
      {R"(<timeline><group type="video"><composite><track><clip start="0"/><effect start="2"/>)"
       R"(<clip start="4.5"/></track></composite><composite><track/></composite></group></timeline>)",
       "/timeline/group[1]/composite[1]/track[1]/clip[2]: expected <clip>, got <effect>"},
      {"<timeline", "the actual document does not parse: "},
  };
  for (const Case& c : cases) {
    const std::string d = xtltest::FirstDifference(base, c.actual);
    if (c.difference.ends_with(": ")) EXPECT_TRUE(d.starts_with(c.difference)) << d;
    else EXPECT_EQ(d, c.difference);
  }
}

TEST_F(Movies, Bramel) {
  pugi::xml_document movie;
  double title = 0, credits = 0;
  ASSERT_NO_FATAL_FAILURE(MakeAll("Bramel", movie, &title, &credits));
  // Every transition is a clip-player transition drawing one of the four slides, in the fixed
  // order that starts with slide-left.
  pugi::xpath_node_set transitions = movie.select_nodes("/timeline/group[@type='video']//transition");
  ASSERT_FALSE(transitions.empty());
  for (pugi::xpath_node t : transitions) {
    const std::string file = t.node().select_node("param[@name='ZebFile']/at/@value").attribute().as_string();
    EXPECT_TRUE(file.starts_with("slide-")) << file;
  }
  EXPECT_STREQ(transitions[0].node().select_node("param[@name='ZebFile']/at/@value").attribute().as_string(),
               "slide-left.zeb");
  // The cards last as their text styles say: title 4.5 s, credits 7 s.
  EXPECT_DOUBLE_EQ(title, 4.5);
  EXPECT_DOUBLE_EQ(credits, 7.0);
}

// Zerlo and Wistor join their cuts plainly; the only transition is the 0.4 s FADE where two cuts
// show continuous footage of one clip.
void ExpectPlainCuts(const pugi::xml_document& movie) {
  for (pugi::xpath_node n : movie.select_nodes("/timeline/group[@type='video']//transition")) {
    pugi::xml_node t = n.node();
    EXPECT_NEAR(t.attribute("stop").as_double() - t.attribute("start").as_double(), 0.4, 1e-6);
    // The cut fading in follows the transition on its track; the cut fading out ends where the
    // transition ends, on the track below.
    pugi::xml_node after = t.next_sibling("clip"), before;
    for (pugi::xml_node c : t.parent().previous_sibling("track").children("clip"))
      if (c.attribute("stop").as_double() == t.attribute("stop").as_double()) before = c;
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after.attribute("start").as_double(), t.attribute("start").as_double());
    EXPECT_STREQ(before.attribute("src").as_string(), after.attribute("src").as_string());
    EXPECT_NE(std::string(after.attribute("src").as_string()), "");
  }
}

// A chain of clips on a video cut plays its clips one after another, each with its under- and
// over-effects in its own share of the cut: no two clips of the clip player on one track overlap.
void ExpectClipsOneAfterAnother(const pugi::xml_document& movie) {
  int clips = 0;
  for (pugi::xpath_node track : movie.select_nodes("/timeline/group[@type='video']//track")) {
    std::vector<std::pair<double, double>> spans;
    for (pugi::xml_node e : track.node().children("effect")) {
      if (e.select_node("param[@name='ZebFile']")) {
        spans.emplace_back(e.attribute("start").as_double(), e.attribute("stop").as_double());
      }
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i) {
      EXPECT_GE(spans[i].first, spans[i - 1].second - 1e-6)
          << "a clip at " << spans[i].first << " while the one from " << spans[i - 1].first << " plays";
    }
    clips += static_cast<int>(spans.size());
  }
  EXPECT_GT(clips, 0);
}

TEST_F(Movies, ZerloAndWistor) {
  pugi::xml_document zerlo, wistor;
  double zerloTitle = 0, zerloCredits = 0, wistorTitle = 0, wistorCredits = 0;
  ASSERT_NO_FATAL_FAILURE(MakeAll("Zerlo", zerlo, &zerloTitle, &zerloCredits));
  ASSERT_NO_FATAL_FAILURE(MakeAll("Wistor", wistor, &wistorTitle, &wistorCredits));
  ExpectPlainCuts(zerlo);
  ExpectPlainCuts(wistor);
  ExpectClipsOneAfterAnother(zerlo);
  ExpectClipsOneAfterAnother(wistor);
  // Wistor's quick clips cut the same 45 s more often than Zerlo's calm ones.
  EXPECT_GT(VideoCuts(wistor), VideoCuts(zerlo));
  // The cards: Zerlo 5 s and 7 s, Wistor 3.5 s and 6 s, as their text styles say.
  EXPECT_DOUBLE_EQ(zerloTitle, 5.0);
  EXPECT_DOUBLE_EQ(zerloCredits, 7.0);
  EXPECT_DOUBLE_EQ(wistorTitle, 3.5);
  EXPECT_DOUBLE_EQ(wistorCredits, 6.0);
}


// What an effect is: a clip of the clip player by its name ("000", "015t", "017_end"), "flash",
// "fade" (effect type 16), or "other".
std::string Kind(const pugi::xml_node& e) {
  const std::string zeb = e.select_node("param[@name='ZebFile']/at/@value").attribute().as_string();
  if (zeb.ends_with(".zeb")) return zeb.substr(0, zeb.size() - 4);
  if (e.select_node("param[@name='FlashWidth']")) return "flash";
  if (e.select_node("param[@name='EffectType']/at[@value='16']")) return "fade";
  return "other";
}

double Start(const pugi::xml_node& n) { return n.attribute("start").as_double(); }
double Stop(const pugi::xml_node& n) { return n.attribute("stop").as_double(); }

// The first key of a parameter: its value.
double Value(const pugi::xml_node& e, const char* param) {
  return e.select_node((std::string("param[@name='") + param + "']/*[1]/@value").c_str()).attribute().as_double();
}

TEST_F(Movies, Kovrid) {
  pugi::xml_document movie;
  double title = 0, credits = 0;
  ASSERT_NO_FATAL_FAILURE(MakeAll("Kovrid", movie, &title, &credits));
  const double kLength = 45.0;  // the project's duration
  pugi::xml_node video = movie.select_node("/timeline/group[@type='video']").node();
  ASSERT_TRUE(video);

  // The footage and pictures tile the whole 45 s without a gap, and the music is laid under all of it.
  std::vector<pugi::xml_node> cuts;
  for (pugi::xpath_node n : video.select_nodes(".//track/clip")) cuts.push_back(n.node());
  ASSERT_FALSE(cuts.empty());
  std::sort(cuts.begin(), cuts.end(), [](const pugi::xml_node& a, const pugi::xml_node& b) { return Start(a) < Start(b); });
  double covered = 0;
  for (const pugi::xml_node& c : cuts) {
    EXPECT_LE(Start(c), covered + 1e-6) << "a gap before " << Start(c);
    covered = std::max(covered, Stop(c));
  }
  EXPECT_DOUBLE_EQ(Start(cuts.front()), 0.0);
  EXPECT_DOUBLE_EQ(covered, kLength);
  pugi::xml_node music = movie.select_node("/timeline/group[@type='audio']//clip[@userid='301']").node();
  ASSERT_TRUE(music);
  EXPECT_DOUBLE_EQ(Start(music), 0.0);
  EXPECT_DOUBLE_EQ(Stop(music), kLength);

  // The effects over the whole movie, in the order they were composed: the generic compositors'
  // (here the second run of the flashes), the ending clip, the clip sequence, the first run of
  // the flashes, the closing fade. The music's events inside the 45 s are at 4, 8, 16, 24, 32
  // and 40 s (strengths 0.6, 0.9, 1.0, 0.7, 1.0, 0.8), all more than the 0.2 s window apart;
  // at 8 a minute over 4..40 s that is trunc(36 * 8 / 60) = 4 events, the strongest: 8, 16, 32, 40.
  std::vector<pugi::xml_node> top;
  std::vector<std::string> kinds;
  for (pugi::xpath_node n : video.select_nodes("composite/effect")) {
    top.push_back(n.node());
    kinds.push_back(Kind(n.node()));
  }
  const std::vector<double> kEvents = {8, 16, 32, 40};
  const std::size_t flashes = kEvents.size();
  ASSERT_GE(top.size(), 2 * flashes + 4);
  const std::size_t sequenceBegin = flashes + 1, sequenceEnd = top.size() - flashes - 1;
  EXPECT_EQ(kinds[flashes], "017_end");
  EXPECT_EQ(kinds.back(), "fade");
  for (std::size_t run : {std::size_t{0}, sequenceEnd}) {
    for (std::size_t i = 0; i < flashes; ++i) {
      const pugi::xml_node f = top[run + i];
      ASSERT_EQ(kinds[run + i], "flash") << run + i;
      EXPECT_STREQ(f.attribute("clsid").as_string(), "{AA478751-468A-41AB-9D97-263B6580FE8C}");
      // Each flash lasts 0.2 s from its event.
      EXPECT_DOUBLE_EQ(Start(f), kEvents[i]);
      EXPECT_NEAR(Stop(f) - Start(f), 0.2, 1e-6);
      // One size for width and height, 0.2 times a draw in [1, 2); the position outside the
      // clear bands of the parameter file (0.6 across, 0.5 up and down); no colour, no type.
      const double width = Value(f, "FlashWidth");
      EXPECT_EQ(width, Value(f, "FlashHeight"));
      EXPECT_GE(width, 0.2);
      EXPECT_LT(width, 0.4);
      const double x = Value(f, "FlashXPos"), y = Value(f, "FlashYPos");
      EXPECT_TRUE((x >= 0 && x < 0.2) || (x >= 0.8 && x <= 1)) << x;
      EXPECT_TRUE((y >= 0 && y < 0.25) || (y >= 0.75 && y <= 1)) << y;
      EXPECT_FALSE(f.select_node("param[@name='FlashColor']"));
      EXPECT_FALSE(f.select_node("param[@name='EffectType']"));
    }
  }

  // The clip sequence: "000", "001", ... in time order from the start, the last group always
  // "016". Each clip ends where the transition clip that leads out of it begins ("016" is led out
  // by "015t") and the next clip, or the ending clip, begins where that transition ends.
  ASSERT_GE(sequenceEnd - sequenceBegin, 2u);
  pugi::xml_node ending = top[flashes];
  EXPECT_DOUBLE_EQ(Start(top[sequenceBegin]), 0.0);
  for (std::size_t i = sequenceBegin; i < sequenceEnd; ++i) {
    char expected[8];
    std::snprintf(expected, sizeof expected, "%03d", static_cast<int>(i - sequenceBegin));
    const bool last = i + 1 == sequenceEnd;
    EXPECT_EQ(kinds[i], last ? "016" : expected);
    const pugi::xml_node next = last ? ending : top[i + 1];
    const std::string leadOut = last ? "015t" : kinds[i] + "t";
    bool found = false;
    for (pugi::xpath_node t : video.select_nodes(".//transition")) {
      if (Kind(t.node()) != leadOut) continue;
      found = true;
      EXPECT_NEAR(Start(t.node()), Stop(top[i]), 1e-5) << leadOut;
      EXPECT_NEAR(Stop(t.node()), Start(next), 1e-5) << leadOut;
    }
    EXPECT_TRUE(found) << "no " << leadOut;
  }

  // The ending clip "017_end" (8 s) covers the last cuts to the end, at least 0.8 of its length
  // (6.4 s): it begins where a cut ends, and the cut after that one ends too late to leave 6.4 s.
  EXPECT_DOUBLE_EQ(Stop(ending), kLength);
  const double s = Start(ending);
  EXPECT_GE(kLength - s, 6.4 - 1e-6);
  bool atACut = false;
  for (const pugi::xml_node& c : cuts) {
    if (std::abs(Stop(c) - s) < 1e-5) {
      atACut = true;
    } else if (Stop(c) > s) {
      EXPECT_GT(Stop(c), kLength - 6.4) << "the ending could begin at " << Stop(c);
    }
  }
  EXPECT_TRUE(atACut) << s;

  // The closing fade over the whole movie: "Mix" 1 until 8 s (the file's Duration) before
  // u = s + 0.3 (45 - s), 0 from u to the end.
  const pugi::xml_node fade = top.back();
  EXPECT_STREQ(fade.attribute("clsid").as_string(), "{AA478751-468A-41AB-9D97-263B6580FE8C}");
  EXPECT_DOUBLE_EQ(Start(fade), 0.0);
  EXPECT_DOUBLE_EQ(Stop(fade), kLength);
  EXPECT_EQ(Value(fade, "MixNonlinearity"), -1.0);
  const double u = s + (kLength - s) * 0.3;
  struct Key {
    std::string kind;
    double time, value;
  };
  const std::vector<Key> keys = {{"at", 0, 1}, {"at", u - 8, 1}, {"linear", u, 0}, {"linear", kLength, 0}};
  std::vector<pugi::xml_node> mix;
  for (pugi::xml_node k : fade.select_node("param[@name='Mix']").node().children()) mix.push_back(k);
  ASSERT_EQ(mix.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(mix[i].name(), keys[i].kind) << i;
    EXPECT_NEAR(mix[i].attribute("time").as_double(), keys[i].time, 1e-4) << i;
    EXPECT_EQ(mix[i].attribute("value").as_double(), keys[i].value) << i;
  }

  // The transitions: at 120 beats a minute, 2 to 3 beats (the style's curve) are 1 to 1.5 s.
  // Every overlap is that long, so a boundary inside a clip group keeps a quarter of it (0.25 to
  // 0.375 s) and none becomes a plain cut: one transition for each boundary. Besides the clip
  // transitions they are all the style's one kind, FADE.
  const pugi::xpath_node_set transitions = video.select_nodes(".//transition");
  EXPECT_EQ(transitions.size() + 1, cuts.size());
  for (pugi::xpath_node n : transitions) {
    const pugi::xml_node t = n.node();
    const double length = Stop(t) - Start(t);
    bool insideAGroup = false;
    for (std::size_t i = sequenceBegin; i < sequenceEnd; ++i)
      if (Start(t) > Start(top[i]) && Stop(t) < Stop(top[i])) insideAGroup = true;
    if (Kind(t) == "other") {
      EXPECT_STREQ(t.attribute("clsid").as_string(), "{16B280C5-EE70-11D1-9066-00C04FD9189D}");
    } else {
      EXPECT_TRUE(Kind(t).ends_with("t")) << Kind(t);
      EXPECT_FALSE(insideAGroup) << Kind(t);
    }
    EXPECT_GE(length, insideAGroup ? 0.25 - 1e-5 : 1.0 - 1e-5) << Start(t);
    EXPECT_LE(length, insideAGroup ? 0.375 + 1e-5 : 1.5 + 1e-5) << Start(t);
  }

  // The cards last as long as their background clips, title-bg 5 s and credits-bg 7 s.
  EXPECT_DOUBLE_EQ(title, 5.0);
  EXPECT_DOUBLE_EQ(credits, 7.0);
}

}  // namespace
