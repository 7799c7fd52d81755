// The bundled example as a user makes it with each photo style through `vxhost`: the movie in full
// quality and both cards, each compared node by node with the XTL files beside this test, and a few
// facts about each style's movie checked on their own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/XtlCompare.h"
#include "tests/platform/registry/TempStore.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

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
    for (const char* module : {"Y31903_Bramel", "Y31904_Zerlo", "Y31905_Wistor"}) {
      ASSERT_EQ(Run({"register", std::string(VX_BIN_DIR) + "/" + module + ".so"}), 0) << module;
    }
  }

  int Run(std::vector<std::string> args) {
    std::string tool = std::string(VX_BIN_DIR) + "/vxhost";
    args.insert(args.begin(), tool);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string outPath = dir_ + "/stdout", errPath = dir_ + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    err_ = Slurp(errPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

TEST_F(Movies, ZerloAndWistor) {
  pugi::xml_document zerlo, wistor;
  double zerloTitle = 0, zerloCredits = 0, wistorTitle = 0, wistorCredits = 0;
  ASSERT_NO_FATAL_FAILURE(MakeAll("Zerlo", zerlo, &zerloTitle, &zerloCredits));
  ASSERT_NO_FATAL_FAILURE(MakeAll("Wistor", wistor, &wistorTitle, &wistorCredits));
  ExpectPlainCuts(zerlo);
  ExpectPlainCuts(wistor);
  // Wistor's quick clips cut the same 45 s more often than Zerlo's calm ones.
  EXPECT_GT(VideoCuts(wistor), VideoCuts(zerlo));
  // The cards: Zerlo 5 s and 7 s, Wistor 3.5 s and 6 s, as their text styles say.
  EXPECT_DOUBLE_EQ(zerloTitle, 5.0);
  EXPECT_DOUBLE_EQ(zerloCredits, 7.0);
  EXPECT_DOUBLE_EQ(wistorTitle, 3.5);
  EXPECT_DOUBLE_EQ(wistorCredits, 6.0);
}

}  // namespace
