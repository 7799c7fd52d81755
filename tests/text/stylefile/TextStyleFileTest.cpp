// Reading text-style files onto a preset: one small file per row, and what it leaves in the
// preset and in the retained elements.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "support/DataFiles.h"
#include "support/XmlDocument.h"
#include "tests/text/common/TextFixture.h"

namespace text::test {
namespace {

// Wraps a body in the XML declaration and the textstyle root the reader requires; a file with any
// other root reads like an unreadable file (see the table row with a style root).
std::string Doc(const std::string& body) { return "<?xml version=\"1.0\"?>\n<textstyle>" + body + "</textstyle>"; }

// A real clip in the source tree, used as a video background; its 25 frames at 25 per second give
// a length of 1.0.
const std::string kClip = std::string(VX_SOURCE_DIR) + "/tests/platform/des/fixtures/clip.avi";

class StyleFile : public TextFixture {
 protected:
  // Loads `xml` as the title (title preset bit set) or credits file onto `preset`.
  bool Load(const std::string& xml, TextParams& preset, bool title = false) {
    // The preset bit is set before loading because the reader's defaults depend on it: with
    // 0x10000 (title) a missing total becomes 4.5, with 0x20000 (credits) it becomes 7.0, as the
    // table rows show.
    EXPECT_EQ(text->SetParamType(title ? 0x10000 : 0x20000), S_OK);
    WriteData("style.xml", xml);
    // The name is relative: LoadTextStyle looks it up in the module's data folder, where WriteData
    // put it.
    return obj->LoadTextStyle(L"style.xml", preset);
  }
};

TEST_F(StyleFile, ReaderTable) {
  struct Row {
    const char* what;
    std::string xml;
    bool title;
    std::function<void(const TextParams&)> check;
  };
  // Every row starts from the same preset, set up in the loop below. So a row's check shows both
  // what the file wrote and what it left alone. Out-of-range colour components are clamped: red
  // 300 gives 0xFF, green -5 gives 0, blue 128 gives 0x80, and the alpha byte is always 0xFF,
  // giving 0xFFFF0080.
  const Row rows[] = {
      {"colour background: the colour attribute is replaced by the components, which default to 255",
       Doc(R"(<background type="color" color="#336699"/>)"), false,
       [](const TextParams& p) {
         EXPECT_EQ(p.backgroundType, kTextBackgroundColor);
         // No red, green or blue attribute: each component is 255 and the alpha byte is 0xFF, so
         // 0xFFFFFFFF. The "#336699" attribute is ignored.
         EXPECT_EQ(p.backgroundColor, 0xFFFFFFFFu);
       }},
      {"colour background components are limited to 0..255",
       Doc(R"(<background type="color" red="300" green="-5" blue="128"/>)"), false,
       [](const TextParams& p) { EXPECT_EQ(p.backgroundColor, 0xFFFF0080u); }},
      {"image background over an opaque hexadecimal colour",
       Doc(R"(<background type="image" value="sky.png" color="#336699"/>)"), false,
       [](const TextParams& p) {
         EXPECT_EQ(p.backgroundType, kTextBackgroundImage);
         // With an image type, the hexadecimal colour attribute is read and given an opaque alpha
         // byte: #336699 becomes 0xFF336699.
         EXPECT_EQ(p.backgroundColor, 0xFF336699u);
         EXPECT_EQ(p.backgroundImage.Str(), L"sky.png");
       }},
      {"an unknown background type sets only the colour",
       Doc(R"(<background type="plasma" color="255"/>)"), false,
       [](const TextParams& p) {
         EXPECT_EQ(p.backgroundType, 200);  // as the preset had it
         // A colour attribute without '#' is read as a plain number: 255 lands in the low (blue)
         // byte, under an opaque alpha.
         EXPECT_EQ(p.backgroundColor, 0xFF0000FFu);
       }},
      {"fade-in plus typewriter",
       Doc(R"(<text><anim type="fadein" duration="0.8" initial="0.2" final="0.9"/><anim type="typewriter"/></text>)"),
       false,
       [](const TextParams& p) {
         // The file's animations replace the preset's 0x3F rather than adding to it.
         EXPECT_EQ(p.animFlags, 0x11);
         EXPECT_FLOAT_EQ(p.durations.ctLogoFadeIn, 0.8f);
         // No fade-out is named, yet the fade-out length reads 1.5: loading sets the durations
         // back to their defaults before the file's values are applied.
         EXPECT_FLOAT_EQ(p.durations.ctLogoFadeOut, 1.5f);
         EXPECT_FLOAT_EQ(p.fadeInInitial, 0.2f);
         EXPECT_FLOAT_EQ(p.fadeInFinal, 0.9f);
       }},
      {"fade-out defaults; zooms, colour reversal; an unknown type adds nothing",
       Doc(R"(<text><anim type="fadeout"/><anim type="zoomin"/><anim type="zoomout"/><anim type="colorreverse"/>)"
           R"(<anim type="spin"/></text>)"),
       false,
       [](const TextParams& p) {
         EXPECT_EQ(p.animFlags, 0x2 | 0x4 | 0x8 | 0x20);
         EXPECT_FLOAT_EQ(p.durations.ctLogoFadeOut, 1.5f);
         // A fade-out without opacities runs from full opacity (1.0) down to 0.0.
         EXPECT_FLOAT_EQ(p.fadeOutInitial, 1.0f);
         EXPECT_FLOAT_EQ(p.fadeOutFinal, 0.0f);
       }},
      {"a text element without animation clears the preset's",
       Doc(R"(<text><color red="1" green="2" blue="3"/></text>)"), false,
       [](const TextParams& p) {
         // A text element without an anim child still clears the flags. The text colour carries no
         // alpha byte, unlike the background colour: components 1, 2, 3 give 0x010203.
         EXPECT_EQ(p.animFlags, 0);
         EXPECT_EQ(p.textColor, 0x010203u);
       }},
      // 3.2 x 0.003125 = 0.01, 2.4 x 0.004166667 = 0.01, 1.6 x 0.003125 = 0.005.
      {"soft shadow scaled from a 320 x 240 frame",
       Doc(R"(<text><effect type="softshadow" dx="3.2" dy="2.4" size="1.6"/></text>)"), false,
       [](const TextParams& p) {
         EXPECT_EQ(p.shadowType, 2);
         // A tolerance is used because the frame-size scale factors are not exact in float.
         EXPECT_NEAR(p.shadowDx, 0.01f, 1e-6);
         EXPECT_NEAR(p.shadowDy, 0.01f, 1e-6);
         EXPECT_NEAR(p.shadowSize, 0.005f, 1e-6);
       }},
      {"hard and inner shadows; another effect type changes nothing",
       Doc(R"(<text><effect type="innershadow" dx="320"/></text>)"), false,
       [](const TextParams& p) {
         EXPECT_EQ(p.shadowType, 3);
         // 320 / 320 = 1.0. The absent dy reads as 0.
         EXPECT_NEAR(p.shadowDx, 1.0f, 1e-6);
         EXPECT_FLOAT_EQ(p.shadowDy, 0.0f);
       }},
      {"gain in dB: +10 is 10",
       Doc(R"(<audioclip value="chime.wav" gaindb="10" fadein="0.5" fadeout="1.25"/>)"), false,
       [](const TextParams& p) {
         EXPECT_EQ(p.audioFile, L"chime.wav");
         // The two gain rows fit a factor of 10 to the power gaindb / 10: +10 dB gives 10, -10 dB
         // gives 0.1.
         EXPECT_NEAR(p.audioGain, 10.0f, 1e-4);
         EXPECT_FLOAT_EQ(p.audioFadeIn, 0.5f);
         EXPECT_FLOAT_EQ(p.audioFadeOut, 1.25f);
       }},
      {"gain in dB: -10 is 0.1", Doc(R"(<audioclip value="a.wav" gaindb="-10"/>)"), false,
       [](const TextParams& p) {
         EXPECT_NEAR(p.audioGain, 0.1f, 1e-6);
         // A fade-in that is not named reads as 0.
         EXPECT_FLOAT_EQ(p.audioFadeIn, 0.0f);
       }},
      {"a layout with x0 only sets the other three back to their defaults",
       Doc(R"(<text><layout x0="0.2"/></text>)"), false,
       [](const TextParams& p) {
         EXPECT_FLOAT_EQ(p.layoutX0, 0.2f);
         // Defaults 0.1, 0.9 and 0.9 replace the preset's own layoutX1 = 0.5 and layoutY1 = 0.6,
         // so an absent edge is not taken from the preset.
         EXPECT_FLOAT_EQ(p.layoutY0, 0.1f);
         EXPECT_FLOAT_EQ(p.layoutX1, 0.9f);
         EXPECT_FLOAT_EQ(p.layoutY1, 0.9f);
       }},
      {"layout edges are shares of the frame: one outside [0, 1] reads as its default",
       Doc(R"(<text><layout x0="-0.2" y0="1" x1="1.5" y1="1e999"/></text>)"), false,
       [](const TextParams& p) {
         // -0.2 falls back to 0.1 and 1.5 to 0.9, while exactly 1 is kept. 1e999 does not fit a
         // float and also falls back to its default of 0.9.
         EXPECT_FLOAT_EQ(p.layoutX0, 0.1f);
         EXPECT_FLOAT_EQ(p.layoutY0, 1.0f);
         EXPECT_FLOAT_EQ(p.layoutX1, 0.9f);
         EXPECT_FLOAT_EQ(p.layoutY1, 0.9f);
       }},
      {"fade opacities are shares of full opacity: one outside [0, 1] reads as its default",
       Doc(R"(<text><anim type="fadein" initial="-0.5" final="1.2"/>)"
           R"(<anim type="fadeout" initial="0" final="2"/></text>)"),
       false,
       [](const TextParams& p) {
         // -0.5 falls back to 0 and 1.2 to 1. For the fade-out, 0 is in range and stays, even
         // though that edge's default is 1.0. Its final value of 2 falls back to 0.
         EXPECT_FLOAT_EQ(p.fadeInInitial, 0.0f);
         EXPECT_FLOAT_EQ(p.fadeInFinal, 1.0f);
         EXPECT_FLOAT_EQ(p.fadeOutInitial, 0.0f);
         EXPECT_FLOAT_EQ(p.fadeOutFinal, 0.0f);
       }},
      {"alignment words; an unknown word leaves the field",
       Doc(R"(<text><alignment horizontal="right" vertical="middle"/></text>)"), false,
       [](const TextParams& p) {
         // "right" maps to 2. The scrambled test shows "left" as 0 and "bottom" as 2.
         EXPECT_EQ(p.horizAlign, 2);
         EXPECT_EQ(p.vertAlign, 0);  // unchanged from the preset
       }},
      {"font value", Doc(R"(<text><font value="-12,0,0,0,400,0,0,0,0,3,2,1,34,Mono"/></text>)"), false,
       [](const TextParams& p) { EXPECT_EQ(p.font.Str(), L"-12,0,0,0,400,0,0,0,0,3,2,1,34,Mono"); }},
      {"default lengths of a credits file", Doc("<durations/>"), false,
       [](const TextParams& p) {
         EXPECT_FLOAT_EQ(p.durations.ctIntroStart, 0.0f);
         // The credits default of 7.0 replaces the preset's 42.0.
         EXPECT_FLOAT_EQ(p.durations.ctIntroDuration, 7.0f);
         EXPECT_FLOAT_EQ(p.durations.ctIntroDissolveDuration, 1.0f);
         EXPECT_FLOAT_EQ(p.durations.ctLogoFadeIn, 1.5f);
         EXPECT_FLOAT_EQ(p.durations.ctLogoFadeOut, 1.5f);
         EXPECT_FLOAT_EQ(p.durations.ctClosingDuration, 99.0f);  // carried along, not read
       }},
      {"default length of a title file, even without a durations element", Doc(""), true,
       [](const TextParams& p) { EXPECT_FLOAT_EQ(p.durations.ctIntroDuration, 4.5f); }},
      {"total and dissolve", Doc(R"(<durations total="3.25" dissolve="0.5"/>)"), true,
       [](const TextParams& p) {
         EXPECT_FLOAT_EQ(p.durations.ctIntroDuration, 3.25f);
         EXPECT_FLOAT_EQ(p.durations.ctIntroDissolveDuration, 0.5f);
       }},
      {"an unreadable file resets durations and animations, and nothing else",
       "<?xml version=\"1.0\"?>\n<textstyle><durations total=\"9\"", false,
       [](const TextParams& p) {
         EXPECT_EQ(p.animFlags, 0);
         // The truncated file still counts as loaded. Durations go back to the credits defaults
         // and flags go to 0, while colour, background type and audio keep the preset's values.
         EXPECT_FLOAT_EQ(p.durations.ctIntroDuration, 7.0f);
         EXPECT_FLOAT_EQ(p.durations.ctLogoFadeIn, 1.5f);
         EXPECT_FLOAT_EQ(p.durations.ctIntroDissolveDuration, 1.0f);
         EXPECT_EQ(p.textColor, 0x445566u);
         EXPECT_EQ(p.backgroundType, 200);
         EXPECT_EQ(p.audioFile, L"keep.wav");
       }},
      {"a root other than textstyle is read like an unreadable file",
       R"(<?xml version="1.0"?><style><durations total="9"/><text><anim type="zoomin"/></text></style>)", true,
       [](const TextParams& p) {
         EXPECT_EQ(p.animFlags, 0);
         // With the title bit set, the reset uses the title default of 4.5. The font is untouched
         // because nothing in the file was read.
         EXPECT_FLOAT_EQ(p.durations.ctIntroDuration, 4.5f);
         EXPECT_EQ(p.font.Str(), L"keep");
       }},
      {"names are compared in their case", Doc(R"(<Background type="color"/><text><anim type="FadeIn"/></text>)"),
       false,
       [](const TextParams& p) {
         // "Background" and "FadeIn" match nothing, so type 200 and the cleared flags remain.
         EXPECT_EQ(p.backgroundType, 200);
         EXPECT_EQ(p.animFlags, 0);
       }},
      {"only the first element of a name is read",
       Doc(R"(<durations total="2"/><durations total="3"/><text><font value="first"/><font value="second"/></text>)"),
       false,
       [](const TextParams& p) {
         // The second durations and the second font are ignored.
         EXPECT_FLOAT_EQ(p.durations.ctIntroDuration, 2.0f);
         EXPECT_EQ(p.font.Str(), L"first");
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // A preset with values of its own, so that what the file leaves alone shows.
    TextParams preset;
    // 0x3F is set so that any clearing of the flags shows.
    preset.animFlags = 0x3F;
    preset.textColor = 0x445566;
    // 200 is not one of the background types, so any row that leaves it unchanged is plain to see.
    preset.backgroundType = 200;
    preset.backgroundColor = 0x12345678;
    preset.font = Bstr(L"keep");
    preset.layoutX1 = 0.5f;
    preset.layoutY1 = 0.6f;
    preset.horizAlign = 0;
    preset.vertAlign = 0;
    preset.audioFile = L"keep.wav";
    // ctClosingDuration is a field the reader never writes, so it checks that the reset keeps it.
    preset.durations.ctClosingDuration = 99.0f;
    preset.durations.ctIntroDuration = 42.0f;
    // Every row loads with true, including the unreadable file and the wrong root. Only a file
    // that is not there gives false.
    EXPECT_TRUE(Load(r.xml, preset, r.title));
    r.check(preset);
  }
}

TEST_F(StyleFile, AMissingFileLeavesThePresetUntouched) {
  TextParams preset;
  preset.animFlags = 0x3;
  preset.durations.ctIntroDuration = 42.0f;
  // Unlike an unreadable file, a missing one resets nothing: the flags stay 0x3 and the length
  // stays 42.
  EXPECT_FALSE(obj->LoadTextStyle(L"nothing.xml", preset));
  EXPECT_EQ(preset.animFlags, 0x3);
  EXPECT_FLOAT_EQ(preset.durations.ctIntroDuration, 42.0f);
}

TEST_F(StyleFile, AScrambledTwinLoadsTheSame) {
  const std::string plain = Doc(R"(<durations total="5.5"/><audioclip value="s.wav" gaindb="3"/>)"
                                R"(<background type="image" value="bg.png" color="#010203"/>)"
                                R"(<text><color red="9" green="8" blue="7"/><anim type="fadeout" duration="0.7"/>)"
                                R"(<layout x0="0.3" y1="0.7"/><alignment horizontal="left" vertical="bottom"/></text>)");
  int keyLength = 0;
  const char* key = GetDataFileKey(&keyLength);
  std::string scrambled(plain.size(), '\0');
  // The test relies on DescrambleBuffer undoing itself. Applied to the plain text with the
  // data-file key, it yields a file that LoadTextStyle reads back to the same values.
  DescrambleBuffer(scrambled.data(), plain.data(), static_cast<int>(plain.size()), key, keyLength);
  // This check makes sure the scrambled copy no longer starts with the XML declaration, so a pass
  // proves the loader descrambled it.
  ASSERT_NE(scrambled.compare(0, 5, "<?xml"), 0);
  WriteData("plain.xml", plain);
  WriteData("scrambled.xml", scrambled);

  TextParams a, b;
  ASSERT_TRUE(obj->LoadTextStyle(L"plain.xml", a));
  ASSERT_TRUE(obj->LoadTextStyle(L"scrambled.xml", b));
  EXPECT_FLOAT_EQ(b.durations.ctIntroDuration, 5.5f);
  EXPECT_EQ(b.backgroundImage.Str(), L"bg.png");
  EXPECT_EQ(b.backgroundColor, 0xFF010203u);
  EXPECT_EQ(b.textColor, 0x090807u);
  // A fade-out alone gives flag 0x2, and its duration attribute sets ctLogoFadeOut.
  EXPECT_EQ(b.animFlags, 0x2);
  EXPECT_FLOAT_EQ(b.durations.ctLogoFadeOut, 0.7f);
  EXPECT_EQ(b.horizAlign, 0);
  EXPECT_EQ(b.vertAlign, 2);
  for (const TextParams* p : {&a, &b}) {
    EXPECT_EQ(p->audioFile, L"s.wav");
    EXPECT_FLOAT_EQ(p->layoutX0, 0.3f);
    EXPECT_FLOAT_EQ(p->layoutY1, 0.7f);
  }
  // Byte-for-byte comparison covers the durations the file does not name too, so both paths fill
  // them with the same defaults.
  EXPECT_EQ(std::memcmp(&a.durations, &b.durations, sizeof a.durations), 0);
  EXPECT_FLOAT_EQ(a.audioGain, b.audioGain);
}

// The card's length is written in reading order: total, then the background's own length, then
// the foreground clip's; the last one read wins.
TEST_F(StyleFile, CardLengthFromVideoAndClips) {
  std::filesystem::copy_file(kClip, dataDir + "clip.avi");  // 25 frames at 25 per second
  // A RIFF header with nothing valid after it, used for the damaged-file case.
  WriteData("notvideo.avi", "RIFF....not a movie");
  WriteData("spin.zeb", ZebClip(1.5, 6.0));                 // 6.0 - 1.5 = 4.5
  WriteData("fore.zeb", ZebClip(0.0, 2.25));

  struct Row {
    const char* what;
    std::string xml;
    float length;
  };
  // The background's length is read after total, so the video's 1.0 replaces 9. A background whose
  // length cannot be found writes -1.0 as the card length.
  const Row rows[] = {
      {"video background", Doc(R"(<durations total="9"/><background type="video" value="clip.avi"/>)"), 1.0f},
      {"video without a video stream", Doc(R"(<background type="video" value="notvideo.avi"/>)"), -1.0f},
      {"missing video", Doc(R"(<background type="video" value="gone.avi"/>)"), -1.0f},
      {"clip background", Doc(R"(<durations total="9"/><background type="zeb" value="spin.zeb"/>)"), 4.5f},
      {"missing clip", Doc(R"(<background type="zeb" value="gone.zeb"/>)"), -1.0f},
      {"a clip foreground is read last",
       Doc(R"(<background type="zeb" value="spin.zeb"/><foreground type="zeb" value="fore.zeb"/>)"), 2.25f},
      {"an effects foreground has no length of its own",
       Doc(R"(<durations total="3"/><foreground type="fx"><Neon/></foreground>)"), 3.0f},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TextParams preset;
    ASSERT_TRUE(Load(r.xml, preset));
    EXPECT_NEAR(preset.durations.ctIntroDuration, r.length, 1e-6);
  }

  EXPECT_NEAR(obj->GetVideoDuration(L"clip.avi"), 1.0f, 1e-6);
  EXPECT_FLOAT_EQ(obj->GetVideoDuration(L"notvideo.avi"), -1.0f);
  EXPECT_FLOAT_EQ(obj->GetZebFileDuration(L"spin.zeb"), 4.5f);
  // A file that is not a clip gives -1.0 rather than an error code.
  EXPECT_FLOAT_EQ(obj->GetZebFileDuration(L"notvideo.avi"), -1.0f);

  // A video that gives no length says why, naming the file. A sound of 8000 16-bit samples:
  // 16000 bytes after its 44-byte header.
  std::string wav = "RIFF";
  // Appends the integer's bytes in memory order. WAV fields are little-endian.
  auto u32 = [&wav](std::uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&wav](std::uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
  // The RIFF size counts everything after itself: "WAVE" (4) + the fmt chunk (8 + 16) + the data
  // header (8) = 36, plus 16000 data bytes.
  u32(36 + 16000);
  wav += "WAVEfmt ";
  u32(16);
  // PCM format (1), one channel, 8000 samples per second, a byte rate of 8000 x 2 = 16000, 2 bytes
  // per frame, and 16 bits per sample.
  u16(1);
  u16(1);
  u32(8000);
  u32(16000);
  u16(2);
  u16(16);
  wav += "data";
  u32(16000);
  wav.append(16000, '\0');
  WriteData("sound.wav", wav);
  // Every message has the form: the background video '<data folder><name>' cannot be used:
  // <reason>. An empty name leaves only the folder in the path.
  const std::string cannot = "' cannot be used: ";
  const struct {
    const wchar_t* name;
    std::string problem;
  } videos[] = {
      {L"clip.avi", ""},
      {L"notvideo.avi", "the background video '" + dataDir + "notvideo.avi" + cannot + "it is damaged or not a media file"},
      {L"gone.avi", "the background video '" + dataDir + "gone.avi" + cannot + "it is missing"},
      {L"../outside.avi", "the background video '" + dataDir + "../outside.avi" + cannot + "it lies outside the data folder"},
      {L"", "the background video '" + dataDir + cannot + "the text-style file names no video"},
      {L"sound.wav", "the background video '" + dataDir + "sound.wav" + cannot + "it has no video stream"},
  };
  for (const auto& v : videos) {
    SCOPED_TRACE(v.problem);
    std::string problem = "left from before";
    // problem starts non-empty to show it is overwritten. A readable video clears it to "", and a
    // negative length always comes with a message.
    const float length = obj->GetVideoDuration(v.name, &problem);
    EXPECT_EQ(problem, v.problem);
    EXPECT_EQ(length < 0.0f, !v.problem.empty());
  }

  // A card whose length could not be found answers E_FAIL for its duration.
  WriteCreditsStyle(Doc(R"(<background type="video" value="gone.avi"/>)"));
  ASSERT_EQ(text->SetParamType(0x20000), S_OK);
  BSTR font = nullptr;
  // GetFont loads the credits file onto the credits preset. The missing video writes -1.0 as the
  // length, and GetDuration then refuses the negative time.
  ASSERT_EQ(text->GetFont(&font), S_OK);
  SysFreeString(font);
  float duration = 0.0f;
  EXPECT_EQ(text->GetDuration(&duration), E_FAIL);
}

TEST_F(StyleFile, RetainedElements) {
  TextParams preset;
  ASSERT_TRUE(Load(Doc(R"(<background type="fx"><Neon/></background><foreground type="fx"><Gray/></foreground>)"
                       R"(<text><param name="A" value="1"/><color/><param name="B" value="2"/></text>)"),
                   preset));
  // An fx background type keeps its element for later use instead of a colour or a file name.
  EXPECT_EQ(preset.backgroundType, kTextBackgroundEffects);
  ASSERT_TRUE(obj->BackgroundNode().IsValid());
  EXPECT_EQ(obj->BackgroundNode().GetName(), L"background");
  ASSERT_TRUE(obj->ForegroundNode().IsValid());
  EXPECT_EQ(obj->ForegroundNode().GetName(), L"foreground");
  ASSERT_TRUE(obj->TextNode().IsValid());
  // The text element walks exactly its param children.
  ASSERT_EQ(obj->TextNode().GetChildCount(), 2);
  EXPECT_EQ(obj->TextNode().GetChild(0).Select("@name").GetText(), L"A");
  EXPECT_EQ(obj->TextNode().GetChild(1).Select("@name").GetText(), L"B");

  // A foreground clip is retained too.
  WriteData("fore.zeb", ZebClip(0.0, 1.0));
  // The same preset is reused. This file has no background, so the earlier fx background element
  // is gone.
  ASSERT_TRUE(Load(Doc(R"(<foreground type="zeb" value="fore.zeb"/>)"), preset));
  EXPECT_TRUE(obj->ForegroundNode().IsValid());
  EXPECT_EQ(preset.foregroundZeb.Str(), L"fore.zeb");
  EXPECT_FALSE(obj->BackgroundNode().IsValid());

  // Every load starts without the elements of the one before, also a load of a missing file:
  // one card's background or foreground never reaches another card.
  ASSERT_TRUE(Load(Doc(R"(<background type="fx"><Neon/></background><foreground type="fx"/>)"), preset));
  ASSERT_TRUE(obj->BackgroundNode().IsValid());
  ASSERT_TRUE(Load(Doc(R"(<background type="color"/>)"), preset));
  // A colour background keeps no element, and the absent foreground clears the one loaded just
  // before.
  EXPECT_FALSE(obj->BackgroundNode().IsValid());
  EXPECT_FALSE(obj->ForegroundNode().IsValid());
  ASSERT_TRUE(Load(Doc(R"(<background type="fx"><Neon/></background><foreground type="fx"/>)"), preset));
  // A missing file leaves the preset untouched but still drops all three retained elements.
  EXPECT_FALSE(obj->LoadTextStyle(L"missing.xml", preset));
  EXPECT_FALSE(obj->BackgroundNode().IsValid());
  EXPECT_FALSE(obj->ForegroundNode().IsValid());
  EXPECT_FALSE(obj->TextNode().IsValid());
}

// A GetFont on the title loads the title file; the credits card that follows must not take the
// title's effects background.
TEST_F(StyleFile, ChangingPresetAfterGetFontLeavesNoElementOfTheOtherFile) {
  WriteTitleStyle(Doc(R"(<background type="fx"><Neon/></background>)"));
  WriteCreditsStyle(Doc(R"(<background type="color" red="0" green="0" blue="0"/>)"));
  ASSERT_EQ(text->SetParamType(0x10000), S_OK);
  BSTR font = nullptr;
  ASSERT_EQ(text->GetFont(&font), S_OK);
  SysFreeString(font);
  // The title's fx background is now retained on the object, not on the preset.
  EXPECT_TRUE(obj->BackgroundNode().IsValid());
  ASSERT_EQ(text->SetParamType(0x20000), S_OK);
  TextParams credits;
  // With the credits bit set, the credits file is loaded, which drops the title's element before
  // the card is put together.
  ASSERT_EQ(obj->GetEffectiveTextParams(&credits), S_OK);
  EXPECT_FALSE(obj->BackgroundNode().IsValid());
  EXPECT_EQ(credits.backgroundType, kTextBackgroundColor);
}

TEST_F(StyleFile, ReadRGBDefaultsAndLimits) {
  WriteData("c.xml", R"(<?xml version="1.0"?><c><a/><b red="16" green="#20" blue="abc"/><d red="-1" blue="999"/></c>)");
  // The document is opened with its expected root name, c.
  XmlDocument doc(Wide(dataDir + "c.xml"), L"c");
  ASSERT_TRUE(doc.IsValid());
  // An element with no components reads as white: each of the three components is 255.
  EXPECT_EQ(ReadRGB(doc.Select("a")), 0xFFFFFFu);
  // 16 gives 0x10 and "#20" gives 0x20.
  EXPECT_EQ(ReadRGB(doc.Select("b")), 0x102000u);  // "#20" is hexadecimal; "abc" reads as 0
  // -1 is clamped to 0, the absent green is 255, and 999 is clamped to 255.
  EXPECT_EQ(ReadRGB(doc.Select("d")), 0x00FFFFu);
  // An empty node reads like an element with no attributes.
  EXPECT_EQ(ReadRGB(XmlNode()), 0xFFFFFFu);
}

}  // namespace
}  // namespace text::test
