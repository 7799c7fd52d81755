// Cards as rendered: the text layer's keys, the layers of each background, the sound, and the
// answers of RenderText, read back from the editing-services timeline the host receives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "effects/ClsidConstants.h"
#include "host/StandInTransforms.h"
#include "platform/des/Des.h"
#include "platform/des/Faults.h"
#include "platform/des/Xtl.h"
#include "tests/common/ErrorText.h"
#include "tests/common/XmlAllocations.h"
#include "tests/text/common/TextFixture.h"
#include "timeline/TimeLine.h"
#include "timeline/Track.h"

namespace text::test {
namespace {

std::string Doc(const std::string& body) { return "<?xml version=\"1.0\"?>\n<textstyle>" + body + "</textstyle>"; }

const std::string kClip = std::string(VX_SOURCE_DIR) + "/tests/platform/des/fixtures/clip.avi";

// One value of a property: "at" (jump) or "linear", its time (seconds from the effect's start)
// and its value text.
struct Key {
  std::string tag;
  double time;
  std::string value;
};

class Card : public TextFixture {
 protected:
  void SetUp() override {
    TextFixture::SetUp();
    RegisterStandInTransforms();
    DesClearFaults();
  }
  void TearDown() override {
    DesClearFaults();
    RevokeStandInTransforms();
    TextFixture::TearDown();
  }

  // Renders a card (the title file `xml` with paramType `type` and the host's text `hostText`)
  // and keeps its XTL document.
  HRESULT Render(const std::string& xml, const wchar_t* hostText = L"Hello", ULONG type = 0x10001, bool preview = false) {
    WriteTitleStyle(xml);
    EXPECT_EQ(text->SetParamType(type), S_OK);
    Bstr s(hostText);
    text->SetString(s.Get());
    ComPtr<IAMTimeline> timeline;
    HRESULT hr = text->RenderText(timeline.ReleaseAndGetAddressOf(), preview ? 1 : 0);
    xtl.clear();
    doc.reset();
    if (timeline) {
      EXPECT_EQ(WriteXtl(timeline.Get(), xtl), S_OK);
      EXPECT_TRUE(doc.load_string(xtl.c_str()));
    }
    return hr;
  }

  pugi::xml_node VideoTrack() const { return doc.select_node("/timeline/group[@type='video']/composite/track").node(); }

  // The first effect of the video track with that class.
  pugi::xml_node Effect(const char* clsid) const {
    for (pugi::xml_node e : VideoTrack().children("effect"))
      if (std::string(e.attribute("clsid").value()) == clsid) return e;
    return {};
  }

  static std::vector<Key> Keys(pugi::xml_node effect, const char* name) {
    std::vector<Key> keys;
    for (pugi::xml_node p : effect.children("param")) {
      if (std::string(p.attribute("name").value()) != name) continue;
      for (pugi::xml_node k : p.children())
        keys.push_back({k.name(), k.attribute("time").as_double(), k.attribute("value").value()});
    }
    return keys;
  }

  static std::string Value(pugi::xml_node effect, const char* name) {
    std::vector<Key> keys = Keys(effect, name);
    return keys.empty() ? std::string("(none)") : keys.front().value;
  }

