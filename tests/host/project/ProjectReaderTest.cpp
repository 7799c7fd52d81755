// Project files: what a good file gives, and the one message each kind of bad file gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/Host.h"
#include "host/ProjectError.h"
#include "host/ProjectReader.h"
#include "tests/common/TempFolder.h"

namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

std::string ErrorOf(const std::string& text) {
  try {
    ProjectReader::Parse(text, "bad.json", "/base");
  } catch (const ProjectError& e) {
    return e.what();
  }
  return "(accepted)";
}

// A project of one media item given as JSON text.
std::string OneItem(const std::string& item) { return R"({"media": [)" + item + "]}"; }

struct BadCase {
  const char* name;
  std::string text;
  const char* message;
};

class BrokenProjectTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BrokenProjectTest, IsRefusedWithOneMessageNamingFilePlaceAndProblem) {
  EXPECT_EQ(ErrorOf(GetParam().text), GetParam().message);
}

const std::string kMusic = R"({"type": "music", "file": "m.wav", "duration": 10, "analysis": )";

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenProjectTest,
    ::testing::Values(
        BadCase{"RootNotObject", "[1, 2]", "bad.json: at /: expected an object, found an array"},
        // The literals are JSON, but no project: not refused as text that is no JSON.
        BadCase{"RootTrue", "true", "bad.json: at /: expected an object, found a boolean"},
        BadCase{"RootFalse", " false ", "bad.json: at /: expected an object, found a boolean"},
        BadCase{"RootNull", "null", "bad.json: at /: expected an object, found null"},
        BadCase{"MissingMedia", R"({"preferences": {}})", "bad.json: at /: missing field \"media\""},
        BadCase{"MissingFile", OneItem(R"({"type": "picture"})"), "bad.json: at /media/0: missing field \"file\""},
        BadCase{"MissingClipDuration", OneItem(R"({"type": "video", "file": "a.avi"})"),
                "bad.json: at /media/0: missing field \"duration\""},
        BadCase{"NegativeDuration", OneItem(R"({"type": "video", "file": "a.avi", "duration": -3})"),
                "bad.json: at /media/0/duration: the time or duration -3 is out of range (0 to 1000000 seconds)"},
        BadCase{"NegativeWantedDuration", R"({"preferences": {"duration": -1}, "media": []})",
                "bad.json: at /preferences/duration: the time or duration -1 is out of range (0 to 1000000 seconds)"},
        BadCase{"ZeroDuration", OneItem(R"({"type": "music", "file": "m.wav", "duration": 0})"),
                "bad.json: at /media/0/duration: the duration must be above 0"},
        BadCase{"UnknownType", OneItem(R"({"type": "clip", "file": "a.avi"})"),
                "bad.json: at /media/0/type: unknown media type \"clip\" (expected video, picture, music or audio)"},
        BadCase{"WrongKind", OneItem(R"({"type": "video", "file": "a.avi", "duration": "ten"})"),
                "bad.json: at /media/0/duration: expected a number, found a string"},
        BadCase{"UnknownField", OneItem(R"({"type": "picture", "file": "p.png", "rotaton": 90})"),
                "bad.json: at /media/0/rotaton: unknown field \"rotaton\""},
        BadCase{"SeriesOutOfOrder", OneItem(kMusic + R"({"levels": [[0, 0.5], [4, 0.6], [2, 0.7]]}})"),
                "bad.json: at /media/0/analysis/levels/2/0: out of time order: 2 follows 4"},
        BadCase{"SeriesRepeatsATime", OneItem(kMusic + R"({"events": [[1, 1], [1, 2]]}})"),
                "bad.json: at /media/0/analysis/events/1/0: out of time order: 1 follows 1"},
        BadCase{"SeriesPastTheEnd", OneItem(kMusic + R"({"beats": [[1, 1], [12, 1]]}})"),
                "bad.json: at /media/0/analysis/beats/1/0: the time 12 lies after the media's end 10"},
        BadCase{"LevelAboveOne", OneItem(kMusic + R"({"levels": 1.5}})"),
                "bad.json: at /media/0/analysis/levels: the value 1.5 is out of range (0 to 1)"},
        BadCase{"ZeroTempo", OneItem(kMusic + R"({"tempo": 0}})"),
                "bad.json: at /media/0/analysis/tempo: the value 0 is out of range (1 to 1000)"},
        BadCase{"BeatsTwice", OneItem(kMusic + R"({"tempo": 90, "beats": [], "firstBeat": 1}})"),
                "bad.json: at /media/0/analysis/firstBeat: \"firstBeat\" describes generated beats; it goes without "
                "\"beats\""},
        BadCase{"GeneratedBeatsWithoutTempo", OneItem(kMusic + R"({"beatStrengths": [1]}})"),
                "bad.json: at /media/0/analysis: missing field \"tempo\" (generated beats need a tempo)"},
        BadCase{"FadesTooLong", OneItem(kMusic + R"({"fadeIn": 6, "fadeOut": 5}})"),
                "bad.json: at /media/0/analysis/fadeOut: the fades (11 s) are longer than the track (10 s)"},
        BadCase{"PeaksReversed", OneItem(kMusic + R"({"peaks": [100, -100]}})"),
                "bad.json: at /media/0/analysis/peaks: the maximum lies below the minimum"},
        BadCase{"PeakBeyond16Bits", OneItem(kMusic + R"({"peaks": [-40000, 100]}})"),
                "bad.json: at /media/0/analysis/peaks/0: the number -40000 is out of range (-32768 to 32767)"},
        BadCase{"PointsOutOfOrder",
                OneItem(kMusic + R"({"points": {"start": [0, 0], "fadeInStart": [0, 0], "fadeInEnd": [2, 2],
                    "fadeOutStart": [1, 1], "fadeOutEnd": [10, 10], "end": [10, 10]}}})"),
                "bad.json: at /media/0/analysis/points/fadeOutStart: out of time order: \"fadeOutStart\" lies before "
                "\"fadeInEnd\""},
        BadCase{"ShotBoundsOutOfOrder",
                OneItem(R"({"type": "video", "file": "a.avi", "duration": 9, "analysis": {"shotBounds": [3, 2]}})"),
                "bad.json: at /media/0/analysis/shotBounds/1: out of time order: 2 follows 3"},
        BadCase{"ShotsOutOfOrder",
                OneItem(R"({"type": "video", "file": "a.avi", "duration": 9, "analysis": {"shots": [[4, 9], [0, 4]]}})"),
                "bad.json: at /media/0/analysis/shots/1: out of time order: starts at 0, before the previous start 4"},
        BadCase{"RangeReversed", OneItem(R"({"type": "video", "file": "a.avi", "duration": 9, "range": [5, 2]})"),
                "bad.json: at /media/0/range: the end 2 lies before the start 5"},
        BadCase{"RangePastTheEnd", OneItem(R"({"type": "video", "file": "a.avi", "duration": 9, "highlights": [[5, 12]]})"),
                "bad.json: at /media/0/highlights/0: the range ends at 12, after the media's end 9"},
        BadCase{"SliceReversed",
                OneItem(R"({"type": "video", "file": "a.avi", "duration": 9, "analysis": {"slices": [{"start": 3, "end": 1}]}})"),
                "bad.json: at /media/0/analysis/slices/0/end: the end 1 lies before the start 3"},
        BadCase{"KeyFramesOnAClip", OneItem(R"({"type": "video", "file": "a.avi", "duration": 9, "keyFrames": {"type": 3}})"),
                "bad.json: at /media/0/keyFrames: only pictures have key frames"},
        // Key rectangles are fractions of the picture: a rectangle beyond it, by any side, names
        // the side.
        BadCase{"KeyRectangleAroundThePicture",
                OneItem(R"({"type": "picture", "file": "p.png", "keyFrames": {"type": 3, "keys": [[-1, -1, 2, 2]]}})"),
                "bad.json: at /media/0/keyFrames/keys/0/0: the value -1 is out of range (0 to 1): the rectangle "
                "leaves the picture"},
        BadCase{"KeyRectangleBeyondTheBottom",
                OneItem(R"({"type": "picture", "file": "p.png", "keyFrames": {"type": 0, "keys": [[0, 0, 1, 1],
                    {"rect": [0.5, 0.5, 1, 1.25], "time": 1}]}})"),
                "bad.json: at /media/0/keyFrames/keys/1/rect/3: the value 1.25 is out of range (0 to 1): the "
                "rectangle leaves the picture"},
        BadCase{"ShuffleAboveOne", R"({"preferences": {"shuffle": 2}, "media": []})",
                "bad.json: at /preferences/shuffle: the value 2 is out of range (0 to 1)"},
        BadCase{"NegativeShuffle", R"({"preferences": {"shuffle": -0.25}, "media": []})",
                "bad.json: at /preferences/shuffle: the value -0.25 is out of range (0 to 1)"},
        // A rotation is any finite number: one beyond a double, or a literal that is no JSON
        // number, is refused by the library, placed at its first character (the text before it
        // is the 11 characters of {"media": [ and the 49 of the item's members up to it: column
        // 61). The library quotes what it read since the last member name.
        BadCase{"RotationBeyondADouble", OneItem(R"({"type": "picture", "file": "p.png", "rotation": 1e400})"),
                "bad.json: at line 1, column 61: number overflow parsing '1e400'"},
        BadCase{"RotationNaN", OneItem(R"({"type": "picture", "file": "p.png", "rotation": NaN})"),
                "bad.json: at line 1, column 61: not valid JSON: syntax error while parsing value - invalid literal; "
                "last read: '\"rotation\": N'"},
        BadCase{"RotationInfinity", OneItem(R"({"type": "picture", "file": "p.png", "rotation": Infinity})"),
                "bad.json: at line 1, column 61: not valid JSON: syntax error while parsing value - invalid literal; "
                "last read: '\"rotation\": I'"},
        BadCase{"KeyRectangleShort", OneItem(R"({"type": "picture", "file": "p.png", "keyFrames": {"type": 0, "keys": [[0, 0, 1]]}})"),
                "bad.json: at /media/0/keyFrames/keys/0: expected a [left, top, right, bottom] rectangle"},
        BadCase{"AnalysisOfAPicture", OneItem(R"({"type": "picture", "file": "p.png", "analysis": {}})"),
                "bad.json: at /media/0/analysis: only video clips and music have an analysis"},
        BadCase{"NegativeSeed", R"({"preferences": {"seed": -1}, "media": []})",
                "bad.json: at /preferences/seed: the number -1 is out of range (0 to 4294967295)"},
        BadCase{"FractionalSeed", R"({"preferences": {"seed": 1.5}, "media": []})",
                "bad.json: at /preferences/seed: expected a whole number, found 1.5"},
        BadCase{"BadHexFlags", R"({"preferences": {"flags": "0x4g"}, "media": []})",
                "bad.json: at /preferences/flags: not a hexadecimal number: \"0x4g\""},
        BadCase{"ZeroWidth", R"({"output": {"video": {"width": 0}}, "media": []})",
                "bad.json: at /output/video/width: the number 0 is out of range (1 to 65535)"},
        // Every number out of its range names the range: a positive whole number (which the JSON
        // library holds unsigned) as any other; a time beyond 10^6 s; a number beyond a float
        // (FLT_MAX = 3.40282346638529e+38 to 15 digits); hexadecimal flags beyond 32 bits.
        BadCase{"WidthBeyondItsRange", R"({"output": {"video": {"width": 100000}}, "media": []})",
                "bad.json: at /output/video/width: the number 100000 is out of range (1 to 65535)"},
        BadCase{"SeedBeyond32Bits", R"({"preferences": {"seed": 4294967296}, "media": []})",
                "bad.json: at /preferences/seed: the number 4294967296 is out of range (0 to 4294967295)"},
        BadCase{"TimeBeyondAMillionSeconds", OneItem(R"({"type": "video", "file": "a.avi", "duration": 2000000})"),
                "bad.json: at /media/0/duration: the time or duration 2e+06 is out of range (0 to 1000000 seconds)"},
        BadCase{"FeatureBeyondAFloat",
                OneItem(R"({"type": "video", "file": "a.avi", "duration": 9, "analysis": {"slices": [{"start": 0, "end": 1, "features": [1e39]}]}})"),
                "bad.json: at /media/0/analysis/slices/0/features/0: the number 1e+39 is out of range "
                "(-3.40282346638529e+38 to 3.40282346638529e+38)"},
        BadCase{"HexFlagsBeyond32Bits", R"({"preferences": {"flags": "0x100000000"}, "media": []})",
                "bad.json: at /preferences/flags: the number 0x100000000 is out of range (0x0 to 0xFFFFFFFF)"},
        // The project's own text is quoted with every byte that is no UTF-8 (Latin-1 here) and
        // every control character written as \xHH; UTF-8 text stays as it is.
        BadCase{"Latin1Text", OneItem("{\"type\": \"picture\", \"file\": \"caf\xE9.png\"}"),
                "bad.json: at line 1, column 45: not valid JSON: syntax error while parsing value - invalid string: "
                "ill-formed UTF-8 byte; last read: '\"caf\\xE9.'"},
        BadCase{"Latin1Member", "{\"m\xE9" "dia\": []}",
                "bad.json: at line 1, column 5: not valid JSON: syntax error while parsing object key - invalid "
                "string: ill-formed UTF-8 byte; last read: '\"m\\xE9d'; expected string literal"},
        BadCase{"ControlCharacterInAValue", OneItem(R"({"type": "pic\u001b[2Jture", "file": "a"})"),
                "bad.json: at /media/0/type: unknown media type \"pic\\x1B[2Jture\" (expected video, picture, music or "
                "audio)"},
        BadCase{"UnknownUtf8Member", "{\"media\": [], \"caf\xC3\xA9\": 1}",
                "bad.json: at /caf\xC3\xA9: unknown field \"caf\xC3\xA9\""},
        BadCase{"FutureFormat", R"({"format": 2, "media": []})",
                "bad.json: at /format: unknown format version (this host reads format 1)"},
        BadCase{"EmptyFileName", OneItem(R"({"type": "picture", "file": ""})"), "bad.json: at /media/0/file: an empty file name"},
        BadCase{"HugeDuration", OneItem(R"({"type": "video", "file": "a.avi", "duration": 1e300})"),
                "bad.json: at /media/0/duration: the time or duration 1e+300 is out of range (0 to 1000000 seconds)"},
        BadCase{"EscapedKey", R"({"media": [], "a/b": 1})", "bad.json: at /a~1b: unknown field \"a/b\""},
        // A number beyond a double is refused by the JSON library itself, placed at its first
        // character: the whole text here, and column 55 in the second (11 + 18 + 13 + 12
        // characters before it).
        BadCase{"NumberBeyondADouble", "1e400", "bad.json: at line 1, column 1: number overflow parsing '1e400'"},
        BadCase{"NumberBeyondADoubleInAnItem", OneItem(R"({"type": "video", "file": "a", "duration": 1e400})"),
                "bad.json: at line 1, column 55: number overflow parsing '1e400'"},
        // The library would stop at the NUL as at the end; the 12 characters before it put it in
        // column 13.
        BadCase{"TextAfterANulByte", std::string("{\"media\":[]}\0garbage", 20),
                "bad.json: at line 1, column 13: not valid JSON: a NUL byte"},
        // A file whose first character begins no JSON value is not a project file at all: a
        // picture (a PNG's first byte is 0x89, a JPEG's 0xFF, both with a NUL soon after), a lone
        // NUL, other text; white space and a byte order mark before it change nothing.
        BadCase{"NulByteAlone", std::string("\0", 1), "bad.json: at file: is not a project file (a project file is JSON text)"},
        BadCase{"PngPicture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                "bad.json: at file: is not a project file (a project file is JSON text)"},
        BadCase{"JpegPicture", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11),
                "bad.json: at file: is not a project file (a project file is JSON text)"},
        BadCase{"OtherText", "\n  <timeline>\n</timeline>\n",
                "bad.json: at file: is not a project file (a project file is JSON text)"},
        BadCase{"OtherTextAfterAByteOrderMark", "\xEF\xBB\xBF media: []",
                "bad.json: at file: is not a project file (a project file is JSON text)"},
        // Text that begins as JSON keeps the place of its fault: the x after 4 spaces, the 9
        // characters of {"media": and a space is in column 15 of line 2.
        BadCase{"JsonWithAFaultAfterWhiteSpace", "\t\r\n    {\"media\": x}",
                "bad.json: at line 2, column 15: not valid JSON: syntax error while parsing value - invalid literal; "
                "last read: '\"media\": x'"},
        // Items are read as the text is parsed, yet a file still gives the error a reading of
        // the whole document in order gives: the root's own fields before any item, the first
        // bad item, and only the root's "media" holds items.
        BadCase{"RootFieldBeforeABadItem", R"({"media": [{"type": "clip", "file": "a"}], "format": 2})",
                "bad.json: at /format: unknown format version (this host reads format 1)"},
        BadCase{"FirstOfTwoBadItems", R"({"media": [{"type": "picture", "file": "p.png"}, {"type": "picture"},
                                                   {"type": "clip", "file": "a"}]})",
                "bad.json: at /media/1: missing field \"file\""},
        // A member given twice is refused by its place, before anything it or the file holds is
        // looked at: the library would keep the last one without a word.
        BadCase{"RepeatedMedia", R"({"media": [{"type": "picture", "file": "p.png"}], "media": []})",
                "bad.json: at /media: the member \"media\" is given twice"},
        BadCase{"RepeatedMediaOfBadItems", R"({"media": [{"type": "picture", "file": "p.png"}], "media": [{"type": "clip", "file": "a"}]})",
                "bad.json: at /media: the member \"media\" is given twice"},
        BadCase{"RepeatedMemberBeforeABadRootField", R"({"format": 2, "output": {}, "media": [], "output": {}})",
                "bad.json: at /output: the member \"output\" is given twice"},
        BadCase{"RepeatedMemberOfAnItem", OneItem(R"({"type": "picture", "file": "p.png", "file": "q.png"})"),
                "bad.json: at /media/0/file: the member \"file\" is given twice"},
        BadCase{"RepeatedMemberDeepInArrays",
                OneItem(R"({"type": "picture", "file": "p.png", "keyFrames": {"type": 0, "keys": [[0, 0, 1, 1],
                    {"rect": [0, 0, 1, 1]}, {"time": 1, "rect": [0, 0, 1, 1], "time": 2}]}})"),
                "bad.json: at /media/0/keyFrames/keys/2/time: the member \"time\" is given twice"},
        BadCase{"RepeatedEscapedMember", R"({"media": [], "a/b": 1, "a\/b": 2})",
                "bad.json: at /a~1b: the member \"a/b\" is given twice"},
        BadCase{"MediaNotAnArray", R"({"media": {"a": {"type": "clip"}}})",
                "bad.json: at /media: expected an array, found an object"},
        // Tempo 1000 over a million seconds would make 16.7 million beats.
        BadCase{"TooManyGeneratedBeats",
                R"({"media":[{"type":"music","file":"m","duration":1e6,"analysis":{"tempo":1000}}]})",
                "bad.json: at /media/0/analysis/tempo: the tempo makes more beats than the 1000000 a project may "
                "generate in all"}),
    [](const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; });

