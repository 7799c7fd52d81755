// Effect containers and effect elements: prototypes, keywords, nesting, sounds, and a parsed
// stack rendered into the editing-services stand-in.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "CatalogueFixture.h"
#include "platform/des/Xtl.h"
#include "timeline/TimeLine.h"
#include "timeline/VideoEffect.h"

using namespace cattest;

namespace {

const std::filesystem::path kData = VX_TEST_DATA_DIR;

using Prototypes = Catalogue;

TEST_F(Prototypes, BuiltInNamesAndConstants) {
  const auto& p = Specs().GetPrototypes();
  // 10 names of effects (Charcoal included: its stand-in is registered) and 22 multi-effect names.
  EXPECT_EQ(p.size(), 10u + 22u);
  EXPECT_EQ(p.at(L"Zeb")->GetClsid(), CLSID_ZebEffect);
  EXPECT_FALSE(p.at(L"Zeb")->IsTransition());
  EXPECT_TRUE(p.at(L"Zeb")->HasAutomaticDuration());
  EXPECT_EQ(Text(*p.at(L"Zeb"), "ZebPath"), kFolder);
  EXPECT_EQ(p.at(L"Zeb")->GetLongs().at("UseDXTDuration"), 1);
  EXPECT_TRUE(p.at(L"ZebTrans")->IsTransition());
  EXPECT_TRUE(p.at(L"ZebTrans")->HasAutomaticProgress());
  EXPECT_EQ(p.at(L"Text")->GetLongs().at("AutoResize"), 0);
  EXPECT_EQ(p.at(L"WaterColor"), p.at(L"WaterColour"));
  EXPECT_EQ(p.at(L"Charcoal")->GetClsid(), CLSID_CharcoalEffect);
  EXPECT_FALSE(p.at(L"Charcoal")->HasAutomaticDuration());  // kind 2
  EXPECT_EQ(Text(*p.at(L"Charcoal"), "FxType"), L"edge_detect");
  const struct {
    const wchar_t* name;
    LONG type;
  } types[] = {{L"Flash", 0},  {L"MChrome", 1},  {L"Gray", 3},       {L"Grey", 3},        {L"Acid", 11},
               {L"Acid0", 11}, {L"Acid2", 13},   {L"GrainyGray", 16}, {L"MoreContrast", 19}};
  for (const auto& t : types) {
    SCOPED_TRACE(Narrow(t.name));
    const MPEffectParam& e = *p.at(t.name);
    EXPECT_EQ(e.GetClsid(), CLSID_TypedEffect);
    EXPECT_FALSE(e.HasAutomaticProgress());
    EXPECT_EQ(e.GetLongs().at("EffectType"), t.type);
  }
  EXPECT_EQ(p.at(L"Gray"), p.at(L"Grey"));
  EXPECT_EQ(p.at(L"Acid"), p.at(L"Acid0"));

  const auto& c = Specs().GetConstants();
  EXPECT_EQ(c.size(), 16u + 21u);
  EXPECT_EQ(c.at("Gray"), 0x808080);
  EXPECT_EQ(c.at("Grey"), 3);
  EXPECT_EQ(c.at("Fuchsia"), 0xFF00FF);
  EXPECT_EQ(c.at("MoreContrast"), 19);
}

TEST_F(Prototypes, CharcoalOnlyWhenItsClassCanBeCreated) {
  Specs();  // made while every transform is there
  RegisterStandInTransforms({CLSID_CharcoalEffect});
  XMLEffectSpecs specs(kFolder, false);
  EXPECT_EQ(specs.GetPrototypes().count(L"Charcoal"), 0u);
  EXPECT_EQ(specs.ParseEffect(Parse("<Charcoal/>")), nullptr);
  EXPECT_NE(Specs().ParseEffect(Parse("<Charcoal/>")), nullptr);
}

TEST_F(Prototypes, ClonesNeverChangeThePrototype) {
  auto zeb = Specs().CloneEffect(L"Zeb");
  ASSERT_NE(zeb, nullptr);
  zeb->SetLong("UseDXTDuration", 0);
  EXPECT_EQ(Specs().CloneEffect(L"Zeb")->GetLongs().at("UseDXTDuration"), 1);
  EXPECT_EQ(Specs().CloneEffect(L"zeb"), nullptr);  // names are case-sensitive
  EXPECT_EQ(Specs().CloneEffect(nullptr), nullptr);
}

using ParseEffect = Catalogue;

TEST_F(ParseEffect, Keywords) {
  auto effect = Specs().ParseEffect(Parse("<effect clsid='{83FA6AF5-5751-4783-8CE6-3F8A3320E154}' start='0.5'/>"));
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetClsid(), CLSID_CartoonEffect);
  EXPECT_FALSE(effect->IsTransition());
  EXPECT_TRUE(effect->HasAutomaticDuration());
  EXPECT_EQ(effect->GetRangeStart(), 0.5);  // over the second half of the span
  EXPECT_EQ(effect->GetRangeEnd(), 1.0);

