// `vxhost card` as a user runs it, with the text test module registered: the bundled example's
// title and credits cards compared with checked-in XTL documents, and the error rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "tests/common/ToolRun.h"
#include "tests/platform/registry/TempStore.h"

using ::testing::HasSubstr;

namespace {

using tooltest::Result;
using tooltest::Slurp;

const std::string kBin = VX_BIN_DIR;
const std::string kModule = kBin + "/vxtesttext_Bramel.so";
const std::string kProject = std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json";

class HostCard : public TempStore {
 protected:
  void SetUp() override {
    TempStore::SetUp();
    Result r = Run({"register", kModule});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  Result Run(std::vector<std::string> args) { return tooltest::RunTool(dir_, std::move(args)); }

  // The document with the build folder written as ${BIN}, so that the checked-in file does not
  // depend on where the tree is built.
  static std::string Portable(std::string xtl) {
    for (std::size_t at = xtl.find(kBin); at != std::string::npos; at = xtl.find(kBin, at))
      xtl.replace(at, kBin.size(), "${BIN}");
    return xtl;
  }

  // Compares with the checked-in document; on a mismatch the actual one is written beside the
  // test's build folder for review.
  static void ExpectSameAs(const std::string& actual, const std::string& expectedName) {
    const std::string expected = Slurp(std::string(VX_TEST_DATA_DIR) + "/expected/" + expectedName);
    if (actual != expected) {
      const std::string written = std::filesystem::current_path().string() + "/actual_" + expectedName;
      std::ofstream(written, std::ios::binary) << actual;
      ADD_FAILURE() << expectedName << " differs from the rendered card; the rendered one is " << written;
    }
  }

  static pugi::xml_node TextEffect(const pugi::xml_document& doc) {
    return doc.select_node("/timeline/group[@type='video']/composite/track/effect[@clsid='{AA478771-468A-41AB-9D97-263B6580FE8C}']")
        .node();
  }
  static std::vector<std::string> Values(pugi::xml_node effect, const char* name) {
    std::vector<std::string> v;
    for (pugi::xml_node p : effect.children("param"))
      if (std::string(p.attribute("name").value()) == name)
        for (pugi::xml_node k : p.children()) v.push_back(std::string(k.name()) + "@" + k.attribute("time").value() + "=" + k.attribute("value").value());
    return v;
  }
};

TEST_F(HostCard, TitleOfTheBundledExample) {
  const std::string out = dir_ + "/title.xtl";
  Result r = Run({"card", kProject, "--style", "bramel", "--title", "--out", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // T = 4.5 s, of which the 1 s dissolve overlaps the production.
  EXPECT_EQ(r.out, "title card (full quality): 4.50 s, 3.50 s of it before the production\nwritten: " + out + "\n");
  const std::string xtl = Portable(Slurp(out));
  ExpectSameAs(xtl, "holiday_title.xtl");

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xtl.c_str()));
  // The project's output format: 320 x 240 at 25 frames per second.
  pugi::xml_node group = doc.select_node("/timeline/group[@type='video']").node();
  EXPECT_STREQ(group.attribute("width").value(), "320");
  EXPECT_STREQ(group.attribute("framerate").value(), "25");
  pugi::xml_node text = TextEffect(doc);
  ASSERT_TRUE(text);
  // The default title of locale 1033; T = 4.5, fades of 1.5: keys at 0, 1.5, 3, 4.5.
  EXPECT_EQ(Values(text, "TextString"), std::vector<std::string>{"at@0={My Movie}"});
  EXPECT_EQ(Values(text, "TextFade"), (std::vector<std::string>{"at@0=0", "linear@1.5=1", "linear@3=1", "linear@4.5=0"}));
  EXPECT_EQ(Values(text, "CharHeight"),
            (std::vector<std::string>{"at@0=-1", "linear@1.5=-29", "linear@3=-29", "linear@4.5=-29"}));
  // 0.025 of the 320-pixel width is 8 pixels.
  EXPECT_EQ(Values(text, "OutlineWidth"), std::vector<std::string>{"at@0=8"});
  // The foreground glow over the first half of the card (start 0, stop 0.5 of 4.5 s), on top.
  pugi::xml_node glow = text.next_sibling("effect");
  EXPECT_STREQ(glow.attribute("clsid").value(), "{46754C1C-1AEC-4EDC-A735-527FAEDB28F2}");
  EXPECT_STREQ(glow.attribute("stop").value(), "2.25");
  // The picture, found through the data file's backslash path, under the text.
  EXPECT_THAT(xtl, HasSubstr("${BIN}/vxtesttext_Bramel/pictures/sunrise.png"));
}

TEST_F(HostCard, CreditsOfTheBundledExample) {
  const std::string out = dir_ + "/credits.xtl";
  Result r = Run({"card", kProject, "--style", "Y31903_Bramel.BramelText", "--credits", "--text", "Thanks!", "--out", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // T = 6 s, of which the 1 s dissolve overlaps the production.
  EXPECT_EQ(r.out, "credits card (full quality): 6.00 s, 5.00 s of it after the production\nwritten: " + out + "\n");
  const std::string xtl = Portable(Slurp(out));
  ExpectSameAs(xtl, "holiday_credits.xtl");

  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xtl.c_str()));
  pugi::xml_node text = TextEffect(doc);
  ASSERT_TRUE(text);
  // T = 6, fade-out 1, dissolve 1: W = 4 and 7 characters, one every 0.5 s.
  std::vector<std::string> typed = Values(text, "TextString");
  ASSERT_EQ(typed.size(), 9u);  // the constant text, then the empty text and seven prefixes
  EXPECT_EQ(typed[1], "at@0={}");
  EXPECT_EQ(typed[2], "at@0.5={T}");
  EXPECT_EQ(typed[8], "at@3.5={Thanks!}");
  // A = min(1.5, 2.4) = 1.5, B = max(5, 3.6) = 5: white on navy, then swapped.
  EXPECT_EQ(Values(text, "TextColorB"), (std::vector<std::string>{"at@0=255", "linear@1.5=255", "linear@5=64"}));
  EXPECT_EQ(Values(text, "BkgndColorB"), (std::vector<std::string>{"at@0=64", "linear@1.5=64", "linear@5=255"}));
  // The chime over the whole card.
  pugi::xml_node sound = doc.select_node("/timeline/group[@type='audio']/composite/track/clip").node();
  ASSERT_TRUE(sound);
  EXPECT_STREQ(sound.attribute("src").value(), "${BIN}/vxtesttext_Bramel/sounds/chime.wav");
  EXPECT_STREQ(sound.attribute("stop").value(), "6");
}

TEST_F(HostCard, PreviewUsesThePreviewFormat) {
  const std::string out = dir_ + "/preview.xtl";
  Result r = Run({"card", kProject, "--style", "Bramel", "--title", "--preview", "--out", out});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(out.c_str()));
  pugi::xml_node group = doc.select_node("/timeline/group[@type='video']").node();
  EXPECT_STREQ(group.attribute("previewmode").value(), "1");
  EXPECT_STREQ(group.attribute("framerate").value(), "12");
}

TEST_F(HostCard, Errors) {
  const std::string out = dir_ + "/none.xtl";
  struct Row {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Row> rows = {
      {{"card", kProject, "--style", "Kovrid", "--title", "--out", out}, "no registered text class is named 'Kovrid'"},
      {{"card", kProject, "--style", "Bramel", "--title", "--text", "", "--out", out},
       "the title card has no text: nothing rendered"},
      {{"card", dir_ + "/missing.json", "--style", "Bramel", "--title", "--out", out}, "missing.json"},
      {{"card", kProject, "--style", "Bramel", "--out", out}, "give one of --title and --credits"},
      {{"card", kProject, "--style", "Bramel", "--title", "--credits", "--out", out}, "give one of --title and --credits"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    Result r = Run(row.args);
    EXPECT_NE(r.exitCode, 0);
    EXPECT_THAT(r.err, HasSubstr(row.message));
    EXPECT_THAT(r.err, ::testing::StartsWith("vxhost: "));
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  // Nor any file beside it: no temporary one left behind.
  for (const auto& e : std::filesystem::directory_iterator(dir_)) EXPECT_NE(e.path().extension(), ".xtl") << e.path();
}

// The card in the asked language: the default title of locale 1041 and the Japanese title font
// row (a CJK locale has its own font); without --locale the language comes from LC_ALL, else
// LANG. The text class is named by its CLSID without braces, as a style may be.
TEST_F(HostCard, TheLocaleChoosesTheDefaultTextAndFont) {
  const std::string japaneseFont = "-14,0,0,0,400,0,0,0,128,0,0,0,0,ＭＳ Ｐ明朝";
  const struct {
    const char* what;
    std::vector<std::string> locale;
    std::vector<std::string> environment;
    std::string title;
  } cases[] = {
      {"--locale 1041", {"--locale", "1041"}, {}, "{マイ ムービー}"},
      {"LANG", {}, {"LANG=ja_JP.UTF-8"}, "{マイ ムービー}"},
      {"LC_ALL before LANG", {}, {"LC_ALL=en_GB.UTF-8", "LANG=ja_JP.UTF-8"}, "{My Movie}"},
      {"neither", {}, {}, "{My Movie}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = dir_ + "/card.xtl";
    std::vector<std::string> args = {"card", kProject, "--style", "61cb7114-3be6-6d4d-975b-75df67e2b21d", "--title", "--out", out};
    args.insert(args.end(), c.locale.begin(), c.locale.end());
    Result r = tooltest::RunTool(dir_, args, c.environment);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(out.c_str()));
    pugi::xml_node text = TextEffect(doc);
    ASSERT_TRUE(text);
    EXPECT_EQ(Values(text, "TextString"), std::vector<std::string>{"at@0=" + c.title});
    const std::vector<std::string> font = Values(text, "FontSetting");
    ASSERT_EQ(font.size(), 1u);
    EXPECT_EQ(font[0] == "at@0=" + japaneseFont, c.title != "{My Movie}") << font[0];
  }
}

// What the text class says of a card, from a copy of the module whose data folder holds the
// title's text-style file of each row: a line of the tool's for each thing the card's data
// lacked (the card is made without it), the reason when the card cannot be made, and the
// card's true overlap with the production.
TEST_F(HostCard, TheCardSaysWhatItsDataLacks) {
  const std::string module = dir_ + "/vxtesttext_Bramel.so";
  const std::string data = dir_ + "/vxtesttext_Bramel/";
  std::filesystem::copy_file(kModule, module);
  std::filesystem::create_directory(data);
  ASSERT_EQ(Run({"register", module}).exitCode, 0);
  const std::string fixtures = std::string(VX_SOURCE_DIR) + "/tests/platform/des/fixtures/";
  std::filesystem::copy_file(fixtures + "damaged-info.avi", data + "damaged.avi");
  // The 25-frame clip made one frame long (0.04 s at 25 per second): its stream header's length
  // field, 32 bytes into the header's data, says 1.
  std::string clip = Slurp(fixtures + "clip.avi");
  const std::size_t strh = clip.find("strh");
  ASSERT_NE(strh, std::string::npos);
  clip.replace(strh + 8 + 32, 4, std::string("\x01\0\0\0", 4));
  std::ofstream(data + "one-frame.avi", std::ios::binary) << clip;
  std::string key(100, 'k');
  std::ofstream(dir_ + "/short.key", std::ios::binary) << key;

  const std::string titleFile = data + "vxtesttext_Bramel_Title.xml";
  const std::string plainLook = ": the title card is rendered in a plain default look, not in the style's own text style\n";
  const auto video = [](const std::string& name) {
    return R"(<?xml version="1.0"?><textstyle><durations total="4.5" dissolve="1"/><background type="video" value=")" +
           name + R"("/></textstyle>)";
  };
  const struct {
    const char* what;
    std::string title;  // the title's text-style file; empty: none
    std::vector<std::string> environment;
    int exitCode;
    std::string out;  // the statement's line, with exit code 0
    std::string err;  // the whole error stream
  } rows[] = {
      {"a text-style file missing", "", {}, 0, "title card (full quality): 4.50 s, 3.50 s of it before the production",
       "vxhost: warning: the text-style file '" + titleFile + "' is missing" + plainLook},
      // The root element is still open where the file ends: the parser stops at its last byte, 53
      // (21 of the declaration, 11 of the root's start tag, 22 of the durations element).
      {"a text-style file damaged", R"(<?xml version="1.0"?><textstyle><durations total="2"/>)", {}, 0,
       "title card (full quality): 4.50 s, 3.50 s of it before the production",
       "vxhost: warning: the text-style file '" + titleFile +
           "' is damaged (it is not well-formed XML: start-end tags mismatch at byte 53)" + plainLook},
      // A 0.04 s card with a dissolve of 1 s lies over the production whole: no part of it is before.
      {"a one-frame background video", video("one-frame.avi"), {}, 0,
       "title card (full quality): 0.04 s, all of it over the production's start", ""},
      {"a damaged background video", video("damaged.avi"), {}, 1, "",
       "vxhost: the card cannot be rendered: the background video '" + data +
           "damaged.avi' cannot be used: it is damaged or not a media file\n"},
      {"a missing background video", video("gone.avi"), {}, 1, "",
       "vxhost: the card cannot be rendered: the background video '" + data + "gone.avi' cannot be used: it is missing\n"},
      // The text-style file names the video with a control character, an escape and a newline
      // (character references 1, 27 and 10): each is shown as \xHH, in one line.
      {"a background video named with controls", video("a&#1;b&#27;[31mRED&#10;.avi"), {}, 1, "",
       "vxhost: the card cannot be rendered: the background video '" + data +
           "a\\x01b\\x1B[31mRED\\x0A.avi' cannot be used: it is missing\n"},
      {"a key file of the wrong size", video("one-frame.avi"), {"VX_DATA_KEY_FILE=" + dir_ + "/short.key"}, 0,
       "title card (full quality): 0.04 s, all of it over the production's start",
       "vxhost: warning: the key file '" + dir_ +
           "/short.key' that VX_DATA_KEY_FILE names holds 100 bytes, not 1024: scrambled data files are read with the "
           "built-in key\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::remove(titleFile);
    if (!row.title.empty()) std::ofstream(titleFile, std::ios::binary) << row.title;
    const std::string out = dir_ + "/card.xtl";
    std::filesystem::remove(out);
    const Result r = tooltest::RunTool(dir_, {"card", kProject, "--style", "Bramel", "--title", "--out", out}, row.environment);
    EXPECT_EQ(r.exitCode, row.exitCode);
    EXPECT_EQ(r.err, row.err);
    if (row.exitCode == 0) {
      EXPECT_EQ(r.out, row.out + "\nwritten: " + out + "\n");
    } else {
      EXPECT_EQ(r.out, "");
      EXPECT_FALSE(std::filesystem::exists(out));
    }
  }
}

// Without --out the card is written beside where the tool runs, named after the project and the
// card, as a movie is.
TEST_F(HostCard, WithoutOutTheCardIsNamedAfterTheProject) {
  const std::string project = dir_ + "/cardnaming" + std::to_string(::getpid()) + ".json";
  std::filesystem::copy_file(kProject, project);
  const std::string expected = std::filesystem::path(project).stem().string() + "-credits.xtl";
  Result r = Run({"card", project, "--style", "Bramel", "--credits"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\nwritten: " + expected + "\n"));
  EXPECT_TRUE(std::filesystem::is_regular_file(expected));
  std::filesystem::remove(expected);
}

}  // namespace