TEST(ProjectReaderTest, TextThatIsNotJsonIsRefusedWithLineAndColumn) {
  EXPECT_EQ(ErrorOf("{\n  \"media\": [\n    {\"type\": \"picture\",, }\n"),
              "bad.json: at line 3, column 24: not valid JSON: syntax error while parsing object key - unexpected ','; "
              "expected string literal");
  EXPECT_THAT(ErrorOf(""), StartsWith("bad.json: at line 1, column 1: not valid JSON"));
}

TEST(ProjectReaderTest, SyntaxErrorsComeBeforeTheItemsErrors) {
  // The unknown type of the first item is found before the parser reaches the stray x, yet the
  // text is refused as not JSON, at the x (column 43).
  EXPECT_THAT(ErrorOf(R"({"media": [{"type": "clip", "file": "a"}] x})"),
              StartsWith("bad.json: at line 1, column 43: not valid JSON"));
}

TEST(ProjectReaderTest, SyntaxErrorsComeBeforeARepeatedMember) {
  // The stray x follows 26 characters: column 27.
  EXPECT_THAT(ErrorOf(R"({"media": [], "media": [] x})"), StartsWith("bad.json: at line 1, column 27: not valid JSON"));
}

TEST(ProjectReaderTest, CommentsMayRepeatAndHoldRepeatedMembers) {
  // The same member name in two objects is no repetition either.
  const Project p = ProjectReader::Parse(
      R"({"_note": 1, "_note": {"a": 1, "a": 2}, "_list": [{"b": 1, "b": 2}],
          "media": [{"type": "picture", "file": "p.png", "_x": 1, "_x": 2}, {"type": "picture", "file": "q.png"}]})",
      "notes.json", "/base");
  ASSERT_EQ(p.media.size(), 2u);
  EXPECT_EQ(p.media[1].file, "/base/q.png");
}