  std::string xtl;
  pugi::xml_document doc;
};

void ExpectKeys(const std::vector<Key>& actual, const std::vector<Key>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(actual[i].tag, expected[i].tag);
    EXPECT_NEAR(actual[i].time, expected[i].time, 1e-6);
    char* end = nullptr;
    const double a = std::strtod(actual[i].value.c_str(), &end);
    const double e = std::strtod(expected[i].value.c_str(), nullptr);
    if (end && *end == '\0' && !actual[i].value.empty()) {
      EXPECT_NEAR(a, e, 1e-5) << actual[i].value;
    } else {
      EXPECT_EQ(actual[i].value, expected[i].value);
    }
  }
}

// ---- The text layer ----------------------------------------------------------------------------

TEST_F(Card, TextFadeKeys) {
  struct Row {
    const char* what;
    std::string body;
    std::vector<Key> keys;
  };
  const Row rows[] = {
      // A = min(1.5, 1.8) = 1.5, B = max(3.0, 2.7) = 3.0.
      {"T 4.5 with both fades of 1.5", R"(<durations total="4.5"/><text><anim type="fadein"/><anim type="fadeout"/></text>)",
       {{"at", 0, "0"}, {"linear", 1.5, "1"}, {"linear", 3.0, "1"}, {"linear", 4.5, "0"}}},
      // A = min(1.5, 0.8) = 0.8, B = max(0.5, 1.2) = 1.2.
      {"T 2: the limits 0.4 T and 0.6 T", R"(<durations total="2"/><text><anim type="fadein"/><anim type="fadeout"/></text>)",
       {{"at", 0, "0"}, {"linear", 0.8, "1"}, {"linear", 1.2, "1"}, {"linear", 2.0, "0"}}},
      // B = max(4.5 - 0, 2.7) = 4.5 = T: no fade; A = min(1.5, 1.8) from the durations' default.
      {"fade-out alone of length 0", R"(<durations total="4.5"/><text><anim type="fadeout" duration="0"/></text>)",
       {{"at", 0, "1"}, {"linear", 1.5, "1"}, {"linear", 4.5, "1"}}},
      // A = 0 < 0.001: the fade starts at its final value; no key at A.
      {"fade-in of length 0", R"(<durations total="4"/><text><anim type="fadein" duration="0"/><anim type="fadeout" duration="1"/></text>)",
       {{"at", 0, "1"}, {"linear", 3.0, "1"}, {"linear", 4.0, "0"}}},
      {"partial opacities", R"(<durations total="5"/><text><anim type="fadein" duration="1" initial="0.25" final="0.75"/>)"
                            R"(<anim type="fadeout" duration="1" initial="0.5" final="0.125"/></text>)",
       {{"at", 0, "0.25"}, {"linear", 1.0, "0.75"}, {"linear", 4.0, "0.5"}, {"linear", 5.0, "0.125"}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(Render(Doc(r.body)), S_OK);
    pugi::xml_node effect = Effect(CLSID_TextEffect_Text);
    ASSERT_TRUE(effect);
    ExpectKeys(Keys(effect, "TextFade"), r.keys);
  }
  // Without a fade there is no TextFade property at all.
  ASSERT_EQ(Render(Doc(R"(<text><anim type="zoomout"/></text>)")), S_OK);
  EXPECT_TRUE(Keys(Effect(CLSID_TextEffect_Text), "TextFade").empty());
}

TEST_F(Card, TypewriterZoomAndColorReversal) {
  // W = 4.5 - 1.5 - 1.0 = 2.0: "H" at 2/3, "Hi" at 4/3.
  ASSERT_EQ(Render(Doc(R"(<durations total="4.5" dissolve="1"/><text><anim type="typewriter"/></text>)"), L"Hi"), S_OK);
  pugi::xml_node effect = Effect(CLSID_TextEffect_Text);
  ExpectKeys(Keys(effect, "TextString"), {{"at", 0, "{Hi}"}, {"at", 0, "{}"}, {"at", 2.0 / 3.0, "{H}"}, {"at", 4.0 / 3.0, "{Hi}"}});

  // Zoom-in: -1 at the start, the font's height -29 from A = 1.5 on.
  ASSERT_EQ(Render(Doc(R"(<durations total="4.5"/><text><font value="-29,0,0,0,400,0,0,0,0,3,2,1,34,Arial"/>)"
                       R"(<anim type="zoomin"/></text>)")),
            S_OK);
  ExpectKeys(Keys(Effect(CLSID_TextEffect_Text), "CharHeight"),
             {{"at", 0, "-1"}, {"linear", 1.5, "-29"}, {"linear", 3.0, "-29"}, {"linear", 4.5, "-29"}});
  ASSERT_EQ(Render(Doc(R"(<durations total="4.5"/><text><font value="-20,0,0,0,400,0,0,0,0,3,2,1,34,Arial"/>)"
                       R"(<anim type="zoomout"/></text>)")),
            S_OK);
  ExpectKeys(Keys(Effect(CLSID_TextEffect_Text), "CharHeight"),
             {{"at", 0, "-20"}, {"linear", 1.5, "-20"}, {"linear", 3.0, "-20"}, {"linear", 4.5, "-1"}});

  // Colour reversal on a colour background: mode 2, text 0x102030 over 0x405060, swapped from
  // A = 1.5 to B = 3.0 and held to the end.
  ASSERT_EQ(Render(Doc(R"(<durations total="4.5"/><background type="color" red="64" green="80" blue="96"/>)"
                       R"(<text><color red="16" green="32" blue="48"/><anim type="colorreverse"/></text>)")),
            S_OK);
  effect = Effect(CLSID_TextEffect_Text);
  EXPECT_EQ(Value(effect, "BkgndMode"), "2");
  ExpectKeys(Keys(effect, "TextColorR"), {{"at", 0, "16"}, {"linear", 1.5, "16"}, {"linear", 3.0, "64"}});
  ExpectKeys(Keys(effect, "TextColorB"), {{"at", 0, "48"}, {"linear", 1.5, "48"}, {"linear", 3.0, "96"}});
  ExpectKeys(Keys(effect, "BkgndColorG"), {{"at", 0, "80"}, {"linear", 1.5, "80"}, {"linear", 3.0, "32"}});
  // On another background the mode is not set.
  ASSERT_EQ(Render(Doc(R"(<background type="image" value="none.png"/><text><anim type="colorreverse"/></text>)")), S_OK);
  EXPECT_EQ(Value(Effect(CLSID_TextEffect_Text), "BkgndMode"), "(none)");
}

TEST_F(Card, FixedTextProperties) {
  ASSERT_EQ(Render(Doc(R"(<durations total="3"/><text><color red="1" green="2" blue="3"/>)"
                       R"(<font value="-12,0,0,0,400,0,0,0,0,3,2,1,34,Mono"/><layout x0="0.2" y1="0.5"/>)"
                       R"(<effect type="hardshadow" dx="32" dy="24" size="3.2"/><alignment horizontal="left" vertical="top"/>)"
                       R"(<param name="Extra" value="7"/></text>)"),
                   L"Tom's \"A&B\""),
            S_OK);
  pugi::xml_node effect = Effect(CLSID_TextEffect_Text);
  ASSERT_TRUE(effect);
  EXPECT_DOUBLE_EQ(effect.attribute("start").as_double(), 0.0);
  EXPECT_DOUBLE_EQ(effect.attribute("stop").as_double(), 3.0);
  EXPECT_EQ(Value(effect, "Normalised"), "1");
  EXPECT_EQ(Value(effect, "AutoResize"), "0");  // the stand-in transform knows the name
  EXPECT_EQ(Value(effect, "FontSetting"), "-12,0,0,0,400,0,0,0,0,3,2,1,34,Mono");
  EXPECT_EQ(Value(effect, "TextColor"), "66051");  // 0x010203
  EXPECT_EQ(Value(effect, "TextString"), "{Tom\\'s \\&quot;A&amp;B\\&quot;}");
  EXPECT_NEAR(std::stod(Value(effect, "LayoutX0")), 0.2, 1e-6);
  EXPECT_NEAR(std::stod(Value(effect, "LayoutX1")), 0.9, 1e-6);
  EXPECT_NEAR(std::stod(Value(effect, "LayoutY1")), 0.5, 1e-6);
  EXPECT_EQ(Value(effect, "HorizAlign"), "0");
  EXPECT_EQ(Value(effect, "VertAlign"), "0");
  EXPECT_EQ(Value(effect, "ShadowType"), "1");
  EXPECT_NEAR(std::stod(Value(effect, "HorizShadow")), 0.1, 1e-6);  // 32 x 0.003125
  EXPECT_NEAR(std::stod(Value(effect, "VertShadow")), 0.1, 1e-6);   // 24 x 0.004166667
  EXPECT_NEAR(std::stod(Value(effect, "ShadowSize")), 0.01, 1e-6);
  EXPECT_EQ(Value(effect, "Extra"), "7");  // a param of the file
  // The automatic timing of a kind-0 effect.
  EXPECT_NEAR(std::stod(Value(effect, "Duration")), 3.0, 1e-9);
  EXPECT_FALSE(obj->TextNode().IsValid());  // consumed by the card

  // A text transform that does not know the name gets no AutoResize.
  RegisterStandInTransforms({CLSID_TextEffect});
  ASSERT_EQ(Render(Doc("")), S_OK);
  EXPECT_EQ(Value(Effect(CLSID_TextEffect_Text), "AutoResize"), "(none)");
}

// ---- Layers ------------------------------------------------------------------------------------

TEST_F(Card, BackgroundLayers) {
  WriteData("pictures/sky.png", "not read, only found");
  std::filesystem::copy_file(kClip, dataDir + "sea_30.avi");
  std::filesystem::copy_file(kClip, dataDir + "sea_25.avi");
  std::filesystem::copy_file(kClip, dataDir + "lake_30.avi");

  // Image: the colour clip under the picture effect.
  ASSERT_EQ(Render(Doc(R"(<durations total="4"/><background type="image" value="pictures\sky.png" color="#336699"/>)")), S_OK);
  pugi::xml_node track = VideoTrack();
  pugi::xml_node clip = track.child("clip");
  EXPECT_EQ(std::string(clip.attribute("clsid").value()), "{0CFDD070-581A-11D2-9EE6-006008039E37}");
  EXPECT_DOUBLE_EQ(clip.attribute("stop").as_double(), 4.0);
  EXPECT_EQ(std::string(clip.select_node("param[@name='Color']/at").node().attribute("value").value()),
            std::to_string(static_cast<int>(0xFF336699u)));
  pugi::xml_node picture = Effect(CLSID_PictureEffect_Text);
  ASSERT_TRUE(picture);
  EXPECT_EQ(Value(picture, "PictureFile"), dataDir + "pictures/sky.png");
  EXPECT_EQ(Value(picture, "ResizeMode"), "zoomfill");
  EXPECT_EQ(Value(picture, "Duration"), "(none)");  // explicit flags: no automatic timing
  // The picture lies under the text.
  EXPECT_EQ(std::string(track.child("effect").attribute("clsid").value()), CLSID_PictureEffect_Text);

  // A missing picture leaves the colour clip alone; a name that leaves the data folder is refused.
  for (const char* name : {"pictures/none.png", "../Y31903_Bramel/pictures/sky.png"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Render(Doc(std::string(R"(<background type="image" value=")") + name + R"("/>)")), S_OK);
    EXPECT_FALSE(Effect(CLSID_PictureEffect_Text));
    EXPECT_TRUE(VideoTrack().child("clip"));
  }

  // Video at 25 frames per second: the _25 cut of a _30 clip when there is one, not in preview.
  VX_VIDEO_FORMAT video{};
  video.frameRate = 25.0f;
  video.width = 320;
  video.height = 240;
  VX_AUDIO_FORMAT audio{44100, 2, 16};
  text->SetTimelineFormat(video, audio);
  struct Row {
    const char* name;
    float rate;
    bool preview;
    std::string src;
  };
  const Row rows[] = {
      {"sea_30.avi", 25.0f, false, dataDir + "sea_25.avi"},
      {"sea_30.avi", 24.0f, false, dataDir + "sea_25.avi"},
      {"sea_30.avi", 26.0f, false, dataDir + "sea_25.avi"},
      {"sea_30.avi", 25.0f, true, dataDir + "sea_30.avi"},
      {"sea_30.avi", 29.97f, false, dataDir + "sea_30.avi"},
      {"lake_30.avi", 25.0f, false, dataDir + "lake_30.avi"},  // no _25 cut
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.rate) + (r.preview ? " preview" : ""));
    video.frameRate = r.rate;
    text->SetTimelineFormat(video, audio);
    ASSERT_EQ(Render(Doc(std::string(R"(<background type="video" value=")") + r.name + R"("/>)"), L"Hello", 0x10001,
                     r.preview),
              S_OK);
    pugi::xml_node c = VideoTrack().child("clip");
    EXPECT_EQ(std::string(c.attribute("src").value()), r.src);
    EXPECT_DOUBLE_EQ(c.attribute("stop").as_double(), 1.0);  // the card is as long as the video
    EXPECT_DOUBLE_EQ(c.attribute("mstop").as_double(), 1.0);
  }

  // A host's video that is missing: a transparent black colour clip instead, over the title's
  // own length.
  Bstr missing(Wide(dataDir + "gone.avi"));
  text->SetVideo(missing.Get());
  ASSERT_EQ(Render(Doc(R"(<durations total="4.5"/>)"), L"Hello", 0x10001 | 0x4000), S_OK);
  pugi::xml_node c = VideoTrack().child("clip");
  EXPECT_EQ(std::string(c.attribute("src").value()), "");
  EXPECT_EQ(std::string(c.select_node("param[@name='Color']/at").node().attribute("value").value()), "0");
  EXPECT_DOUBLE_EQ(c.attribute("stop").as_double(), 4.5);

  // The host's own video, by its absolute path.
  Bstr mine(Wide(dataDir + "lake_30.avi"));
  text->SetVideo(mine.Get());
  ASSERT_EQ(Render(Doc(R"(<durations total="4.5"/>)"), L"Hello", 0x10001 | 0x4000), S_OK);
  EXPECT_EQ(std::string(VideoTrack().child("clip").attribute("src").value()), dataDir + "lake_30.avi");

  // An unknown type in a file leaves the preset's type (here the video of the rows above).
  ASSERT_EQ(Render(Doc(R"(<background type="none"/>)")), S_OK);
  EXPECT_STREQ(VideoTrack().child("clip").attribute("src").value(), (dataDir + "lake_30.avi").c_str());

  // A type outside the five: no background layer at all.
  TextParams params;
  params.backgroundType = 0;
  params.durations.ctIntroDuration = 2.0f;
  destl::Track track2;
  obj->AddBackground(params, track2);
  EXPECT_TRUE(track2.IsEmpty());
}

TEST_F(Card, Sound) {
  WriteData("sounds/chime.wav", "RIFF");
  const std::string withSound =
      Doc(R"(<durations total="5"/><audioclip value="sounds\chime.wav" gaindb="-10" fadein="0.5" fadeout="1.5"/>)");
  ASSERT_EQ(Render(withSound), S_OK);
  pugi::xml_node audio = doc.select_node("/timeline/group[@type='audio']/composite/track").node();
  ASSERT_TRUE(audio);
  pugi::xml_node clip = audio.child("clip");
  EXPECT_EQ(std::string(clip.attribute("src").value()), dataDir + "sounds/chime.wav");
  EXPECT_DOUBLE_EQ(clip.attribute("stop").as_double(), 5.0);
  // The fades and the gain 10^(-10/10) = 0.1 reach the volume envelope of the sound track:
  // rising to 0.1 over the first 0.5 s, held until 5 - 1.5 = 3.5 s, falling to 0 at 5 s, and
  // the closing 0 one second after the span.
  pugi::xml_node envelope = audio.child("effect");
  ASSERT_TRUE(envelope);
  ExpectKeys(Keys(envelope, "Vol"),
             {{"at", 0, "0"}, {"linear", 0.5, "0.1"}, {"at", 3.5, "0.1"}, {"linear", 5.0, "0"}, {"at", 6.0, "0"}});

  // "SoundEffectsDisable" 1: no audio at all, whatever the file says.
  SetSoundEffectsDisable(1);
  ASSERT_EQ(Render(withSound), S_OK);
  EXPECT_FALSE(doc.select_node("/timeline/group[@type='audio']"));
  SetSoundEffectsDisable(0);
  ASSERT_EQ(Render(withSound), S_OK);
  EXPECT_TRUE(doc.select_node("/timeline/group[@type='audio']"));

  // A missing sound, or one outside the data folder: no audio.
  for (const char* name : {"sounds/none.wav", "/etc/hostname", "../x.wav"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Render(Doc(std::string(R"(<audioclip value=")") + name + R"("/>)")), S_OK);
    EXPECT_FALSE(doc.select_node("/timeline/group[@type='audio']"));
  }
}

// ---- Answers of RenderText ---------------------------------------------------------------------

TEST_F(Card, EmptyTextGivesSFalseAndAnEmptyModel) {
  ComPtr<IAMTimeline> timeline;
  ASSERT_EQ(text->SetParamType(0x10001), S_OK);
  Bstr empty(L"");
  text->SetString(empty.Get());
  WriteTitleStyle(Doc(R"(<background type="fx"><Neon/></background>)"));
  EXPECT_EQ(text->RenderText(timeline.ReleaseAndGetAddressOf(), 0), S_FALSE);
  EXPECT_EQ(timeline, nullptr);
  ASSERT_NE(obj->Timeline(), nullptr);
  EXPECT_TRUE(obj->Timeline()->IsVideoEmpty());
  EXPECT_TRUE(obj->Timeline()->IsAudioEmpty());
  text->SetString(nullptr);
  EXPECT_EQ(text->RenderText(timeline.ReleaseAndGetAddressOf(), 0), S_FALSE);

  // Without the host's text, a title shows the default title of the locale.
  ASSERT_EQ(text->SetParamType(0x10000), S_OK);
  ASSERT_EQ(text->RenderText(timeline.ReleaseAndGetAddressOf(), 0), S_OK);
  ASSERT_NE(timeline, nullptr);
}

TEST_F(Card, NullTimelineBuildsTheModelAndAnswersEPointer) {
  WriteTitleStyle(Doc(""));
  ASSERT_EQ(text->SetParamType(0x10000), S_OK);
  EXPECT_EQ(text->RenderText(nullptr, 0), E_POINTER);
  ASSERT_NE(obj->Timeline(), nullptr);
  EXPECT_EQ(obj->Timeline()->GetVideoCompositionCount(), 1u);
}

TEST_F(Card, SetTimelineFormatAfterACard) {
  VX_VIDEO_FORMAT video{};
  video.frameRate = 30.0f;
  video.width = 640;
  video.height = 480;
  VX_AUDIO_FORMAT audio{48000, 2, 16};
  ASSERT_EQ(Render(Doc("")), S_OK);
  EXPECT_EQ(text->SetTimelineFormat(video, audio), S_OK);
  EXPECT_EQ(obj->Timeline()->GetVideoGroup().GetWidth(), 640);
}

// The host's format reaches every new card: a parameter mapped to the frame width is sent in
// pixels of that width, not as 0.
TEST_F(Card, KeptFormatReachesEveryCard) {
  const std::string xml = Doc(R"(<text><param name="Outline" type="float" value="0.025" map="x"/></text>)");
  ASSERT_EQ(Render(xml), S_OK);  // no format given yet: the timeline's own defaults
  VX_VIDEO_FORMAT video{};
  video.frameRate = 25.0f;
  video.width = 720;
  video.height = 576;
  VX_AUDIO_FORMAT audio{44100, 2, 16};
  EXPECT_EQ(text->SetTimelineFormat(video, audio), S_OK);
  for (int card = 0; card < 2; ++card) {
    SCOPED_TRACE(card);
    ASSERT_EQ(Render(xml), S_OK);
    EXPECT_EQ(Value(Effect(CLSID_TextEffect_Text), "Outline"), "18");  // 0.025 x 720
    pugi::xml_node group = doc.select_node("/timeline/group[@type='video']").node();
    EXPECT_EQ(std::string(group.attribute("width").value()), "720");
  }
}

TEST_F(Card, FailuresNeverAnswerSOk) {
  WriteData("spin.zeb", "not a clip");
  struct Row {
    const char* what;
    std::string xml;
    const char* fault;  // editing-services method made to fail, or null
    HRESULT expected;
    std::string said;  // the error information it leaves: why the card failed, when that is known
  };
  const std::string hour = " s and at most 3600 s";
  const std::string range = " is not between 0 s and 3600 s";
  const Row rows[] = {
      {"the timeline cannot be created", Doc(""), "CLSID_AMTimeline", E_OUTOFMEMORY, ""},
      {"the video group cannot be added", Doc(""), "IAMTimeline::AddGroup", E_OUTOFMEMORY, ""},
      {"a video that cannot be measured: length -1", Doc(R"(<background type="video" value="gone.avi"/>)"), nullptr, E_FAIL,
       "the background video '" + dataDir + "gone.avi' cannot be used: it is missing"},
      {"a clip that is not a clip: length -1", Doc(R"(<background type="zeb" value="spin.zeb"/>)"), nullptr, E_FAIL,
       "the background clip '" + dataDir +
           "spin.zeb' gives the card no length: it is missing or unreadable, or lies outside the data folder"},
      {"a length of 0", Doc(R"(<durations total="0"/>)"), nullptr, E_FAIL,
       "the card's length (0 s) is not above 0" + hour},
      {"a negative length", Doc(R"(<durations total="-2"/>)"), nullptr, E_FAIL,
       "the card's length (-2 s) is not above 0" + hour},
      // Longer than an hour, or than the timeline can hold (922337203685 s): a damaged file.
      {"a length of 1e30", Doc(R"(<durations total="1e30"/>)"), nullptr, E_FAIL,
       "the card's length (1e+30 s) is not above 0" + hour},
      {"a length of 1e999 (infinite)", Doc(R"(<durations total="1e999"/>)"), nullptr, E_FAIL,
       "the card's length (inf s) is not above 0" + hour},
      {"a length just over an hour", Doc(R"(<durations total="3600.5"/>)"), nullptr, E_FAIL,
       "the card's length (3600.5 s) is not above 0" + hour},
      {"an overlap of 1e30", Doc(R"(<durations dissolve="1e30"/>)"), nullptr, E_FAIL,
       "the card's dissolve into the production (1e+30 s)" + range},
      {"a text fade of -1e30", Doc(R"(<text><anim type="fadeout" duration="-1e30"/></text>)"), nullptr, E_FAIL,
       "the text's fade-out (-1e+30 s)" + range},
      {"a sound fade of 1e30", Doc(R"(<audioclip value="x.wav" fadeout="1e30"/>)"), nullptr, E_FAIL,
       "the sound's fade-out (1e+30 s)" + range},
      // A negative time would put the keys after the card's end (a fade-out of -1 starts at T + 1).
      {"a text fade of -1", Doc(R"(<text><anim type="fadeout" duration="-1"/></text>)"), nullptr, E_FAIL,
       "the text's fade-out (-1 s)" + range},
      {"a sound fade of -0.5", Doc(R"(<audioclip value="x.wav" fadein="-0.5"/>)"), nullptr, E_FAIL,
       "the sound's fade-in (-0.5 s)" + range},
      {"an overlap of -2", Doc(R"(<durations dissolve="-2"/>)"), nullptr, E_FAIL,
       "the card's dissolve into the production (-2 s)" + range},
  };
  ComPtr<ISupportErrorInfo> supports;
  ASSERT_EQ(text->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(supports.GetAddressOf())), S_OK);
  EXPECT_EQ(supports->InterfaceSupportsErrorInfo(IID_IVXText), S_OK);
  EXPECT_EQ(supports->InterfaceSupportsErrorInfo(IID_IVXText2), S_OK);
  EXPECT_EQ(supports->InterfaceSupportsErrorInfo(IID_IVXStyle), S_FALSE);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    DesClearFaults();
    if (r.fault) DesInjectFault(r.fault, 1, E_OUTOFMEMORY, true);
    EXPECT_EQ(Render(r.xml), r.expected);
    EXPECT_EQ(testtext::TakeErrorText(), r.said);
    EXPECT_TRUE(xtl.empty());  // no timeline handed out
  }
  DesClearFaults();
  // GetDuration is unchanged: it answers E_FAIL for the negative length.
  ASSERT_EQ(Render(Doc(R"(<background type="video" value="gone.avi"/>)")), E_FAIL);
  float duration = 0.0f;
  EXPECT_EQ(text->GetDuration(&duration), E_FAIL);
}

// A card made without what its data lacked says so through the error information, one line each;
// a card that lacked nothing leaves none, also after one that did.
TEST_F(Card, ACardMadeWithoutItsTextStyleSaysSo) {
  const std::string title = dataDir + "Y31903_Bramel_Title.xml";
  const std::string look = ": the title card is rendered in a plain default look, not in the style's own text style";
  ASSERT_EQ(Render("<?xml version=\"1.0\"?><textstyle>"), S_OK);
  EXPECT_EQ(testtext::TakeErrorText(), "the text-style file '" + title +
                                           "' is damaged (it is not well-formed XML: start-end tags mismatch at byte 31)" +
                                           look);
  ASSERT_EQ(Render(Doc("")), S_OK);
  EXPECT_EQ(testtext::TakeErrorText(), "");
  std::filesystem::remove(title);
  ComPtr<IAMTimeline> timeline;
  ASSERT_EQ(text->RenderText(timeline.ReleaseAndGetAddressOf(), 0), S_OK);
  EXPECT_EQ(testtext::TakeErrorText(), "the text-style file '" + title + "' is missing" + look);
  // Without the data folder itself the host says so of the folder: the card adds nothing.
  std::filesystem::remove_all(dataDir);
  ASSERT_EQ(text->RenderText(timeline.ReleaseAndGetAddressOf(), 0), S_OK);
  EXPECT_EQ(testtext::TakeErrorText(), "");
}

// An hour is the longest card: it is made, and its length is what GetDuration answers; a longer
// one is refused there too, as a negative one is.
TEST_F(Card, AnHourIsTheLongestCard) {
  float duration = 0.0f;
  ASSERT_EQ(Render(Doc(R"(<durations total="3600" dissolve="1"/>)")), S_OK);
  EXPECT_EQ(text->GetDuration(&duration), S_OK);
  EXPECT_EQ(duration, 3599.0f);
  ASSERT_EQ(Render(Doc(R"(<durations total="1e30" dissolve="1"/>)")), E_FAIL);
  EXPECT_EQ(text->GetDuration(&duration), E_FAIL);
}

// Numbers of the file that no float holds (1e999) read as their defaults, so no infinity reaches
// a property of the card. The fixture is the file a fuzz run found: a shadow size of 1.61e999
// (an OldMovie foreground and a typewriter text besides).
TEST_F(Card, NumbersNoFloatHoldsReadAsTheirDefaults) {
  std::ifstream fixture(std::string(VX_TEST_DATA_DIR) + "/infinite-shadow.xml", std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(fixture)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(Render(file), S_OK);
  EXPECT_EQ(xtl.find("inf"), std::string::npos);
  EXPECT_EQ(Value(Effect(CLSID_TextEffect_Text), "ShadowSize"), "0");

  WriteData("chime.wav", "RIFF");
  ASSERT_EQ(Render(Doc(R"(<audioclip value="chime.wav" gaindb="1000"/><text><layout x0="1e999" y1="-1e999"/>)"
                       R"(<anim type="fadein" initial="1e999"/></text>)")),
            S_OK);
  EXPECT_EQ(xtl.find("inf"), std::string::npos);
  const pugi::xml_node text = Effect(CLSID_TextEffect_Text);
  EXPECT_EQ(Value(text, "LayoutX0"), "0.1");
  EXPECT_EQ(Value(text, "LayoutY1"), "0.9");
  // 10^(1000/10) is no float: the gain is that of 0 dB, 1.
  pugi::xml_node envelope = doc.select_node("/timeline/group[@type='audio']/composite/track/effect").node();
  ASSERT_TRUE(envelope);
  for (const Key& k : Keys(envelope, "Vol")) EXPECT_TRUE(k.value == "0" || k.value == "1") << k.value;
}

TEST_F(Card, NoExceptionLeavesTheObject) {
  WriteTitleStyle(Doc(""));
  ASSERT_EQ(text->SetParamType(0x10000), S_OK);
  struct Row {
    const char* what;
    std::function<void()> raise;
    HRESULT expected;
  };
  const Row rows[] = {
      {"allocation", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY},
      {"anything else", [] { throw std::runtime_error("broken transform"); }, E_UNEXPECTED},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The text transform's probe throws while the text layer is built.
    auto raise = r.raise;
    CoRegisterInProcClass(CLSID_TextEffect, [raise](IUnknown*, REFIID, void**) -> HRESULT {
      raise();
      return E_FAIL;
    });
    ComPtr<IAMTimeline> timeline;
    EXPECT_EQ(text->RenderText(timeline.ReleaseAndGetAddressOf(), 0), r.expected);
    EXPECT_EQ(timeline, nullptr);
    // The media detector throwing while a file is read: GetFont answers too.
    CoRegisterInProcClass(CLSID_MediaDet, [raise](IUnknown*, REFIID, void**) -> HRESULT {
      raise();
      return E_FAIL;
    });
    WriteTitleStyle(Doc(R"(<background type="video" value="x.avi"/>)"));
    BSTR font = nullptr;
    EXPECT_EQ(text->GetFont(&font), r.expected);
    EXPECT_EQ(font, nullptr);
    DesRegisterClasses();
    RegisterStandInTransforms();
    WriteTitleStyle(Doc(""));
  }
  ComPtr<IAMTimeline> timeline;
  EXPECT_EQ(text->RenderText(timeline.ReleaseAndGetAddressOf(), 0), S_OK);
}

// Every allocation of the XML library refused in turn while a title card is made. A refusal
// while its text-style file is read ends the card with E_OUTOFMEMORY and the reason naming the
// file, never the plain default look with a "damaged" remark; one anywhere else ends it with out
// of memory too; the render that needs no more than was allowed is the card made without the
// hook. Before the change the parser's refusal read "could not allocate memory" and the card
// was made in the plain look with S_OK.
TEST_F(Card, MemoryRefusedWhileTheTextStyleFileIsReadEndsTheCard) {
  const std::string style =
      Doc(R"(<durations total="3" dissolve="1"/><background type="fx"><Neon/></background>)"
          R"(<text><color red="10" green="20" blue="30"/><anim type="fadein" duration="1"/></text>)");
  ASSERT_EQ(Render(style), S_OK);
  const std::string plain = xtl;
  const std::string file = dataDir + "Y31903_Bramel_Title.xml";
  const std::string named = "out of memory while the text-style file '" + file + "' was read";
  int namedFailures = 0;
  bool made = false;
  for (long refused = 0; refused < 5000 && !made; ++refused) {
    SCOPED_TRACE("allocation " + std::to_string(refused) + " refused");
    ComPtr<IAMTimeline> timeline;
    HRESULT hr = E_FAIL;
    bool refusal = false;
    {
      testxml::XmlAllocations allocations(refused);
      hr = text->RenderText(timeline.ReleaseAndGetAddressOf(), 0);
      refusal = allocations.Refusal();
    }
    const std::string said = testtext::TakeErrorText();
    if (!refusal) {
      made = true;
      ASSERT_EQ(hr, S_OK);
      std::string card;
      ASSERT_EQ(WriteXtl(timeline.Get(), card), S_OK);
      EXPECT_EQ(card, plain);
      continue;
    }
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(timeline, nullptr);
    EXPECT_TRUE(said.starts_with("out of memory while the ")) << said;
    EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
    if (said == named) ++namedFailures;
  }
  EXPECT_TRUE(made);
  // The file's text, its tree and the queries of its elements.
  EXPECT_GE(namedFailures, 3);
}

// ---- Foreground --------------------------------------------------------------------------------

TEST_F(Card, ForegroundClipAndEffects) {
  ASSERT_EQ(Render(Doc(R"(<durations total="3"/><foreground type="fx"><Gray/></foreground>)")), S_OK);
  pugi::xml_node track = VideoTrack();
  std::vector<std::string> order;
  for (pugi::xml_node e : track.children("effect")) order.push_back(e.attribute("clsid").value());
  // The text, then the foreground's effect, on top.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], CLSID_TextEffect_Text);
  EXPECT_EQ(order[1], CLSID_TypedEffect_Text);
  EXPECT_FALSE(obj->ForegroundNode().IsValid());

  // An effects background: the colour clip and the effect under the text.
  ASSERT_EQ(Render(Doc(R"(<durations total="3"/><background type="fx" red="0" green="0" blue="0"><Neon/></background>)")),
            S_OK);
  order.clear();
  for (pugi::xml_node e : VideoTrack().children("effect")) order.push_back(e.attribute("clsid").value());
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], CLSID_NeonEffect_Text);
  EXPECT_EQ(order[1], CLSID_TextEffect_Text);
  EXPECT_TRUE(VideoTrack().child("clip"));
  EXPECT_FALSE(obj->BackgroundNode().IsValid());

  // A clip foreground: the colour clip, the text, the clip player over the text, then the
  // foreground's effect on top; the card lasts as long as the clip.
  WriteData("fore.zeb", ZebClip(0.0, 2.5));
  ASSERT_EQ(Render(Doc(R"(<foreground type="zeb" value="fore.zeb"><Gray/></foreground>)")), S_OK);
  pugi::xml_node clipTrack = VideoTrack();
  EXPECT_TRUE(clipTrack.child("clip"));
  EXPECT_DOUBLE_EQ(clipTrack.child("clip").attribute("stop").as_double(), 2.5);
  order.clear();
  for (pugi::xml_node e : clipTrack.children("effect")) order.push_back(e.attribute("clsid").value());
  EXPECT_EQ(order, (std::vector<std::string>{CLSID_TextEffect_Text, CLSID_ZebEffect_Text, CLSID_TypedEffect_Text}));
  EXPECT_EQ(Value(Effect(CLSID_ZebEffect_Text), "ZebFile"), "fore.zeb");
}

}  // namespace
}  // namespace text::test