  auto transition = Specs().ParseEffect(
      Parse("<transition clsid='{ae5b5c4a-4721-4077-b148-29591ecbf609}' stop='0.25'><ZebFile value='x.zeb'/></transition>"));
  ASSERT_NE(transition, nullptr);
  EXPECT_EQ(transition->GetClsid(), CLSID_ZebEffect);
  EXPECT_TRUE(transition->IsTransition());
  EXPECT_EQ(transition->GetRangeEnd(), 0.25);
  EXPECT_EQ(Text(*transition, "ZebFile"), L"x.zeb");

  EXPECT_EQ(Specs().ParseEffect(Parse("<blank start='0.5'><PosX value='1'/></blank>")), nullptr);
  EXPECT_EQ(Specs().ParseEffect(XmlNode()), nullptr);
  XmlDocument comment = Parse("<a><!-- c --></a>");
  EXPECT_EQ(Specs().ParseEffect(comment.GetChild(0)), nullptr);
}

TEST_F(ParseEffect, ClassIdentifierMissingOrMalformedRefusesTheEffect) {
  for (const char* xml : {"<effect/>", "<effect clsid=''/>", "<effect clsid='Neon'/>",
                          "<transition clsid='{83FA6AF5-5751-4783-8CE6}'/>",
                          "<effect clsid='{00000000-0000-0000-0000-000000000000}'/>"}) {
    SCOPED_TRACE(xml);
    EXPECT_EQ(Specs().ParseEffect(Parse(xml)), nullptr);
  }
}

TEST_F(ParseEffect, ARangeOutsideTheSpanRefusesTheEffect) {
  // A range is a share of the span the effect is laid on: inside [0, 1], its start no later than
  // its end. Anything else would put the effect before, after or across its span. (Words such as
  // "nan" are no number to the data-file getters and read as 0; 1e999 is beyond every double.)
  for (const char* xml : {"<Neon start='1e30'/>", "<Neon stop='-1e12'/>", "<Neon stop='1e999'/>",
                          "<Neon start='-2' stop='9e11'/>", "<Neon start='-0.5' stop='0.2'/>",
                          "<Neon start='0.8' stop='1.3'/>", "<Neon start='0.7' stop='0.3'/>",
                          "<Neon start='0.5' stop='nan'/>", "<Neon start='1.5'/>"}) {
    SCOPED_TRACE(xml);
    EXPECT_EQ(Specs().ParseEffect(Parse(xml)), nullptr);
  }
  for (const char* xml :
       {"<Neon start='0' stop='1'/>", "<Neon start='1' stop='1'/>", "<Neon start='nan' stop='0.4'/>"}) {
    SCOPED_TRACE(xml);
    EXPECT_NE(Specs().ParseEffect(Parse(xml)), nullptr);
  }
}

