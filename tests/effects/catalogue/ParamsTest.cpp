// Parameter elements: inferred and explicit types, constants, paths, scaling rules and key frames.
#include "CatalogueFixture.h"

using namespace cattest;

namespace {

// Only two shapes infer "long": unsigned decimal digits with optional surrounding white space, or
// "#" followed only by hex digits. A "double" needs exactly one dot and digits on at least one
// side. Signs, exponents, inner spaces, blank input and null all fall back to "text".
TEST(InferParamType, Table) {
  const struct {
    const char* text;
    const wchar_t* type;
  } cases[] = {
      {"12", L"long"},       {" 12 ", L"long"},     {"\t12\n", L"long"},  {"#1F", L"long"},
      {"#fade", L"long"},    {"1.5", L"double"},    {".5", L"double"},    {"5.", L"double"},
      {"-3", L"text"},       {"+3", L"text"},       {"1e5", L"text"},     {"1.2.3", L"text"},
      {"12 3", L"text"},     {"Red", L"text"},      {"", L"text"},        {"   ", L"text"},
      {"#", L"text"},        {".", L"text"},        {"#1.5", L"text"},    {"1#", L"text"},
      {"#1#2", L"text"},     {"#G1", L"text"},      {"1F", L"text"},      {nullptr, L"text"},
  };
  for (const auto& c : cases) {
    // Null is swapped for a label because streaming a null char pointer is undefined behaviour.
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_STREQ(InferParamType(c.text), c.type);
  }
}

using ReadParams = Catalogue;

// Each element's name becomes the parameter name, except a "param" element, which takes its name
// attribute. The type comes from the type attribute when given, otherwise from InferParamType. The
// value comes from the value attribute, or from the element's text when that attribute is absent,
// as with ScaleX.
TEST_F(ReadParams, TypesInferredOrGiven) {
  MPEffectParam e = Params(
      "<PosX value='0.5'/>"
      "<PosY value='0.5' type='float'/>"
      "<ScaleX type='float'>0.5</ScaleX>"
      "<ScaleY type='double' value='2'/>"
      "<Quality value='3'/>"
      "<Mask value='#1F'/>"
      "<Big type='long' value='#FF336699'/>"
      "<Odd type='integer' value='7.9'/>"  // any other word reads a long
      "<FontSetting type='ascii' value='-16,Arial'/>"
      "<TextString value='Hello world'/>"
      "<param name='Renamed' value='4'/>");
  EXPECT_EQ(e.GetDoubles().at("PosX"), 0.5);
  EXPECT_EQ(e.GetFloats().at("PosY"), 0.5f);
  EXPECT_EQ(e.GetFloats().at("ScaleX"), 0.5f);
  EXPECT_EQ(e.GetDoubles().at("ScaleY"), 2.0);
  EXPECT_EQ(e.GetLongs().at("Quality"), 3);
  EXPECT_EQ(e.GetLongs().at("Mask"), 31);
  // "#FF336699" sets the top bit of the 32-bit LONG, so the value is compared as unsigned to check
  // that all 32 bits were kept.
  EXPECT_EQ(static_cast<std::uint32_t>(e.GetLongs().at("Big")), 0xFF336699u);
  // "integer" is not a known type word, so it reads as a long and the fraction of 7.9 is dropped.
  EXPECT_EQ(e.GetLongs().at("Odd"), 7);
  EXPECT_EQ(Text(e, "FontSetting"), L"-16,Arial");
  EXPECT_EQ(Text(e, "TextString"), L"Hello world");
  EXPECT_EQ(e.GetLongs().at("Renamed"), 4);
  EXPECT_EQ(e.GetLongs().count("param"), 0u);
  // Each value lands in one map only.
  EXPECT_EQ(e.GetFloats().count("PosX"), 0u);
  EXPECT_EQ(e.GetLongs().count("PosX"), 0u);
}

// Constants resolve only for longs, whether inferred from text or given by type. An explicit
// "text" type keeps the literal word.
TEST_F(ReadParams, ConstantsStandForLongs) {
  MPEffectParam e = Params(
      "<TextColor value='Red'/>"
      "<Colour2 type='text' value='Red'/>"
      "<Colour3 value='red'/>"
      "<Colour4 type='long' value='Navy'/>"
      "<Colour5 type='word' value='Teal'/>"  // any other word means long, constants included
      "<Colour6 type='float' value='Red'/>"
      "<Colour7 value='Gray'/>"
      "<EffectType value='Fire'/>"
      "<Type2 value='Grey'/>"
      "<Type3 value='Acid0'/>");
  EXPECT_EQ(e.GetLongs().at("TextColor"), 0xFF0000);
  EXPECT_EQ(Text(e, "Colour2"), L"Red");
  EXPECT_EQ(Text(e, "Colour3"), L"red");  // constants are case-sensitive
  EXPECT_EQ(e.GetLongs().at("Colour4"), 0x000080);
  EXPECT_EQ(e.GetLongs().at("Colour5"), 0x008080);
  EXPECT_EQ(e.GetFloats().at("Colour6"), 0.0f);  // a float type never looks at constants
  // "Gray" and "Grey" are separate constants, the colour 0x808080 and the effect type 3. The
  // result depends on the word in the value, not on the parameter's name: Type2 reads 3.
  EXPECT_EQ(e.GetLongs().at("Colour7"), 0x808080);  // "Gray" is the colour
  EXPECT_EQ(e.GetLongs().at("EffectType"), 9);
  EXPECT_EQ(e.GetLongs().at("Type2"), 3);
  EXPECT_EQ(e.GetLongs().at("Type3"), 11);
}

TEST_F(ReadParams, PathsResolveInsideTheDataFolder) {
  MPEffectParam e = Params(
      "<ZebFile type='path' value='heart.zeb'/>"
      "<PictureFile type='path'>frames\\border.png</PictureFile>"
      "<Up type='path' value='..\\..\\secret.png'/>"
      "<Root type='path' value='/etc/passwd'/>"
      "<Plain type='text' value='..\\not-a-path'/>");
  // The folder followed by the value, nothing put between them.
  EXPECT_EQ(Text(e, "ZebFile"), L"/styles/Y31903_Bramel/heart.zeb");
  EXPECT_EQ(Text(e, "PictureFile"), L"/styles/Y31903_Bramel/frames/border.png");
  EXPECT_EQ(Text(e, "Up"), L"<none>");
  EXPECT_EQ(Text(e, "Root"), L"<none>");
  EXPECT_EQ(Text(e, "Plain"), L"..\\not-a-path");  // only paths are resolved
}

// map='x' gives mode 2, 'y' mode 3 and 'xy' mode 4, all with outMax 1.0. Any other word adds no
// rule.
TEST_F(ReadParams, MapAddsAScalingRule) {
  MPEffectParam e = Params(
      "<PosX value='0.25' map='x'/>"
      "<PosY value='0.25' map='y'/>"
      "<Size value='0.25' map='xy'/>"
      "<Other value='0.25' map='z'/>"
      "<PosX value='0.5' map='y'/>");  // the first rule of a name stays
  EXPECT_EQ(e.GetScaling("PosX").mode, 2);
  EXPECT_EQ(e.GetScaling("PosX").outMax, 1.0);
  EXPECT_EQ(e.GetScaling("PosY").mode, 3);
  EXPECT_EQ(e.GetScaling("Size").mode, 4);
  EXPECT_EQ(e.GetScalings().count("Other"), 0u);
  EXPECT_EQ(e.GetDoubles().at("PosX"), 0.5);  // the value is replaced, the rule is not
}

// The start value becomes a frame at time 0 that jumps (interpolation 0). "at" frames also jump,
// while "to" and "lin" frames interpolate (1). Alpha therefore holds three frames: 0 at 0, 1 at
// 0.5, and 0 at 1.
TEST_F(ReadParams, KeyFramesJumpOrInterpolate) {
  MPEffectParam e = Params(
      "<Alpha value='0'><at time='0.5' value='1'/><to time='1' value='0'/></Alpha>"
      "<Zoom type='double' value='1' timeunit='secs'><lin time='2.5' value='1.5'/></Zoom>"
      "<Caption type='text' value='one'><to time='0.3' value='ignored'/><at time='0.6' value='two'/></Caption>"
      "<Unit type='float' value='1' timeunit='minutes'><at time='1'/></Unit>"
      "<Label type='ascii' value='a'><to time='0.3' value='ignored'/><at time='0.6' value='b'/></Label>");
  const auto& groups = e.GetKeyframedParams();
  // Groups follow document order, one per key-framed parameter, which is why Unit is at index 3
  // and Label at index 4.
  ASSERT_EQ(groups.size(), 5u);

  const KeyframedParams& alpha = groups[0];
  ASSERT_EQ(alpha.types, std::vector<char>{'l'});
  ASSERT_EQ(alpha.names, std::vector<std::string>{"Alpha"});
  EXPECT_FALSE(alpha.timesInSeconds);
  ASSERT_EQ(alpha.keyframes.size(), 3u);
  const float times[] = {0.0f, 0.5f, 1.0f};
  const int interpolation[] = {0, 0, 1};
  const LONG values[] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(alpha.keyframes[i].time, times[i]) << i;
    EXPECT_EQ(alpha.keyframes[i].interpolation, interpolation[i]) << i;
    EXPECT_EQ(alpha.keyframes[i].longs, std::vector<LONG>{values[i]}) << i;
  }

