/*
 * Tests XmlDocument and XmlNode, which load a data file whether plain or scrambled, find a named
 * root and answer typed queries. It also tests the DataFiles helpers under them: plain-file
 * detection, scrambling with a 1024-byte key, whole-file reading, path narrowing and replacing the
 * key through a setting. Helpers write bytes into temporary folders and scramble the fixture files
 * with the key from GetDataFileKey. Dump flattens a tree to text, so two loads can be compared
 * with one EXPECT_EQ. Allocation refusals come from testxml::XmlAllocations, and the key tests
 * re-run this program in a forked child because the key is read once per process.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/crt/Mbcp.h"
#include "support/DataFiles.h"
#include "support/XmlDocument.h"
#include "tests/common/XmlAllocations.h"

namespace fs = std::filesystem;

namespace {

// Folder holding the fixture files style_indented.xml and style_compact.xml.
const fs::path kData = VX_TEST_DATA_DIR;

// A fresh folder made by mkdtemp, removed with everything in it when the object goes out of scope.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "xmltest-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX inside the string's buffer.
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Reads in binary mode, so the bytes come back unchanged; a file that cannot be opened gives an
// empty string.
std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Creates or truncates the file; empty bytes leave an empty file.
void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Widens each char on its own, which is right only for ASCII text.
std::wstring NarrowToWide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Uses DescrambleBuffer to scramble: the key is XORed over the bytes, so the same call scrambles
// and descrambles, as the DataFiles test below checks.
std::string Scramble(const std::string& plain) {
  int keyLength = 0;
  const char* key = GetDataFileKey(&keyLength);
  std::string out(plain.size(), '\0');
  DescrambleBuffer(out.data(), plain.data(), static_cast<int>(plain.size()), key, keyLength);
  return out;
}

// Every node with its name, text and child count, and every attribute of an element, in
// document order: two trees that dump alike hold the same data.
void Dump(const XmlNode& node, std::wstring& out, int depth = 0) {
  // One line per node: depth spaces, name=[text], then the child count.
  out += std::wstring(static_cast<std::size_t>(depth), L' ') + node.GetName() + L"=[" + node.GetText() + L"] " +
         std::to_wstring(node.GetChildCount()) + L"\n";
  // The attribute names come straight from the pugixml node. Each attribute is then fetched again
  // through Select("@name"), so what is dumped is what the wrapper returns.
  const pugi::xml_node element = node.Node().node();
  for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
    const XmlNode attr = node.Select((std::string("@") + a.name()).c_str());
    out += std::wstring(static_cast<std::size_t>(depth + 1), L' ') + L"@" + attr.GetName() + L"=" + attr.GetText() +
           L"\n";
  }
  for (int i = 0; i < node.GetChildCount(); ++i) Dump(node.GetChild(i), out, depth + 1);
}

std::wstring DumpOf(const XmlNode& node) {
  std::wstring out;
  Dump(node, out);
  return out;
}

// The typed values the readers of such a file take from it.
struct Values {
  double dissolve;
  int gain;
  int color;
  int green;
  int blue;
  float speed;
  int tint;
  int count;
  std::wstring caption;
  std::string font;
  int params;
  // The defaulted comparison checks every field, so one EXPECT_EQ compares the whole set of
  // values.
  bool operator==(const Values&) const = default;
};

Values ValuesOf(const XmlNode& root) {
  XmlNode text = root.Select(L"text");
  // SelectNodes narrows only this copy's child list to the param elements; text keeps its full
  // list for the other queries.
  XmlNode params = text;
  params.SelectNodes(L"param");
  // Each default differs from the expected value, so a lookup that fails shows up as a mismatch.
  return {root.Select(L"durations").Select("@dissolve").GetDouble(-1),
          root.Select(L"audioclip/@gaindb").GetLong(99),
          root.Select(L"background/@color").GetLong(0),
          text.Select(L"color/@green").GetInt(255),
          text.Select(L"color/@blue").GetInt(255),
          root.Select(L"parameters/speed").GetFloat(-1),
          root.Select(L"parameters/tint").GetLong(-1),
          root.Select(L"parameters/count").GetLong(-1),
          text.Select(L"caption").GetText(),
          text.Select(L"font/@value").GetTextA(),
          params.GetChildCount()};
}

TEST(XmlDocument, PlainAndScrambledTwinsGiveTheSameTreeAndValues) {
  TempDir dir;
  for (const char* name : {"style_indented.xml", "style_compact.xml"}) {
    SCOPED_TRACE(name);
    const std::string plain = ReadBytes(kData / name);
    const fs::path scrambledPath = dir.path() / (std::string("scrambled_") + name);
    WriteBytes(scrambledPath, Scramble(plain));

    // IsPlainXmlFile returns 1 for the plain file and 0 for its scrambled twin.
    EXPECT_EQ(IsPlainXmlFile((kData / name).wstring().c_str()), 1);
    EXPECT_EQ(IsPlainXmlFile(scrambledPath.wstring().c_str()), 0);

    XmlDocument plainDoc((kData / name).wstring(), L"textstyle");
    XmlDocument scrambledDoc(scrambledPath.wstring(), L"textstyle");
    ASSERT_TRUE(plainDoc.IsValid());
    ASSERT_TRUE(scrambledDoc.IsValid());
    // The two trees must match node for node, and so must the typed values read from them.
    EXPECT_EQ(DumpOf(plainDoc), DumpOf(scrambledDoc));
    EXPECT_EQ(ValuesOf(plainDoc), ValuesOf(scrambledDoc));

    const Values expected{1.25, -10, 0x336699, 16, 0, 1.5f, 255, 12, L"Grüße & 日本語", "-16,0,0,0,400,0,0,0,0,3,2,1,34,Arial",
                          2};
    EXPECT_EQ(ValuesOf(plainDoc), expected);
  }
  // Descrambling happens in memory: nothing new appears in the temporary folder.
  std::size_t files = 0;
  // The loop only counts entries; the two scrambled files written above must be the only ones.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2u);
}

TEST(XmlDocument, IndentedAndCompactTwinsHaveTheSameChildCounts) {
  XmlDocument indented((kData / "style_indented.xml").wstring(), L"textstyle");
  XmlDocument compact((kData / "style_compact.xml").wstring(), L"textstyle");
  ASSERT_TRUE(indented.IsValid());
  ASSERT_TRUE(compact.IsValid());
  const struct {
    const wchar_t* path;
    int children;
  } cases[] = {
      {L".", 6},  // four elements and a comment between them; no white-space text nodes
      {L"text", 7},
      {L"text/param[2]", 1},  // its text
      {L"text/caption", 1},
      {L"parameters", 3},
      {L"durations", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path);
    EXPECT_EQ(indented.Select(c.path).GetChildCount(), c.children);
    EXPECT_EQ(compact.Select(c.path).GetChildCount(), c.children);
  }
  // White space between elements adds no nodes, so the two layouts give the same dump.
  EXPECT_EQ(DumpOf(indented), DumpOf(compact));

  // Comments are nodes named "#comment"; the callers skip them with IsNullOrComment.
  const XmlNode comment = indented.GetChild(3);
  EXPECT_EQ(comment.GetName(), L"#comment");
  EXPECT_TRUE(comment.IsNullOrComment());
  EXPECT_EQ(comment.GetText(), L"the text layer");
  EXPECT_FALSE(indented.GetChild(4).IsNullOrComment());
  EXPECT_EQ(indented.GetChild(4).GetName(), L"text");
  // The text inside an element is a child node of its own, named "#text".
  EXPECT_EQ(indented.Select(L"text/param[2]").GetChild(0).GetName(), L"#text");
}

// A single document loaded from memory with root "v", whose elements hold numbers in many forms.
class XmlGetters : public testing::Test {
 protected:
  void SetUp() override {
    const std::string text =
        "<?xml version=\"1.0\"?><v><hex>#ff</hex><hash>#</hash><mixed>12abc</mixed><word>abc</word>"
        "<empty/><spaced>  -42  </spaced><argb>#FF336699</argb><huge>99999999999</huge><dbl>1.5</dbl>"
        "<exp>-2.5e2x</exp><hexfloat>0x10</hexfloat><inf>inf</inf><at red=\"#7f\" blue=\"\"/>"
        "<hex33>#100000000</hex33><hex40>#123456789A</hex40><hexhuge>#FFFFFFFFFFFFFFFFFFFFFF</hexhuge></v>";
    // ASSERT in SetUp stops the test before its body runs if the buffer does not load.
    ASSERT_TRUE(doc_.LoadBuffer(text.data(), text.size(), L"v"));
  }
  XmlDocument doc_;
};

// GetLong reads a leading integer. "#" starts hexadecimal ("#ff" gives 255, "#7f" 127), while "#"
// alone, a word or empty text gives 0. Trailing junk and surrounding blanks are ignored, and
// 99999999999 is held at 2147483647. GetDouble does not read "#" or "0x" forms or "inf", stops at
// junk ("-2.5e2x" gives -250), and GetLong on "1.5" gives 1. An empty attribute gives 0, and only
// a missing node gives the default.
TEST_F(XmlGetters, NumbersFollowTheDataFileRules) {
  const struct {
    const wchar_t* path;
    int asLong;
    double asDouble;
  } cases[] = {
      {L"hex", 255, 0.0},        {L"hash", 0, 0.0},           {L"mixed", 12, 12.0},
      {L"word", 0, 0.0},         {L"empty", 0, 0.0},          {L"spaced", -42, -42.0},
      {L"argb", static_cast<int>(0xFF336699u), 0.0},          {L"huge", 2147483647, 99999999999.0},
      {L"dbl", 1, 1.5},          {L"exp", -2, -250.0},        {L"hexfloat", 0, 0.0},
      {L"inf", 0, 0.0},          {L"at/@red", 127, 0.0},      {L"at/@blue", 0, 0.0},
      {L"missing", -7, -7.5},    {L"at/@green", -7, -7.5},
      // Hexadecimal beyond 32 bits is held at 0xFFFFFFFF (-1 as an int), not cut to its low bits
      // (which would give 0 and 0x3456789A).
      {L"hex33", -1, 0.0},       {L"hex40", -1, 0.0},         {L"hexhuge", -1, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path);
    const XmlNode n = doc_.Select(c.path);
    EXPECT_EQ(n.GetLong(-7), c.asLong);
    EXPECT_EQ(n.GetInt(-7), c.asLong);
    EXPECT_EQ(n.GetDouble(-7.5), c.asDouble);
    // The float expected is the double expected, narrowed to float.
    EXPECT_EQ(n.GetFloat(-7.5f), static_cast<float>(c.asDouble));
  }
}

TEST_F(XmlGetters, MissingNodesAnswerWithTheDefault) {
  const XmlNode none = doc_.Select(L"nothing/here");
  EXPECT_FALSE(none.IsValid());
  EXPECT_TRUE(none.IsNullOrComment());
  EXPECT_EQ(none.GetChildCount(), 0);
  EXPECT_FALSE(none.GetChild(0).IsValid());
  EXPECT_EQ(none.GetText(L"dflt"), L"dflt");
  EXPECT_EQ(none.GetText(), L"");
  EXPECT_EQ(none.GetTextA("dflt"), "dflt");
  EXPECT_EQ(none.GetTextA(), "");
  EXPECT_EQ(none.GetTextA(L"wide dflt"), "wide dflt");
  // A wide default of 300 characters comes back cut to 255 bytes.
  EXPECT_EQ(none.GetTextA(std::wstring(300, L'x').c_str()).size(), 255u);
  EXPECT_FALSE(none.Select(L"@a").IsValid());
  EXPECT_FALSE(doc_.GetChild(99).IsValid());
  EXPECT_FALSE(doc_.GetChild(-1).IsValid());
  // A malformed XPath gives an invalid node instead of an exception.
  EXPECT_FALSE(doc_.Select(L"[[not xpath").IsValid());
}

TEST_F(XmlGetters, NumbersDoNotDependOnTheLocale) {
  // A locale whose decimal separator is a comma, made for this test when the system has none.
  TempDir dir;
  // setlocale's result can be overwritten by later calls, so it is copied into a string before the
  // locale is changed.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  // Tries the system's own locale first. If there is none, one is built with localedef into the
  // temporary folder and LOCPATH points there.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir.path() / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no comma-decimal locale can be made here";
    setenv("LOCPATH", dir.path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr);
  }
  // Proves that the C library now reads a comma as the decimal point before the getters are tested
  // under it.
  ASSERT_EQ(std::atof("1,5"), 1.5) << "the locale should read a comma as the decimal point";

  // The getters still read "1.5" with a dot as one and a half under that locale.
  EXPECT_EQ(doc_.Select(L"dbl").GetDouble(0), 1.5);
  EXPECT_EQ(doc_.Select(L"dbl").GetFloat(0), 1.5f);
  EXPECT_EQ(WideTextToDouble(L"0.25"), 0.25);

  // Restores the saved locale and drops LOCPATH, so later tests are not affected.
  std::setlocale(LC_NUMERIC, saved.c_str());
  unsetenv("LOCPATH");
}

TEST_F(XmlGetters, MultibyteTextIsSizedByItsBytes) {
  const std::string text = "<?xml version=\"1.0\"?><t a=\"日本語の文字\">  Grüße  </t>";
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadBuffer(text.data(), text.size(), L"t"));
  // Attribute text is returned whole, however many bytes each character takes.
  EXPECT_EQ(doc.Select("@a").GetTextA(), "日本語の文字");
  // Blanks around element text are trimmed in both the narrow and the wide form.
  EXPECT_EQ(doc.GetTextA(), "Grüße");
  EXPECT_EQ(doc.GetText(), L"Grüße");

  // In a process that set a double-byte code page, the narrow text is in that code page.
  crt::_setmbcp(932);
  EXPECT_EQ(doc.Select("@a").GetTextA(), "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x95\xb6\x8e\x9a");
  // Puts back page 0, which the other tests assume.
  crt::_setmbcp(0);
}

TEST(XmlNode, SelectNodesNarrowsTheWalkedList) {
  XmlDocument doc((kData / "style_compact.xml").wstring(), L"textstyle");
  XmlNode text = doc.Select(L"text");
  const XmlNode before = text;  // a copy taken before the selection keeps the full list
  EXPECT_EQ(text.GetChildCount(), 7);
  text.SelectNodes(L"param");
  ASSERT_EQ(text.GetChildCount(), 2);
  EXPECT_EQ(text.GetChild(0).Select(L"@name").GetText(), L"Blur");
  EXPECT_EQ(text.GetChild(1).GetDouble(0), 0.75);
  EXPECT_FALSE(text.GetChild(2).IsValid());
  EXPECT_EQ(before.GetChildCount(), 7);
  const XmlNode copy = text;  // a copy taken after it walks the same selection
  EXPECT_EQ(copy.GetChildCount(), 2);
  // Selecting a name that matches nothing leaves an empty list.
  EXPECT_EQ(text.SelectNodes(L"nothing").GetChildCount(), 0);

  XmlNode empty;
  // A default-constructed node also gives an empty list.
  EXPECT_EQ(empty.SelectNodes(L"param").GetChildCount(), 0);
}

TEST(XmlNode, KeepsItsDocumentAlive) {
  XmlNode caption;
  XmlNode attribute;
  {
    XmlDocument doc((kData / "style_indented.xml").wstring(), L"textstyle");
    caption = doc.Select(L"text/caption");
    attribute = doc.Select(L"text/font/@value");
  }
  // Nodes taken from a document still read correctly after the XmlDocument object has gone.
  EXPECT_EQ(caption.GetText(), L"Grüße & 日本語");
  EXPECT_EQ(attribute.GetName(), L"value");
  EXPECT_EQ(attribute.GetTextA(), "-16,0,0,0,400,0,0,0,0,3,2,1,34,Arial");
}

TEST(XmlDocument, LoadFailuresLeaveAnEmptyWrapper) {
  TempDir dir;
  const struct {
    const char* name;
    std::string bytes;  // empty: no file at all
    const wchar_t* root;
    bool styleRoot;       // whether the document holds a "style" root after all
    std::string problem;  // how Problem() begins
  } cases[] = {
      {"missing.xml", "", L"style", false, "it cannot be opened"},
      {"wrong_root.xml", "<?xml version=\"1.0\"?><style><a/></style>", L"textstyle", true,
       "it has no textstyle element"},
      // The <b> element is still open at the end: the parser's words, and where it stopped.
      {"broken.xml", "<?xml version=\"1.0\"?><style><a>1</a><b>", L"style", false,
       "it is not well-formed XML: start-end tags mismatch at byte 3"},
      // Not "<?xml" at the start: taken for a scrambled file, which then does not parse.
      {"utf16.xml", std::string("\xFF\xFE<\0?\0x\0m\0l\0", 12), L"style", false,
       "it is not well-formed XML once descrambled: "},
      {"blanks.xml", "  <?xml version=\"1.0\"?><style/>", L"style", false, "it is not well-formed XML once descrambled: "},
      {"empty.xml", std::string(), L"style", false, "it is empty or cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir.path() / c.name;
    // Only the empty.xml case writes a file with no bytes; missing.xml also has no bytes, but no
    // file is written for it at all.
    if (std::string(c.name) == "empty.xml") WriteBytes(p, "");
    if (!c.bytes.empty()) WriteBytes(p, c.bytes);
    XmlDocument doc;
    // Every kind of failure answers the same way: Load returns false, the document has no
    // children, and queries give their defaults.
    EXPECT_FALSE(doc.Load(p.wstring(), c.root));
    EXPECT_FALSE(doc.IsValid());
    EXPECT_EQ(doc.GetChildCount(), 0);
    EXPECT_EQ(doc.Select(L"a").GetLong(5), 5);
    EXPECT_TRUE(doc.Problem().starts_with(c.problem)) << doc.Problem();
    // A file that does not parse leaves no partial tree behind.
    EXPECT_EQ(doc.SelectRoot(L"style"), c.styleRoot);
  }
  // A load that finds its root leaves no word from the one before.
  XmlDocument doc;
  // The failed load leaves a Problem() text, which the successful load right after it must clear.
  EXPECT_FALSE(doc.Load((dir.path() / "broken.xml").wstring(), L"style"));
  EXPECT_TRUE(doc.Load((dir.path() / "wrong_root.xml").wstring(), L"style"));
  EXPECT_EQ(doc.Problem(), "");
}

// Every allocation of the XML library refused in turn while a plain and a scrambled file are
// loaded and queried: each refusal is thrown as std::bad_alloc (never "not well-formed XML", nor
// a query that finds nothing), and leaves no tree; the loads that need no more than was allowed
// give the whole tree. Before the change the parser's refusal read "could not allocate memory".
TEST(XmlDocument, MemoryRefusedToTheParserOrAQueryIsThrown) {
  TempDir dir;
  const std::string plain = ReadBytes(kData / "style_indented.xml");
  WriteBytes(dir.path() / "plain.xml", plain);
  WriteBytes(dir.path() / "scrambled.xml", Scramble(plain));
  for (const char* name : {"plain.xml", "scrambled.xml"}) {
    SCOPED_TRACE(name);
    const std::wstring path = (dir.path() / name).wstring();
    // The number of allocations that a complete load and query take, found on the first pass that
    // runs without a refusal.
    long needed = -1;
    int thrown = 0;
    // Refuses allocation number refused, counting from 0, and stops at the first number past what
    // the whole job uses; 100 is an upper bound on the number of passes.
    for (long refused = 0; refused < 100 && needed < 0; ++refused) {
      SCOPED_TRACE("allocation " + std::to_string(refused) + " refused");
      XmlDocument doc;
      std::wstring font;
      testxml::XmlAllocations allocations(refused);
      try {
        // A false return here, as opposed to a throw, ends the test, since no refusal may be
        // reported as a parse failure.
        ASSERT_TRUE(doc.Load(path, L"textstyle")) << doc.Problem();
        font = doc.Select(L"text/font/@value").GetText();
      } catch (const std::bad_alloc&) {
        EXPECT_TRUE(allocations.Refusal());
        ++thrown;
        continue;
      }
      EXPECT_FALSE(allocations.Refusal());
      EXPECT_EQ(font, L"-16,0,0,0,400,0,0,0,0,3,2,1,34,Arial");
      // Count() is taken only on the pass that saw no refusal.
      needed = allocations.Count();
    }
    // The document's text and tree, and the query: more than one allocation to refuse.
    EXPECT_GE(thrown, 2);
    // Passes 0 up to needed-1 all threw and pass needed did not, so the number of throws equals
    // the allocation count.
    EXPECT_EQ(thrown, needed);
  }
  // A refusal during the parse leaves the document empty.
  XmlDocument doc;
  {
    // Refusing allocation 0 fails the very first allocation the library makes.
    testxml::XmlAllocations allocations(0);
    EXPECT_THROW(doc.Load((dir.path() / "plain.xml").wstring(), L"textstyle"), std::bad_alloc);
  }
  EXPECT_FALSE(doc.IsValid());
  EXPECT_FALSE(doc.SelectRoot(L"textstyle"));
}

TEST(XmlDocument, ReloadDropsTheOldTreeButNotItsNodes) {
  XmlDocument doc((kData / "style_indented.xml").wstring(), L"textstyle");
  const XmlNode speed = doc.Select(L"parameters/speed");
  // The file loads, but its root is textstyle, not style, so Load reports failure.
  EXPECT_FALSE(doc.Load((kData / "style_indented.xml").wstring(), L"style"));
  EXPECT_FALSE(doc.IsValid());
  // The tree from that failed reload is still held, and SelectRoot finds its textstyle root.
  EXPECT_TRUE(doc.SelectRoot(L"/textstyle"));
  EXPECT_FALSE(doc.SelectRoot(nullptr));  // "/properties"
  // A node taken from the first load still answers after the reload.
  EXPECT_EQ(speed.GetFloat(0), 1.5f);
  XmlDocument blank;
  EXPECT_FALSE(blank.SelectRoot(L"textstyle"));
}

// The document declares an external DTD, an external entity that points at a file on disk, and
// entities that nest to multiply their text.
TEST(XmlDocument, NoDtdOrEntityIsEverLoaded) {
  TempDir dir;
  const fs::path secret = dir.path() / "secret.txt";
  WriteBytes(secret, "top secret");
  const std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE style SYSTEM \"" + (dir.path() / "none.dtd").string() +
                           "\" [\n<!ENTITY leak SYSTEM \"file://" + secret.string() +
                           "\">\n<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n]>\n"
                           "<style><x>&leak;</x><y>&b;</y><z>&lt;ok&gt;</z></style>";
  const fs::path p = dir.path() / "entities.xml";
  WriteBytes(p, text);
  XmlDocument doc(p.wstring(), L"style");
  ASSERT_TRUE(doc.IsValid());
  // The external file's contents never reach the text.
  EXPECT_EQ(doc.Select(L"x").GetText().find(L"secret"), std::wstring::npos);
  // The nested entity is not expanded either.
  EXPECT_EQ(doc.Select(L"y").GetText().find(L"aaaaaaaaaa"), std::wstring::npos);
  // The predefined entities &lt; and &gt; are still decoded.
  EXPECT_EQ(doc.Select(L"z").GetText(), L"<ok>");
}

// A file is plain only when "<?xml" in lower case is at its very start, or right after a UTF-8
// byte-order mark. Upper case, a shortened header or a leading blank gives 0.
TEST(DataFiles, PlainDetection) {
  TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
    int expected;
  } cases[] = {
      {"plain.xml", "<?xml version=\"1.0\"?><a/>", 1},
      {"bom.xml", "\xEF\xBB\xBF<?xml version=\"1.0\"?><a/>", 1},
      {"upper.xml", "<?XML version=\"1.0\"?><a/>", 0},
      {"short.xml", "<?xm", 0},
      {"bom_only.xml", "\xEF\xBB\xBF<?x", 0},
      {"blank.xml", " <?xml version=\"1.0\"?><a/>", 0},
      {"noheader.xml", "<a/>", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir.path() / c.name, c.bytes);
    EXPECT_EQ(IsPlainXmlFile((dir.path() / c.name).wstring().c_str()), c.expected);
  }
  // A file that cannot be opened gives -1, unlike the 0 for a scrambled file.
  EXPECT_EQ(IsPlainXmlFile((dir.path() / "absent.xml").wstring().c_str()), -1);

  // A byte-order mark before the declaration is a plain file and loads.
  XmlDocument bom((dir.path() / "bom.xml").wstring(), L"a");
  EXPECT_TRUE(bom.IsValid());
}

TEST(DataFiles, ScramblingIsItsOwnInverseAndNeverLooksPlain) {
  int keyLength = 0;
  const char* key = GetDataFileKey(&keyLength);
  ASSERT_EQ(keyLength, 1024);
  ASSERT_NE(key, nullptr);

  const std::string plain = ReadBytes(kData / "style_indented.xml");
  const std::string scrambled = Scramble(plain);
  ASSERT_EQ(scrambled.size(), plain.size());
  EXPECT_NE(scrambled, plain);
  EXPECT_EQ(Scramble(scrambled), plain);
  // Scrambling is a byte-wise XOR with the key, repeated every 1024 bytes.
  for (std::size_t i = 0; i < plain.size(); ++i)
    ASSERT_EQ(static_cast<char>(plain[i] ^ key[i % 1024]), scrambled[i]) << "byte " << i;

  TempDir dir;
  const fs::path p = dir.path() / "s.xml";
  WriteBytes(p, scrambled);
  int size = 0;
  // Reads and descrambles in memory, returning the buffer and its length through size.
  const auto back = ReadDescrambledFile(p.wstring().c_str(), &size, key, keyLength);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back.get(), static_cast<std::size_t>(size)), plain);
  // Two NUL bytes follow the data, past the length reported in size.
  EXPECT_EQ(back[size], '\0');
  EXPECT_EQ(back[size + 1], '\0');

  // No scrambled text file, with or without a byte-order mark, starts like a plain one.
  for (const std::string& start : {std::string("<?xml"), std::string("\xEF\xBB\xBF<?xml"), std::string("<a>")}) {
    const std::string s = Scramble(start + " version=\"1.0\"?>");
    WriteBytes(p, s);
    EXPECT_EQ(IsPlainXmlFile(p.wstring().c_str()), 0) << start;
  }
}

TEST(DataFiles, ReadWholeFileEdges) {
  TempDir dir;
  int size = -1;
  // A missing file, an empty file and a folder all give no buffer, and each sets size to 0.
  EXPECT_FALSE(ReadWholeFile((dir.path() / "absent").wstring().c_str(), &size));
  EXPECT_EQ(size, 0);
  WriteBytes(dir.path() / "empty", "");
  size = -1;
  EXPECT_FALSE(ReadWholeFile((dir.path() / "empty").wstring().c_str(), &size));
  EXPECT_EQ(size, 0);
  size = -1;
  EXPECT_FALSE(ReadWholeFile(dir.path().wstring().c_str(), &size));  // a folder is not a file
  EXPECT_EQ(size, 0);
  WriteBytes(dir.path() / "bytes", std::string("a\0b", 3));
  const auto b = ReadWholeFile((dir.path() / "bytes").wstring().c_str(), &size);
  ASSERT_TRUE(b);
  EXPECT_EQ(size, 3);
  // Embedded NULs are kept and counted in size, and two NULs follow the three bytes.
  EXPECT_EQ(std::string(b.get(), 5), std::string("a\0b\0\0", 5));
}

TEST(DataFiles, FilesUnderNonAsciiPathsOpenByTheirRealName) {
  TempDir dir;
  const std::wstring base = NarrowToWide(dir.path().string());
  const std::wstring folder = base + L"/Données ünïcode 日本";
  // NarrowPath gives the byte form of the wide name, which the standard library then uses to make
  // the folder and files.
  fs::create_directories(NarrowPath(folder.c_str()));
  const std::string plain = ReadBytes(kData / "style_compact.xml");
  const std::wstring plainPath = folder + L"/stíle.xml";
  const std::wstring scrambledPath = folder + L"/stíle_scrambled.xml";
  WriteBytes(NarrowPath(plainPath.c_str()), plain);
  WriteBytes(NarrowPath(scrambledPath.c_str()), Scramble(plain));
  // A file under the name that a "-" for every non-ASCII character would give must not be read.
  fs::create_directories(dir.path() / "Donn-es -n-code --");
  WriteBytes(dir.path() / "Donn-es -n-code --" / "st-le.xml", "<?xml version=\"1.0\"?><wrong/>");

  // Each non-ASCII character is kept as its multibyte form rather than replaced.
  EXPECT_EQ(NarrowPath(plainPath.c_str()), dir.path().string() + "/Donn\xC3\xA9" "es \xC3\xBCn\xC3\xAF" "code "
                                                                 "\xE6\x97\xA5\xE6\x9C\xAC/st\xC3\xAD" "le.xml");
  EXPECT_EQ(IsPlainXmlFile(plainPath.c_str()), 1);
  EXPECT_EQ(IsPlainXmlFile(scrambledPath.c_str()), 0);
  XmlDocument a(plainPath, L"textstyle");
  XmlDocument b(scrambledPath, L"textstyle");
  ASSERT_TRUE(a.IsValid());
  ASSERT_TRUE(b.IsValid());
  EXPECT_EQ(DumpOf(a), DumpOf(b));
  EXPECT_EQ(NarrowString(L"\xD800x"), "-x");  // no Unicode character: the one thing that narrows to "-"
}

// Runs in a fresh process started by the test below (the key is read once per process): loads
// the file named by VX_TEST_KEY_FILE_XML and answers through its result whether that worked as
// VX_TEST_KEY_EXPECT says.
TEST(DataFiles, KeySettingChild) {
  const char* file = std::getenv("VX_TEST_KEY_FILE_XML");
  const char* expect = std::getenv("VX_TEST_KEY_EXPECT");
  // When run on its own, without the variables the parent sets, this test only skips.
  if (file == nullptr || expect == nullptr) GTEST_SKIP() << "runs only as the child of KeyCanBeReplacedBySetting";
  XmlDocument doc(NarrowToWide(file), L"textstyle");
  EXPECT_EQ(doc.IsValid(), std::string(expect) == "loads");
  const char* problem = std::getenv("VX_TEST_KEY_PROBLEM");
  // With no problem expected, the variable is unset and the report must be empty.
  EXPECT_EQ(DataFileKeyProblem(), problem != nullptr ? problem : "");
}

TEST(DataFiles, TheKeyCanBeReplacedBySetting) {
  TempDir dir;
  std::string custom(1024, '\0');
  // A key that differs from the built-in one, so a file scrambled with it loads only when this key
  // is in use.
  for (std::size_t i = 0; i < custom.size(); ++i) custom[i] = static_cast<char>(0x80 | (i * 7));
  WriteBytes(dir.path() / "key.bin", custom);
  // Key files of the wrong length, 100 and 2048 bytes, and a folder in place of a file.
  WriteBytes(dir.path() / "short.bin", custom.substr(0, 100));
  WriteBytes(dir.path() / "long.bin", custom + custom);
  fs::create_directory(dir.path() / "folder.bin");

  const std::string plain = ReadBytes(kData / "style_compact.xml");
  std::string scrambled(plain.size(), '\0');
  // Scrambles with the custom key directly, without going through GetDataFileKey.
  DescrambleBuffer(scrambled.data(), plain.data(), static_cast<int>(plain.size()), custom.data(), 1024);
  WriteBytes(dir.path() / "custom.xml", scrambled);
  WriteBytes(dir.path() / "default.xml", Scramble(plain));

  // A file that is not taken is said, and the built-in key reads as before.
  const std::string builtIn = ": scrambled data files are read with the built-in key";
  const struct {
    const char* keyFile;
    const char* xml;
    bool loads;
    std::string problem;  // after "the key file '<path>' that VX_DATA_KEY_FILE names"
  } cases[] = {
      {"key.bin", "custom.xml", true, ""},
      {"key.bin", "default.xml", false, ""},
      {"short.bin", "custom.xml", false, " holds 100 bytes, not 1024" + builtIn},
      {"short.bin", "default.xml", true, " holds 100 bytes, not 1024" + builtIn},
      {"long.bin", "default.xml", true, " holds 2048 bytes, not 1024" + builtIn},
      {"absent.bin", "default.xml", true, " is missing" + builtIn},
      {"folder.bin", "default.xml", true, " is not a regular file" + builtIn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keyFile << " " << c.xml);
    // A fresh process for each case, so each one reads the key setting anew.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Names the key file through the setting that DataFiles reads.
      setenv(kDataFileKeyVariable, (dir.path() / c.keyFile).c_str(), 1);
      setenv("VX_TEST_KEY_FILE_XML", (dir.path() / c.xml).c_str(), 1);
      setenv("VX_TEST_KEY_EXPECT", c.loads ? "loads" : "fails", 1);
      const std::string problem =
          c.problem.empty() ? "" : "the key file '" + (dir.path() / c.keyFile).string() + "' that VX_DATA_KEY_FILE names" + c.problem;
      setenv("VX_TEST_KEY_PROBLEM", problem.c_str(), 1);
      // Sends the child's standard output to /dev/null so its test report does not mix with the
      // parent's.
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      // Re-runs this same program, limited to the child test; _exit(127) runs only if execl fails.
      execl("/proc/self/exe", "test", "--gtest_filter=DataFiles.KeySettingChild", static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // The child's test program exits with 0 only when its test passed or was skipped.
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