// Key frames and sounds are timed inside their effect too: a key at a share outside [0, 1] (or
// before 0 s) drops its parameter's group; a sound that starts before its effect or after its end
// (the time scale), or has a negative time, is left out.
TEST_F(ParseEffect, KeysAndSoundsOutsideTheEffectAreLeftOut) {
  struct Row {
    const char* param;
    std::size_t groups;
  } rows[] = {
      {"<Alpha value='0'><at time='0.5' value='1'/><to time='1' value='0'/></Alpha>", 1},
      {"<Alpha value='0'><at time='1.5' value='1'/></Alpha>", 0},
      {"<Alpha value='0'><to time='-0.25' value='1'/></Alpha>", 0},
      {"<Alpha value='0' timeunit='secs'><at time='12' value='1'/></Alpha>", 1},
      {"<Alpha value='0' timeunit='secs'><at time='-1' value='1'/></Alpha>", 0},
      {"<Alpha value='0' timeunit='secs'><at time='1e999' value='1'/></Alpha>", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.param);
    auto effect = Specs().ParseEffect(Parse(std::string("<Neon>") + r.param + "</Neon>"));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetKeyframedParams().size(), r.groups);
  }

  struct SoundRow {
    const char* sound;
    std::size_t kept;
  } sounds[] = {
      {"<s start='0' stop='4'/>", 1},
      {"<s start='4' stop='6'/>", 1},  // starts at the effect's end; the movie's end cuts it
      {"<s start='4.5'/>", 0},
      {"<s start='-1' stop='2'/>", 0},
      {"<s start='1' fadein='-1'/>", 0},
      {"<s start='1' mstop='-2'/>", 0},
      {"<s start='1' stop='1e999'/>", 0},
  };
  for (const SoundRow& r : sounds) {
    SCOPED_TRACE(r.sound);
    auto sound = Specs().ParseSoundFX(Parse(std::string("<soundfx timescale='4'>") + r.sound + "</soundfx>"));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->GetSounds().size(), r.kept);
  }
}

TEST_F(ParseEffect, GrayAndGreyAreTheSameType) {
  for (const char* xml : {"<Gray/>", "<Grey start='0.2'/>"}) {
    auto e = Specs().ParseEffect(Parse(xml));
    ASSERT_NE(e, nullptr) << xml;
    EXPECT_EQ(e->GetClsid(), CLSID_TypedEffect);
    EXPECT_EQ(e->GetLongs().at("EffectType"), 3);
  }
}

TEST_F(ParseEffect, UnknownTagGivesNoEffect) {
  EXPECT_EQ(Specs().ParseEffect(Parse("<Sparkle start='0.5'><PosX value='1'/></Sparkle>")), nullptr);
}

using ParseStack = Catalogue;

TEST_F(ParseStack, FirstChildIsTheBaseTheRestSubEffects) {
  XmlDocument doc = Parse(
      "<anim><Neon/><Grey/><blank/><!-- c --><stack start='0.5' stop='0.6'><Text stop='0.5'/><Cartoon/>"
      "<PosX value='9'/></stack><Sparkle/><FilmNoir/></anim>");
  auto base = Specs().ParseStack(doc, nullptr);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetClsid(), CLSID_NeonEffect);
  const auto& subs = base->GetSubEffects();
  ASSERT_EQ(subs.size(), 3u);  // blank, the comment and the unknown tag add nothing
  EXPECT_EQ(subs[0].GetClsid(), CLSID_TypedEffect);
  // The nested stack is its first effect with the rest under it; its own range and parameters
  // are not read (the "PosX" child is an effect element there, and names no prototype).
  EXPECT_EQ(subs[1].GetClsid(), CLSID_TextEffect);
  EXPECT_EQ(subs[1].GetRangeStart(), 0.0);
  EXPECT_EQ(subs[1].GetRangeEnd(), 0.5);
  ASSERT_EQ(subs[1].GetSubEffects().size(), 1u);
  EXPECT_EQ(subs[1].GetSubEffects()[0].GetClsid(), CLSID_CartoonEffect);
  EXPECT_EQ(subs[2].GetClsid(), CLSID_FilmNoirEffect);
}

TEST_F(ParseStack, FirstRealEffectBecomesTheBase) {
  XmlDocument doc = Parse(
      "<anim><Sparkle/><soundfx><s file='a.wav'/></soundfx><blank/><Neon/><Grey/></anim>");
  auto base = Specs().ParseStack(doc, nullptr);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetClsid(), CLSID_NeonEffect);
  ASSERT_EQ(base->GetSubEffects().size(), 1u);
  ASSERT_NE(base->GetSoundFX(), nullptr);  // the sound met before the base is the base's
  EXPECT_EQ(base->GetSoundFX()->GetSounds()[0].file, L"a.wav");

  EXPECT_EQ(Specs().ParseStack(Parse("<anim><blank/><Sparkle/><soundfx/></anim>"), nullptr), nullptr);
  EXPECT_EQ(Specs().ParseStack(Parse("<anim/>"), nullptr), nullptr);
  EXPECT_EQ(Specs().ParseStack(XmlNode(), nullptr), nullptr);
}