  // timeunit='secs' marks the times as seconds, so the "lin" frame's 2.5 stays 2.5 s rather than a
  // fraction of the span.
  const KeyframedParams& zoom = groups[1];
  EXPECT_TRUE(zoom.timesInSeconds);
  ASSERT_EQ(zoom.keyframes.size(), 2u);
  EXPECT_EQ(zoom.keyframes[1].doubles, std::vector<double>{1.5});
  EXPECT_EQ(zoom.keyframes[1].interpolation, 1);

  // A text cannot be interpolated: only the start value and the "at" frame.
  const KeyframedParams& caption = groups[2];
  // The "to" frame with 'ignored' is dropped, leaving the start frame and the "at" frame at 0.6.
  ASSERT_EQ(caption.keyframes.size(), 2u);
  EXPECT_EQ(caption.keyframes[0].texts[0].Str(), L"one");
  EXPECT_EQ(caption.keyframes[1].texts[0].Str(), L"two");
  EXPECT_EQ(caption.keyframes[1].time, 0.6f);
  // So is narrow text.
  const KeyframedParams& label = groups[4];
  ASSERT_EQ(label.types, std::vector<char>{'s'});
  ASSERT_EQ(label.keyframes.size(), 2u);
  EXPECT_EQ(label.keyframes[1].texts[0].Str(), L"b");
  EXPECT_EQ(label.keyframes[1].interpolation, 0);