// Any finite rotation is read as the same turn within [0, 360), never negative and never 360:
// -90 + 360 = 270, 450 - 360 = 90, -630 + 720 = 90, 1080 - 3 x 360 = 0, -135 + 360 = 225,
// 720.5 - 720 = 0.5, -0.5 + 360 = 359.5; -360, -0 and 0 are 0 (and not -0). A tiny negative angle
// is a hair short of a whole turn, which a double cannot hold below 360 (its step there is
// 2^-44, about 5.7e-14): it is read as 0.
TEST(ProjectReaderTest, RotationsAreReadAsTurnsWithinACircle) {
  const struct {
    const char* given;
    double read;
  } cases[] = {{"0", 0},       {"90", 90},       {"180.0", 180},   {"270", 270},   {"-90", 270},
               {"360", 0},     {"-360", 0},      {"450", 90},      {"-630", 90},   {"1080", 0},
               {"-180", 180},  {"45", 45},       {"89.5", 89.5},   {"-135", 225},  {"720.5", 0.5},
               {"-0.5", 359.5}, {"-0", 0},       {"-0.0", 0},      {"-1e-300", 0}, {"-1e-20", 0},
               {"1e-300", 1e-300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    const Project p = ProjectReader::Parse(
        OneItem(std::string(R"({"type": "picture", "file": "p.png", "rotation": )") + c.given + "}"), "p.json", "");
    EXPECT_EQ(p.media[0].rotation, c.read);
    EXPECT_FALSE(std::signbit(p.media[0].rotation));
    EXPECT_LT(p.media[0].rotation, 360.0);
  }
}

// The ends of the ranges are in them: a shuffle of 0 or 1, a key rectangle that is the whole
// picture.
TEST(ProjectReaderTest, RangesIncludeTheirEnds) {
  for (const char* shuffle : {"0", "1"}) {
    const Project p = ProjectReader::Parse(std::string(R"({"preferences": {"shuffle": )") + shuffle + R"(}, "media": []})",
                                           "p.json", "");
    EXPECT_EQ(p.preferences.shuffle, std::stod(shuffle));
  }
  const Project p = ProjectReader::Parse(
      OneItem(R"({"type": "picture", "file": "p.png", "keyFrames": {"type": 0, "keys": [[0, 0, 1, 1], [1, 1, 1, 1]]}})"),
      "p.json", "");
  ASSERT_EQ(p.media[0].keys.size(), 2u);
  EXPECT_EQ(p.media[0].keys[1].left, 1.0f);
}

TEST(ProjectReaderTest, OnlyTheRootsMediaFieldHoldsItems) {
  // Comment fields may hold anything, a "media" of their own or an array of would-be items.
  const Project p = ProjectReader::Parse(
      R"({"_old": {"media": [{"type": "clip"}]}, "_list": [{"type": "clip"}], "media": [{"type": "picture", "file": "p.png"}]})",
      "notes.json", "/base");
  ASSERT_EQ(p.media.size(), 1u);
  EXPECT_EQ(p.media[0].file, "/base/p.png");
}

TEST(ProjectReaderTest, AFileThatCannotBeReadIsRefused) {
  const std::string folder = VX_TEST_DATA_DIR;
  struct Case {
    std::string path, message;
  };
  // A FIFO nobody writes to (whose opening would wait for a writer) and a device are refused
  // without being read.
  const testfs::TempFolder scratch("vx_project");
  const std::filesystem::path fifo = std::filesystem::path(scratch.Path()) / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const Case& c : {Case{"/nonexistent/project.json", "/nonexistent/project.json: at file: cannot be opened"},
                        Case{folder, folder + ": at file: is a folder, not a project file"},
                        Case{fifo.string(), fifo.string() + ": at file: is not a regular file"},
                        Case{"/dev/zero", "/dev/zero: at file: is not a regular file"}}) {
    try {
      ProjectReader::ReadFile(c.path);
      ADD_FAILURE() << c.path << " accepted";
    } catch (const ProjectError& e) {
      EXPECT_EQ(e.what(), c.message);
      EXPECT_EQ(e.File(), c.path);
    }
  }
}