TEST_F(ParseStack, AGivenBaseTakesEveryChild) {
  auto base = std::make_shared<MPEffectParam>(&CLSID_PictureEffect, EffectKind_Effect, false, false);
  auto same = Specs().ParseStack(Parse("<layer><Grey/><Neon/></layer>"), base);
  EXPECT_EQ(same, base);
  ASSERT_EQ(base->GetSubEffects().size(), 2u);
  EXPECT_EQ(base->GetSubEffects()[0].GetClsid(), CLSID_TypedEffect);
  // A missing container or a comment leaves the base as it was.
  XmlDocument comment = Parse("<a><!-- c --></a>");
  EXPECT_EQ(Specs().ParseStack(comment.GetChild(0), base), base);
  EXPECT_EQ(base->GetSubEffects().size(), 2u);
}

TEST_F(ParseStack, SoundsAndTheirUnits) {
  // The last sound element holds; one of an unknown unit takes the sound away.
  auto dropped = Specs().ParseStack(
      Parse("<a><Neon/><soundfx><s file='a.wav'/></soundfx><soundfx unit='frames'><s file='b.wav'/></soundfx></a>"),
      nullptr);
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->GetSoundFX(), nullptr);

  auto smpte = Specs().ParseStack(
      Parse("<a><Neon/><soundfx unit='SMPTE' timescale='4.15'>"
            "<s file='sounds\\hit.wav' start='2.15' fadein='0.03' mstart='1.15' pitch='0.5' volumedb='10'/>"
            "<!-- a comment is no sound -->"
            "<s file='..\\outside.wav'/>"
            "<s/>"
            "</soundfx></a>"),
      nullptr);
  ASSERT_NE(smpte, nullptr);
  ASSERT_NE(smpte->GetSoundFX(), nullptr);
  const SoundFX& fx = *smpte->GetSoundFX();
  EXPECT_EQ(fx.GetDirectory(), kFolder);
  // 4.15 is 4 s and 15 frames: 4.5 s.
  EXPECT_NEAR(fx.GetScale(), 1.0 / 4.5, 1e-6);
  ASSERT_EQ(fx.GetSounds().size(), 2u);  // the one outside the folder is refused
  const SoundFX::Entry& hit = fx.GetSounds()[0];
  EXPECT_EQ(hit.file, L"sounds/hit.wav");
  EXPECT_NEAR(hit.start, 2.5 / 4.5, 1e-5);      // 2.15 -> 2.5 s, as a fraction of 4.5 s
  EXPECT_NEAR(hit.fadeIn, 0.1 / 4.5, 1e-5);     // 3 frames
  EXPECT_NEAR(hit.stop, 1.0, 1e-5);             // defaults to the time scale
  EXPECT_NEAR(hit.mediaStart, 1.5, 1e-5);
  EXPECT_NEAR(hit.mediaStop, 4.5, 1e-5);
  EXPECT_EQ(hit.pitch, 0.5f);                   // no frames in a pitch
  EXPECT_NEAR(hit.gain, 10.0, 1e-4);            // +10 dB
  const SoundFX::Entry& bare = fx.GetSounds()[1];
  EXPECT_EQ(bare.file, L"");
  EXPECT_EQ(bare.start, 0.0f);
  EXPECT_EQ(bare.gain, 1.0f);

  auto secs = Specs().ParseSoundFX(Parse("<soundfx timescale='8'><s start='2' stop='6' mstop='3'/></soundfx>"));
  ASSERT_NE(secs, nullptr);
  EXPECT_EQ(secs->GetScale(), 0.125f);
  EXPECT_EQ(secs->GetSounds()[0].start, 0.25f);
  EXPECT_EQ(secs->GetSounds()[0].stop, 0.75f);
  EXPECT_EQ(secs->GetSounds()[0].mediaStop, 3.0f);
  auto lower = Specs().ParseSoundFX(Parse("<soundfx unit='smpte' timescale='1.15'/>"));
  ASSERT_NE(lower, nullptr);
  EXPECT_NEAR(lower->GetScale(), 1.0 / 1.5, 1e-6);
  EXPECT_EQ(Specs().ParseSoundFX(Parse("<soundfx unit='Secs'/>")), nullptr);
}