  // An unknown time unit keeps fractions; a missing value reads 0.
  const KeyframedParams& unit = groups[3];
  // 'minutes' is not recognised, so times stay fractions. The bare "at" frame has no value, which
  // reads as 0.0f.
  EXPECT_FALSE(unit.timesInSeconds);
  EXPECT_EQ(unit.keyframes[1].floats, std::vector<float>{0.0f});
  // Key-framed values are no constants.
  EXPECT_TRUE(e.GetLongs().empty());
}

// Path values in key frames are resolved frame by frame. Colour infers as text because "Red" is
// not digits, so constants are never applied to it.
TEST_F(ReadParams, KeyFramedPathsAndConstants) {
  MPEffectParam e = Params(
      "<Files type='path' value='a.png'><at time='0.5' value='sub\\b.png'/></Files>"
      "<Escape type='path' value='a.png'><at time='0.5' value='..\\b.png'/></Escape>"
      "<Colour value='Red'><at time='1' value='Blue'/></Colour>");
  const auto& groups = e.GetKeyframedParams();
  ASSERT_EQ(groups.size(), 2u);  // the group reaching outside the folder is dropped whole
  EXPECT_EQ(groups[0].keyframes[1].texts[0].Str(), L"/styles/Y31903_Bramel/sub/b.png");
  // "Red" infers as text; text types keep only "at" frames, whose values are texts too.
  EXPECT_EQ(groups[1].types, std::vector<char>{'S'});
  EXPECT_EQ(groups[1].keyframes[1].texts[0].Str(), L"Blue");
}