TEST(ProjectReaderTest, AnErrorAfterGoodItemsBuildsNoHost) {
  std::unique_ptr<Host> host;
  EXPECT_THROW(host = Host::FromText(R"({"media": [{"type": "picture", "file": "a.png"},
                                                   {"type": "picture", "file": "b.png", "id": "x"}]})"),
               ProjectError);
  EXPECT_EQ(host, nullptr);
}

// A caller's checkpoint is called while the file is read and while its text is parsed; what it
// throws ends the reading at once and passes out as it is, never kept for later as a refused
// item's error is.
TEST(ProjectReaderTest, ACheckpointThatThrowsEndsTheReadingAtOnce) {
  struct Stop {};
  // 5,001 items of two values each: 10,002 values, so "every thousand or so values" is ten
  // checkpoints at the least.
  std::string media;
  for (int i = 0; i < 5000; ++i) media += R"({"type": "picture", "file": "p.png"}, )";
  const std::string text = R"({"media": [)" + media + R"({"type": "picture", "file": "last.png"}]})";

  int calls = 0;
  EXPECT_EQ(ProjectReader::Parse(text, "p.json", "", [&calls] { ++calls; }).media.size(), 5001u);
  EXPECT_GE(calls, 10);

  calls = 0;
  EXPECT_THROW(ProjectReader::Parse(text, "p.json", "",
                                    [&calls] {
                                      if (++calls == 3) throw Stop{};
                                    }),
               Stop);
  EXPECT_EQ(calls, 3);

  const testfs::TempFolder folder("vx_project");
  const std::string path = folder.Write("many.json", std::vector<std::uint8_t>(text.begin(), text.end()));
  calls = 0;
  EXPECT_THROW(ProjectReader::ReadFile(path,
                                       [&calls] {
                                         ++calls;
                                         throw Stop{};
                                       }),
               Stop);
  EXPECT_EQ(calls, 1);
}