// --- a whole stack, indented and compact, rendered ---

std::string RenderStack(const std::shared_ptr<MPEffectParam>& stack) {
  destl::TimeLine tl;
  VX_VIDEO_FORMAT video{};
  video.width = 720;
  video.height = 576;
  video.frameRate = 25.0f;
  video.pixelDepth = 24;
  VX_AUDIO_FORMAT audio{};
  audio.sampleRate = 44100;
  audio.channel = 2;
  audio.sampleSize = 16;
  tl.SetFormat(video, audio);
  destl::Track track;
  track.AddClip(destl::SrcClip("pictures\\beach.jpg", 0, 8, 0, 8));
  destl::VideoEffect placed;
  placed.SetStart(0);
  placed.SetStop(8);
  placed.SetParam(stack.get());
  track.AddEffect(placed);
  destl::Composition comp;
  comp.AddTrack(track);
  tl.AddVideoComposition(comp);
  ComPtr<IAMTimeline> timeline;
  EXPECT_EQ(tl.Render(timeline.ReleaseAndGetAddressOf(), false), S_OK);
  std::string xtl;
  EXPECT_EQ(WriteXtl(timeline.Get(), xtl), S_OK);
  return xtl;
}

std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(ParseStack, RenderedStackMatchesTheCheckedInTimeline) {
  XmlDocument indented((kData / "stack_indented.xml").wstring(), L"/anims/anim");
  XmlDocument compact((kData / "stack_compact.xml").wstring(), L"/anims/anim");
  ASSERT_TRUE(indented.IsValid());
  ASSERT_TRUE(compact.IsValid());
  auto a = Specs().ParseStack(indented, nullptr);
  auto b = Specs().ParseStack(compact, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);

  // Hand-checked points of the stack itself.
  EXPECT_EQ(a->GetClsid(), CLSID_ZebEffect);
  EXPECT_EQ(Text(*a, "ZebFile"), kFolder + L"clips/heart.zeb");
  ASSERT_EQ(a->GetSubEffects().size(), 3u);  // Grey, Text (with Neon under it), FilmNoir
  ASSERT_NE(a->GetSoundFX(), nullptr);
  std::vector<destl::SrcClip> sounds;
  a->PlaceSoundFX(sounds, 0.0f, 8.0f, 100.0f);
  ASSERT_EQ(sounds.size(), 1u);
  float start = 0, stop = 0;
  sounds[0].GetStart(&start);
  sounds[0].GetStop(&stop);
  // The Zeb's range is 2..6 s; the sound runs from 1/4 to 3/4 of it: 3..5 s.
  EXPECT_FLOAT_EQ(start, 3.0f);
  EXPECT_FLOAT_EQ(stop, 5.0f);

  const std::string xtl = RenderStack(a);
  EXPECT_EQ(RenderStack(b), xtl) << "white space between elements changed the effects";
  // Hand-derived: the Zeb over 2..6 s of the 0..8 s clip (range 0.25..0.75); "PosX" 0.25 of 720
  // pixels as the long 180; the Alpha key frame at half of the 4-s effect, 2 s; FilmNoir over
  // 4..8 s; the Text over 0..4 s.
  EXPECT_NE(xtl.find("start=\"2\" stop=\"6\""), std::string::npos);
  const std::size_t posX = xtl.find("<param name=\"PosX\" vt=\"I4\">");
  ASSERT_NE(posX, std::string::npos);
  EXPECT_EQ(xtl.compare(xtl.find('<', posX + 1), 26, "<at time=\"0\" value=\"180\"/>"), 0);
  EXPECT_NE(xtl.find("<at time=\"2\" value=\"1\"/>"), std::string::npos);
  EXPECT_NE(xtl.find("start=\"4\" stop=\"8\""), std::string::npos);
  EXPECT_NE(xtl.find("start=\"0\" stop=\"4\""), std::string::npos);

  const std::string expected = ReadText(kData / "stack.xtl");
  if (xtl != expected) {
    std::ofstream("stack.actual.xtl", std::ios::binary) << xtl;
    ADD_FAILURE() << "rendered timeline differs from stack.xtl; written to "
                  << (std::filesystem::current_path() / "stack.actual.xtl").string();
  }
}

}  // namespace