// Comments and text runs are child nodes too, named "#comment" and "#text". Their values lose the
// surrounding spaces.
TEST_F(ReadParams, EveryChildNodeIsAParameter) {
  XmlDocument doc = Parse(
      "<Neon><!-- made for the intro --><PosX value='1'/>loose text</Neon>");
  MPEffectParam e(&CLSID_NeonEffect);
  Specs().ReadParams(doc, &e);
  EXPECT_EQ(Text(e, "#comment"), L"made for the intro");
  EXPECT_EQ(Text(e, "#text"), L"loose text");
  EXPECT_EQ(e.GetLongs().at("PosX"), 1);
}

TEST_F(ReadParams, ASelectionNarrowsTheList) {
  XmlDocument doc = Parse("<layer><param name='A' value='1'/><other name='B' value='2'/></layer>");
  // The selection is made before ReadParams, so only "param" elements are read and B never
  // appears.
  doc.SelectNodes(L"param");
  MPEffectParam e(&CLSID_TextEffect);
  Specs().ReadParams(doc, &e);
  EXPECT_EQ(e.GetLongs().size(), 1u);
  EXPECT_EQ(e.GetLongs().at("A"), 1);
}

// The EXPECT checks inside the loop do not abort on failure, so the revoke at the end still runs.
TEST(DebugCaption, OffWithoutTheFlagOrTheKey) {
  RegisterStandInTransforms();
  // The keyboard of this platform never has NUM LOCK on: a caption is never added.
  for (bool flag : {false, true}) {
    // Both values of the flag are tried, because the caption also needs the key state, and that is
    // never on here.
    XMLEffectSpecs specs(kFolder, flag);
    EXPECT_FALSE(specs.IsDebugCaptionOn());
    XmlDocument doc = Parse("<e><ZebFile value='heart.zeb'/></e>");
    MPEffectParam e(&CLSID_ZebEffect, EffectKind_Effect);
    specs.ReadParams(doc, &e);
    // With the caption off, ReadParams leaves the effect without sub-effects.
    EXPECT_TRUE(e.GetSubEffects().empty());
  }
  RevokeStandInTransforms();
}

// MakeDebugCaption builds a plain text effect carrying the given string, in red (0xFF0000), with
// HorizAlign 2 and VertAlign 0. It has no automatic duration.
TEST(DebugCaption, ShowsTheTextInRed) {
  MPEffectParam caption = MakeDebugCaption(L"heart.zeb");
  EXPECT_EQ(caption.GetClsid(), CLSID_TextEffect);
  EXPECT_FALSE(caption.IsTransition());
  EXPECT_FALSE(caption.HasAutomaticDuration());
  EXPECT_EQ(Text(caption, "TextString"), L"heart.zeb");
  EXPECT_EQ(caption.GetLongs().at("HorizAlign"), 2);
  EXPECT_EQ(caption.GetLongs().at("VertAlign"), 0);
  EXPECT_EQ(caption.GetLongs().at("TextColor"), 0xFF0000);
  EXPECT_EQ(Text(caption, "FontSetting"), L"-20,0,0,0,400,0,0,0,0,3,2,1,34,Lucida Console");
}

}  // namespace