// The checkpoint is called while the file itself is read, before each chunk of it: a file of
// 300,000 bytes that holds only a few values (a long comment and no media) is read in several
// chunks of 64 KB, while its parsing makes too few values to call the checkpoint even once.
TEST(ProjectReaderTest, TheCheckpointIsCalledWhileTheFileIsRead) {
  struct Stop {};
  const testfs::TempFolder folder("vx_project");
  const std::string text = R"({"_note": ")" + std::string(300000, 'x') + R"(", "media": []})";
  const std::string path = folder.Write("long.json", std::vector<std::uint8_t>(text.begin(), text.end()));

  int calls = 0;
  EXPECT_TRUE(ProjectReader::ReadFile(path, [&calls] { ++calls; }).media.empty());
  EXPECT_GE(calls, 4);  // 300,000 bytes are more than four chunks of 65,536

  // A stop asked at the second chunk ends the reading there.
  calls = 0;
  EXPECT_THROW(ProjectReader::ReadFile(path,
                                       [&calls] {
                                         if (++calls == 2) throw Stop{};
                                       }),
               Stop);
  EXPECT_EQ(calls, 2);
}

// A UTF-8 byte order mark before the text is no fault of the file.
TEST(ProjectReaderTest, AByteOrderMarkIsRead) {
  const std::string text = "\xEF\xBB\xBF" R"({"preferences": {"seed": 7}, "media": [{"type": "picture", "file": "p.png"}]})";
  const Project parsed = ProjectReader::Parse(text, "bom.json", "/base");
  EXPECT_EQ(parsed.preferences.seed, 7u);
  ASSERT_EQ(parsed.media.size(), 1u);
  EXPECT_EQ(parsed.media[0].file, "/base/p.png");

  const testfs::TempFolder folder("vx_project");
  const std::string path = folder.Write("bom.json", std::vector<std::uint8_t>(text.begin(), text.end()));
  const Project read = ProjectReader::ReadFile(path);
  EXPECT_EQ(read.preferences.seed, 7u);
  ASSERT_EQ(read.media.size(), 1u);
  EXPECT_EQ(read.media[0].file, folder.File("p.png"));
}

// Memory that runs out while a file is read (here as the parsing reaches a checkpoint, and as
// the file's first chunk is read) is a std::bad_alloc that names the file in words, not the
// library's bare "std::bad_alloc".
TEST(ProjectReaderTest, MemoryRunningOutIsNamedWithTheFile) {
  std::string media;
  for (int i = 0; i < 2000; ++i) media += R"({"type": "picture", "file": "p.png"}, )";
  const std::string text = R"({"media": [)" + media + R"({"type": "picture", "file": "last.png"}]})";
  const auto refuse = [] { throw std::bad_alloc(); };
  try {
    ProjectReader::Parse(text, "big.json", "", refuse);
    ADD_FAILURE() << "no failure";
  } catch (const std::bad_alloc& e) {
    EXPECT_STREQ(e.what(), "out of memory while the project file 'big.json' was read");
  }

  const testfs::TempFolder folder("vx_project");
  const std::string path = folder.Write("big.json", std::vector<std::uint8_t>(text.begin(), text.end()));
  try {
    ProjectReader::ReadFile(path, refuse);
    ADD_FAILURE() << "no failure";
  } catch (const std::bad_alloc& e) {
    EXPECT_EQ(std::string(e.what()), "out of memory while the project file '" + path + "' was read");
  }
}

TEST(ProjectReaderTest, DefaultsAndCompactForms) {
  Project p = ProjectReader::Parse(R"({
    "_note": "comments are ignored",
    "preferences": {"flags": "0x1003", "seed": 4294967295},
    "media": [
      {"type": "video", "file": "clips\\a.avi", "duration": 10, "exclusions": [[6, 8], [0, 1]]},
      {"type": "image", "file": "/abs/p.png", "keyFrames": {"type": 3, "keys": [[0.1, 0.2, 0.9, 0.8], {"rect": [0, 0, 1, 1], "time": 2}]}},
      {"type": "music", "file": "m.wav", "duration": 3, "analysis": {"tempo": 120, "beatStrengths": [1, 0.5], "levels": 0.4}}
    ]})",
                                   "p.json", "/base");
  EXPECT_EQ(p.preferences.flags, 0x1003u);
  EXPECT_EQ(p.preferences.seed, 4294967295u);
  EXPECT_EQ(p.videoFormat.width, 320u);
  EXPECT_EQ(p.audioFormat.sampleRate, 44100u);
  ASSERT_EQ(p.media.size(), 3u);
  const MediaItem& clip = p.media[0];
  EXPECT_EQ(clip.file, "/base/clips/a.avi");
  EXPECT_EQ(clip.id, 1);
  EXPECT_EQ(clip.range.end, 10.0f);
  std::vector<MediaRange> usable = clip.UsableRanges();
  ASSERT_EQ(usable.size(), 2u);
  EXPECT_EQ(usable[0].start, 1.0f);
  EXPECT_EQ(usable[0].end, 6.0f);
  EXPECT_EQ(usable[1].start, 8.0f);
  EXPECT_EQ(usable[1].end, 10.0f);
  const MediaItem& picture = p.media[1];
  EXPECT_EQ(picture.type, VX_SOURCE_TYPE_IMAGE);
  EXPECT_EQ(picture.id, 2);
  ASSERT_EQ(picture.keys.size(), 2u);
  EXPECT_EQ(picture.keys[0].left, 0.1f);
  EXPECT_EQ(picture.keys[1].time, 2.0);
  const MusicAnalysis& music = p.media[2].music;
  EXPECT_EQ(music.tempo, 120.0f);
  EXPECT_THAT(music.beats.times, ElementsAre(0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f));
  EXPECT_THAT(music.beats.values, ElementsAre(1.0f, 0.5f, 1.0f, 0.5f, 1.0f, 0.5f));
  EXPECT_THAT(music.levels.values, ElementsAre(0.4f, 0.4f));
  EXPECT_THAT(music.tempoSeries.times, ElementsAre(0.0f, 3.0f));
}

// Tracks of 3125 s at 960 beats a minute: a beat every 0.0625 s (exact in binary), 3125 x 16 =
// 50,000 beats each. Twenty make the 1,000,000 a project may generate; one more is refused,
// whichever track it is.
TEST(ProjectReaderTest, GeneratedBeatsAreCountedOverAllTracks) {
  auto tracks = [](int n) {
    std::string media;
    for (int i = 0; i < n; ++i) {
      media += std::string(i ? "," : "") + R"({"type":"music","file":"m.wav","duration":3125,"analysis":{"tempo":960}})";
    }
    return R"({"media":[)" + media + "]}";
  };
  Project p = ProjectReader::Parse(tracks(20), "p.json", "");
  ASSERT_EQ(p.media.size(), 20u);
  ASSERT_EQ(p.media[19].music.beats.times.size(), 50000u);
  EXPECT_EQ(p.media[19].music.beats.times.back(), 3124.9375f);
  EXPECT_EQ(ErrorOf(tracks(21)),
            "bad.json: at /media/20/analysis/tempo: the tempo makes more beats than the 1000000 a project may generate "
            "in all");
}

// A 60 s track at 120 beats a minute carries 120 beats (0, 0.5, ... 59.5) each time it is laid.
// Over 499,980 s it is laid 8,333 times (60 x 8,332 = 499,920 < 499,980 starts the last), which
// carries 999,960 beats; over 500,000 s 8,334 times (ending at 500,040), 1,000,080 beats: refused.
TEST(ProjectReaderTest, LaidMusicIsBoundedByThePointsItWouldCarry) {
  auto project = [](const char* duration) {
    return std::string(R"({"music":{"duration":)") + duration +
           R"(},"media":[{"type":"music","file":"m.wav","duration":60,"analysis":{"tempo":120}}]})";
  };
  EXPECT_EQ(ProjectReader::Parse(project("499980"), "p.json", "").media.size(), 1u);
  EXPECT_EQ(ErrorOf(project("500000")),
            "bad.json: at /music/duration: the music laid over 500040 s carries 1000080 beat points, more than the "
            "1000000 a project may ask for");
}

TEST(ProjectReaderTest, BeatsFollowAChangingTempo) {
  Project p = ProjectReader::Parse(OneItem(kMusic + R"({"tempo": [[0, 60], [4, 120]]}})"), "p.json", "");
  // A beat a second until the tempo rises, then closer: 60 / tempo(t) after each beat.
  const std::vector<float>& t = p.media[0].music.beats.times;
  ASSERT_GE(t.size(), 4u);
  EXPECT_FLOAT_EQ(t[1], 1.0f);
  EXPECT_FLOAT_EQ(t[2], 1.0f + 60.0f / 75.0f);
  EXPECT_LT(t.back(), 10.0f);
}

}  // namespace
