// The picture compositor against the host library: which effect each segment gets, its
// properties and key frames, and how many random draws each segment makes. Expected values are
// worked out by hand; the random pairs come from an independent copy of the platform generator
// (x = x * 214013 + 2531011, output bits 16..30).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "PictureFiles.h"
#include "effects/ClsidConstants.h"
#include "effects/ImageComp.h"
#include "host/Host.h"
#include "platform/crt/Crt.h"
#include "tests/common/PlacedFields.h"

using effects::ImageComp;
using panzoomtest::Bmp;
using panzoomtest::TempFolder;

namespace {

// The platform generator, written out again for the expectations.
class Lcg {
 public:
  explicit Lcg(std::uint32_t seed) : x_(seed) {}
  int Next() {
    x_ = x_ * 214013u + 2531011u;
    return static_cast<int>((x_ >> 16) & 0x7FFF);
  }
  std::uint32_t State() const { return x_; }

 private:
  std::uint32_t x_;
};

// The draws after the discarded one for seed s.
std::vector<int> Draws(std::uint32_t s, int n) {
  Lcg g(s);
  g.Next();
  std::vector<int> out;
  for (int k = 0; k < n; ++k) out.push_back(g.Next());
  return out;
}

// The generator's state after srand(s) and n draws.
std::uint32_t StateAfter(std::uint32_t s, int n) {
  Lcg g(s);
  for (int k = 0; k < n; ++k) g.Next();
  return g.State();
}

// The first seed from 1 whose draws after the discarded one satisfy `want`.
template <class Want>
std::uint32_t FindSeed(int draws, Want want) {
  for (std::uint32_t s = 1;; ++s) {
    if (want(Draws(s, draws))) return s;
  }
}

constr::TimeSegment Seg(float start, float stop, bool picture = false, int item = -1) {
  constr::TimeSegment s;
  s.start = start;
  s.stop = stop;
  s.picture = picture;
  s.itemIndex = item;
  return s;
}

const KeyframedParams* Group(const MPEffectParam& e, const std::string& column) {
  for (const KeyframedParams& g : e.GetKeyframedParams()) {
    for (const std::string& n : g.names) {
      if (n == column) return &g;
    }
  }
  return nullptr;
}

int CountGroups(const MPEffectParam& e, const std::string& column) {
  int n = 0;
  for (const KeyframedParams& g : e.GetKeyframedParams()) {
    for (const std::string& name : g.names) n += name == column;
  }
  return n;
}

std::wstring Text(const MPEffectParam& e, const std::string& name) {
  auto it = e.GetTexts().find(name);
  return it == e.GetTexts().end() ? L"<none>" : std::wstring(it->second.View());
}

struct Result : placedtest::PlacedFields {
  const MPEffectParam& At(std::size_t k) const { return dynamic_cast<const MPEffectParam&>(*effects.at(k)); }
};

// A folder of pictures and a host over them. Items are numbered from 0 in the order given.
class ComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.Write("wide.bmp", Bmp(400, 300));
    folder_.Write("tall.bmp", Bmp(4, 5));  // aspect 0.8
    folder_.Write("corrupt.png", panzoomtest::CorruptPng());
  }

  void Open(const std::string& media, std::uint32_t seed) {
    host_ = Host::FromText(R"({"media": [)" + media + "]}", "compose.json", folder_.Path());
    host_->Session().Preferences().seed = seed;
  }
  std::string File(const char* name) const { return folder_.Path() + "/" + name; }
  std::wstring WFile(const char* name) const {
    const std::string path = File(name);
    return std::wstring(path.begin(), path.end());
  }

  Result Compose(ImageComp& comp, const std::vector<constr::TimeSegment>& cuts,
                 const std::vector<constr::TimeSegment>& media) {
    constr::WorkLists lists{cuts, media, {}, {}};
    comp.Compose(host_->AppInfo(), lists);
    Result r;
    static_cast<placedtest::PlacedFields&>(r) = placedtest::PlacedFields(lists.effects);
    return r;
  }

  void TearDown() override {
    if (host_) {
      EXPECT_EQ(host_->Outstanding(), 0);
    }
  }

  TempFolder folder_;
  std::unique_ptr<Host> host_;
};

const char* const kWide = R"({"type": "picture", "file": "wide.bmp"})";
const char* const kTall = R"({"type": "picture", "file": "tall.bmp"})";

std::string Repeat(const char* item, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += (k ? ", " : "") + std::string(item);
  return out;
}

// Cuts of 4 s overlapping by 1 s, each showing item k.
void Cuts(int n, std::vector<constr::TimeSegment>& cuts, std::vector<constr::TimeSegment>& media) {
  for (int k = 0; k < n; ++k) {
    cuts.push_back(Seg(3.0f * k, 3.0f * k + 4.0f));
    media.push_back(Seg(0, 4, true, k));
  }
}

// (start scale, start PosX, end scale, end PosX) of each landscape pair.
struct PairValues {
  float s0, x0, s1, x1;
};
const PairValues kLandscape[5] = {{1.375f, 0.319375f, 1.375f, 0.680625f},
                                  {1.375f, 0.680625f, 1.1f, 0.4555f},
                                  {1.1f, 0.4555f, 1.375f, 0.5f},
                                  {1.1f, 0.5f, 1.375f, 0.5f},
                                  {1.1f, 0.5445f, 1.375f, 0.319375f}};

void ExpectLandscapePair(const MPEffectParam& e, const PairValues& v) {
  const KeyframedParams* scale = Group(e, "ScaleX");
  const KeyframedParams* posX = Group(e, "PosX");
  ASSERT_TRUE(scale && posX);
  ASSERT_EQ(scale->keyframes.size(), 2u);
  ASSERT_EQ(posX->keyframes.size(), 2u);
  EXPECT_EQ(scale->keyframes[0].interpolation, 0);
  EXPECT_EQ(scale->keyframes[1].interpolation, 1);
  EXPECT_NEAR(scale->keyframes[0].floats[0], v.s0, 1e-6);
  EXPECT_NEAR(scale->keyframes[0].floats[1], v.s0, 1e-6);
  EXPECT_NEAR(scale->keyframes[1].floats[0], v.s1, 1e-6);
  EXPECT_EQ(posX->keyframes[0].time, 0.0f);
  EXPECT_EQ(posX->keyframes[0].interpolation, 0);
  EXPECT_NEAR(posX->keyframes[0].floats[0], v.x0, 1e-6);
  EXPECT_EQ(posX->keyframes[1].time, 1.0f);
  EXPECT_EQ(posX->keyframes[1].interpolation, 1);
  EXPECT_NEAR(posX->keyframes[1].floats[0], v.x1, 1e-6);
  EXPECT_EQ(Text(e, "ResizeMode"), L"zoomfill");
  EXPECT_EQ(Text(e, "FlushCoordinates"), L"none");
  EXPECT_EQ(e.GetLongs().at("Quality"), 1);
  EXPECT_EQ(e.GetFloats().at("AnchorX"), 0.5f);
  EXPECT_EQ(e.GetFloats().at("AnchorY"), 0.5f);
  EXPECT_EQ(CountGroups(e, "PosX"), 1);
  EXPECT_EQ(CountGroups(e, "ScaleX"), 1);
}

}  // namespace

TEST_F(ComposeTest, DefaultLandscapePairsFollowTheSeedAndTheCutIndex) {
  // A seed whose first cut draws pair 0, {9,5}.
  const std::uint32_t seed = FindSeed(1, [](const std::vector<int>& d) { return d[0] % 5 == 0; });
  Open(Repeat(kWide, 6), seed);
  std::vector<constr::TimeSegment> cuts, media;
  Cuts(6, cuts, media);

  ImageComp comp;
  Result first = Compose(comp, cuts, media);
  ASSERT_EQ(first.effects.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const int pair = Draws(seed + k, 1)[0] % 5;
    const MPEffectParam& e = first.At(k);
    ExpectLandscapePair(e, kLandscape[pair]);
    EXPECT_EQ(first.indices[k], k);
    EXPECT_EQ(first.ranges[k], std::make_pair(3.0f * k, 3.0f * k + 4.0f));
    EXPECT_EQ(e.GetClsid(), CLSID_PictureEffect);
    EXPECT_FALSE(e.HasAutomaticProgress());
    EXPECT_FALSE(e.HasAutomaticDuration());
    EXPECT_EQ(std::wstring(e.GetFileName().View()), WFile("wide.bmp"));
    EXPECT_EQ(e.GetDoubles().count("RotationDegrees"), 0u);  // rotation 0 is not written
  }
  // The pair {9,5} of the 4-s first cut: 1.375 throughout, PosX 0.319375 jumping in, 0.680625
  // reached at the end.
  ExpectLandscapePair(first.At(0), kLandscape[0]);

  // The same seed again, on a fresh compositor and on the same one: the same pairs.
  ImageComp other;
  Result second = Compose(other, cuts, media);
  Result third = Compose(comp, cuts, media);
  for (int k = 0; k < 6; ++k) {
    const auto& a = Group(first.At(k), "PosX")->keyframes;
    EXPECT_EQ(Group(second.At(k), "PosX")->keyframes[0].floats, a[0].floats) << k;
    EXPECT_EQ(Group(third.At(k), "PosX")->keyframes[1].floats, a[1].floats) << k;
    EXPECT_EQ(CountGroups(third.At(k), "PosX"), 1) << k;  // clones never pile up on the prototype
  }
  // Two draws per cut: the thrown-away one and the pair.
  EXPECT_EQ(crt::RandState(), StateAfter(seed + 5, 2));
}

TEST_F(ComposeTest, DefaultPortraitMovesUpOverTheTravel) {
  // Pair 0, {32,16}: scale 1.1 throughout; aspect 0.8 on 4 s: PosY from Y2 = min(0.66 + 0.09 x 2,
  // 0.75) = 0.75 to Y1 = max(0.66 - 0.18, 0.25) = 0.48.
  const std::uint32_t seed = FindSeed(1, [](const std::vector<int>& d) { return d[0] % 2 == 0; });
  Open(kTall, seed);
  ImageComp comp;
  Result r = Compose(comp, {Seg(0, 4)}, {Seg(0, 4, true, 0)});
  ASSERT_EQ(r.effects.size(), 1u);
  const MPEffectParam& e = r.At(0);
  const KeyframedParams* posY = Group(e, "PosY");
  const KeyframedParams* scale = Group(e, "ScaleY");
  ASSERT_TRUE(posY && scale);
  ASSERT_EQ(posY->keyframes.size(), 2u);
  EXPECT_NEAR(posY->keyframes[0].floats[0], 0.75f, 1e-6);
  EXPECT_EQ(posY->keyframes[0].interpolation, 0);
  EXPECT_NEAR(posY->keyframes[1].floats[0], 0.48f, 1e-6);
  EXPECT_EQ(posY->keyframes[1].interpolation, 1);
  EXPECT_NEAR(scale->keyframes[0].floats[1], 1.1f, 1e-6);
  EXPECT_NEAR(scale->keyframes[1].floats[1], 1.1f, 1e-6);
  EXPECT_EQ(Text(e, "ResizeMode"), L"zoomfill");
  EXPECT_EQ(Group(e, "PosX"), nullptr);
  // The PosY group comes before the scale group.
  ASSERT_EQ(e.GetKeyframedParams().size(), 2u);
  EXPECT_EQ(e.GetKeyframedParams()[0].names, std::vector<std::string>{"PosY"});
  EXPECT_EQ(crt::RandState(), StateAfter(seed, 2));
}

TEST_F(ComposeTest, SimpleZoomStretchesAPortraitPicture) {
  // The third draw is odd: 1.375 -> 1.0, whatever the pair.
  const std::uint32_t seed = FindSeed(2, [](const std::vector<int>& d) { return d[1] % 2 == 1; });
  Open(kTall, seed);
  ImageComp comp;
  comp.simpleZoom = true;
  Result r = Compose(comp, {Seg(0, 4)}, {Seg(0, 4, true, 0)});
  const MPEffectParam& e = r.At(0);
  EXPECT_EQ(Text(e, "ResizeMode"), L"stretchfit");
  const KeyframedParams* posY = Group(e, "PosY");
  ASSERT_TRUE(posY);
  ASSERT_EQ(posY->keyframes.size(), 1u);
  EXPECT_EQ(posY->keyframes[0].floats[0], 0.5f);
  const KeyframedParams* scale = Group(e, "ScaleX");
  EXPECT_EQ(scale->keyframes[0].floats[0], 1.375f);
  EXPECT_EQ(scale->keyframes[1].floats[0], 1.0f);
  EXPECT_EQ(crt::RandState(), StateAfter(seed, 3));  // discarded, pair, direction

  // An even third draw zooms in.
  const std::uint32_t even = FindSeed(2, [](const std::vector<int>& d) { return d[1] % 2 == 0; });
  host_->Session().Preferences().seed = even;
  Result in = Compose(comp, {Seg(0, 4)}, {Seg(0, 4, true, 0)});
  EXPECT_EQ(Group(in.At(0), "ScaleX")->keyframes[0].floats[0], 1.0f);
  EXPECT_EQ(Group(in.At(0), "ScaleX")->keyframes[1].floats[0], 1.375f);
}

TEST_F(ComposeTest, HostKeyFramesAreStretchedIntoTheTransitions) {
  // The middle of three cuts ([0,4], [3,8], [7,10]) has a = b = 0.2.
  const std::string keyed2 =
      R"({"type": "picture", "file": "wide.bmp", "keyFrames": {"type": 3, "keys": [[0, 0, 1, 1], [0.35, 0.15, 0.85, 0.65]]}})";
  const std::string keyed3 =
      R"({"type": "picture", "file": "wide.bmp", "rotation": 180, "keyFrames": {"type": 3, "keys": [[0.2, 0.2, 0.6, 0.6], [0.6, 0.6, 1, 1], [0.1, 0.1, 0.3, 0.3]]}})";
  Open(std::string(kWide) + ", " + keyed2 + ", " + keyed3, 77);
  const std::vector<constr::TimeSegment> cuts = {Seg(0, 4), Seg(3, 8), Seg(7, 10)};
  ImageComp comp;
  Result r = Compose(comp, cuts, {Seg(0, 4, true, 0), Seg(0, 5, true, 1), Seg(0, 3, true, 2)});
  ASSERT_EQ(r.effects.size(), 3u);

  const MPEffectParam& two = r.At(1);
  EXPECT_EQ(Text(two, "ResizeMode"), L"stretchfit");
  EXPECT_EQ(Text(two, "FlushCoordinates"), L"none");
  EXPECT_EQ(Text(two, "PictureFile"), WFile("wide.bmp"));
  EXPECT_EQ(two.GetFloats().at("PosX"), 0.5f);
  EXPECT_EQ(two.GetFloats().at("PosY"), 0.5f);
  EXPECT_EQ(two.GetDoubles().at("RotationDegrees"), 0.0);  // always written here
  const KeyframedParams* anchors = Group(two, "AnchorX");
  ASSERT_TRUE(anchors);
  EXPECT_EQ(anchors->names, (std::vector<std::string>{"AnchorX", "AnchorY", "ScaleX", "ScaleY"}));
  ASSERT_EQ(anchors->keyframes.size(), 21u);
  // The start at parameter -0.125 would leave the picture: held at the whole picture. The end at
  // 1.125: (0.39375, 0.16875, 0.83125, 0.60625), anchor (0.6125, 0.3875), scale 1 / 0.4375.
  const std::vector<float>& k0 = anchors->keyframes[0].floats;
  EXPECT_NEAR(k0[0], 0.5f, 1e-5);
  EXPECT_NEAR(k0[1], 0.5f, 1e-5);
  EXPECT_NEAR(k0[2], 1.0f, 1e-5);
  EXPECT_NEAR(k0[3], 1.0f, 1e-5);
  const std::vector<float>& k20 = anchors->keyframes[20].floats;
  EXPECT_NEAR(anchors->keyframes[20].time, 1.0f, 1e-6);
  EXPECT_NEAR(k20[0], 0.6125f, 1e-5);
  EXPECT_NEAR(k20[1], 0.3875f, 1e-5);
  EXPECT_NEAR(k20[2], 2.285714f, 1e-4);
  EXPECT_NEAR(k20[3], 2.285714f, 1e-4);
  EXPECT_EQ(Group(two, "PosX"), nullptr);  // no zoom codes

  // Three rectangles on the last cut: 41 key frames, rotation written.
  const MPEffectParam& three = r.At(2);
  ASSERT_EQ(Group(three, "AnchorX")->keyframes.size(), 41u);
  EXPECT_NEAR(Group(three, "AnchorX")->keyframes[21].time, 0.525f, 1e-6);
  EXPECT_EQ(three.GetDoubles().at("RotationDegrees"), 180.0);

  // Host key frames draw nothing after the discarded value.
  EXPECT_EQ(crt::RandState(), StateAfter(77 + 2, 1));
}

TEST_F(ComposeTest, UnusableHostKeysFallBackToTheDefaultEffect) {
  struct Case {
    const char* what;
    std::string keyFrames;
  };
  const Case cases[] = {
      {"one rectangle", R"({"type": 3, "keys": [[0.1, 0.1, 0.5, 0.5]]})"},
      {"no rectangle", R"({"type": 3, "keys": []})"},
      {"a rectangle without width", R"({"type": 3, "keys": [[0, 0, 1, 1], [0.4, 0.2, 0.4, 0.6]]})"},
      {"no region", R"({"type": 0, "keys": []})"},
      {"a region without height", R"({"type": 0, "keys": [[0.1, 0.5, 0.6, 0.5]]})"},
      {"the whole picture as region", R"({"type": 0, "keys": [[0, 0, 1, 1]]})"},
      {"key type 1", R"({"type": 1, "keys": [[0.1, 0.1, 0.5, 0.5], [0.2, 0.2, 0.6, 0.6]]})"},
      {"key type 2", R"({"type": 2, "keys": [[0.1, 0.1, 0.5, 0.5]]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(R"({"type": "picture", "file": "wide.bmp", "keyFrames": )" + c.keyFrames + "}", 5);
    ImageComp comp;
    Result r = Compose(comp, {Seg(0, 4)}, {Seg(0, 4, true, 0)});
    ASSERT_EQ(r.effects.size(), 1u);
    ExpectLandscapePair(r.At(0), kLandscape[Draws(5, 1)[0] % 5]);
    EXPECT_EQ(Group(r.At(0), "AnchorX"), nullptr);
    EXPECT_EQ(crt::RandState(), StateAfter(5, 2));
  }
}

TEST_F(ComposeTest, RegionOfInterestPansAcrossIt) {
  // Region (0.25, 0.3, 0.75, 0.8) of 400 x 300: the top moves up by 0.1 to 0.2; 200 x 180 pixels
  // widen by 0.05 each side to (0.2, 0.2, 0.8, 0.8), 4:3 (edges truncated to thousandths, so up
  // to 0.001 lower). Centred and covering 0.36: panned by dx = 0.144; a seed whose draw is 0 mod 4
  // pans left to right: S (0.056, 0.2, 0.656, 0.8), E (0.344, 0.2, 0.944, 0.8). The single 4-s cut
  // has a = b = 0.25, so D = 0.75 and the key frames run from parameter -1/6 to 7/6: the left edge
  // from 0.056 - 0.048 = 0.008 to 0.392, width 0.6 throughout.
  const std::uint32_t seed = FindSeed(1, [](const std::vector<int>& d) { return d[0] % 4 == 0; });
  Open(R"({"type": "picture", "file": "wide.bmp", "keyFrames": {"type": 0, "keys": [[0.25, 0.3, 0.75, 0.8]]}})", seed);
  ImageComp comp;
  Result r = Compose(comp, {Seg(0, 4)}, {Seg(0, 4, true, 0)});
  ASSERT_EQ(r.effects.size(), 1u);
  const MPEffectParam& e = r.At(0);
  EXPECT_EQ(Text(e, "ResizeMode"), L"stretchfit");
  EXPECT_EQ(Text(e, "PictureFile"), WFile("wide.bmp"));
  const KeyframedParams* anchors = Group(e, "AnchorX");
  ASSERT_TRUE(anchors);
  ASSERT_EQ(anchors->keyframes.size(), 21u);
  const std::vector<float>& first = anchors->keyframes[0].floats;
  const std::vector<float>& last = anchors->keyframes[20].floats;
  EXPECT_NEAR(first[0], 0.308f, 2e-3);  // (0.008 + 0.608) / 2
  EXPECT_NEAR(last[0], 0.692f, 2e-3);   // (0.392 + 0.992) / 2
  EXPECT_NEAR(first[1], 0.5f, 2e-3);
  EXPECT_NEAR(last[1], 0.5f, 2e-3);
  EXPECT_NEAR(first[2], 1.0f / 0.6f, 1e-2);
  EXPECT_NEAR(last[3], 1.0f / 0.6f, 1e-2);
  EXPECT_EQ(Group(e, "PosX"), nullptr);
  // The discarded draw and the plan's variant; no zoom codes.
  EXPECT_EQ(crt::RandState(), StateAfter(seed, 2));
}

TEST_F(ComposeTest, RegionOfAnUnreadablePictureGetsTheDefaultLandscapeEffect) {
  Open(R"({"type": "picture", "file": "corrupt.png", "keyFrames": {"type": 0, "keys": [[0.2, 0.2, 0.6, 0.6]]}})", 9);
  ImageComp comp;
  Result r = Compose(comp, {Seg(0, 4)}, {Seg(0, 4, true, 0)});
  ASSERT_EQ(r.effects.size(), 1u);
  ExpectLandscapePair(r.At(0), kLandscape[Draws(9, 1)[0] % 5]);
  EXPECT_EQ(crt::RandState(), StateAfter(9, 2));
}

TEST_F(ComposeTest, SeedPlusIndexWrapsAround) {
  // Seed 2^32 - 1: the first cut seeds with it, the second with 0. Seed 2^31 - 1 passes the largest
  // signed value (the sanitizer build stops on a signed overflow).
  for (std::uint32_t seed : {0xFFFFFFFFu, 0x7FFFFFFFu}) {
    SCOPED_TRACE(seed);
    Open(Repeat(kWide, 2), seed);
    std::vector<constr::TimeSegment> cuts, media;
    Cuts(2, cuts, media);
    ImageComp comp;
    Result r = Compose(comp, cuts, media);
    ASSERT_EQ(r.effects.size(), 2u);
    const std::uint32_t next = seed == 0xFFFFFFFFu ? 0u : 0x80000000u;
    ExpectLandscapePair(r.At(0), kLandscape[Draws(seed, 1)[0] % 5]);
    ExpectLandscapePair(r.At(1), kLandscape[Draws(next, 1)[0] % 5]);
    EXPECT_EQ(crt::RandState(), StateAfter(next, 2));
  }
}

TEST_F(ComposeTest, OnlyPictureSegmentsGetEffectsUnlessInPictureMode) {
  Open(R"({"type": "video", "file": "clip.avi", "duration": 10}, )" + std::string(kWide), 11);
  const std::vector<constr::TimeSegment> cuts = {Seg(0, 4), Seg(3, 8), Seg(7, 10)};
  const std::vector<constr::TimeSegment> media = {Seg(0, 4, false, 0), Seg(0, 5, true, 1), Seg(2, 5, false, 0)};
  ImageComp comp;
  Result r = Compose(comp, cuts, media);
  ASSERT_EQ(r.effects.size(), 1u);
  EXPECT_EQ(r.indices[0], 1);
  EXPECT_EQ(r.ranges[0], std::make_pair(3.0f, 8.0f));
  // Every cut reseeds, picture or not: the last cut leaves srand(11 + 2) and one draw.
  EXPECT_EQ(crt::RandState(), StateAfter(11 + 2, 1));

  // Picture mode: the clip segments get a default picture effect with zoom codes and no file.
  comp.SetPictureMode(true);
  Result all = Compose(comp, cuts, media);
  ASSERT_EQ(all.effects.size(), 3u);
  EXPECT_EQ(all.indices, (std::vector<int>{0, 1, 2}));
  for (int k : {0, 2}) {
    SCOPED_TRACE(k);
    ExpectLandscapePair(all.At(k), kLandscape[Draws(11 + k, 1)[0] % 5]);
    EXPECT_EQ(all.At(k).GetFileName().View(), L"");
  }
}

TEST_F(ComposeTest, PhotoStyleFlags) {
  // A portrait picture with host key frames shown as landscape: no horizontal correction. Without
  // the flag and with simple zoom, ScaleX carries the first rectangle's aspect.
  const std::string keyed =
      R"({"type": "picture", "file": "tall.bmp", "keyFrames": {"type": 3, "keys": [[0, 0.2, 0.6, 0.6], [0.1, 0.3, 0.5, 0.5]]}})";
  Open(keyed, 3);
  ImageComp comp;
  comp.simpleZoom = true;
  comp.fitToTransitions = false;
  Result r = Compose(comp, {Seg(0, 4)}, {Seg(0, 4, true, 0)});
  const std::vector<float>& k0 = Group(r.At(0), "AnchorX")->keyframes[0].floats;
  EXPECT_NEAR(k0[2], 1.5f / 0.6f, 1e-5);  // fix 0.6 / 0.4 over the width 0.6
  EXPECT_NEAR(k0[3], 1.0f / 0.4f, 1e-5);

  comp.keyFramesAsLandscape = true;
  r = Compose(comp, {Seg(0, 4)}, {Seg(0, 4, true, 0)});
  EXPECT_NEAR(Group(r.At(0), "AnchorX")->keyframes[0].floats[2], 1.0f / 0.6f, 1e-5);
}

TEST_F(ComposeTest, OneHostRectangleWithoutStretchingIsOneJumpKey) {
  // Nothing to stretch: the single rectangle (0.2, 0.1, 0.7, 0.6) is shown throughout, one jump
  // key at 0 with anchor (0.45, 0.35) and scale 1 / 0.5 = 2 both ways. While stretching, one
  // rectangle still gives the default effect (covered above).
  Open(R"({"type": "picture", "file": "wide.bmp", "keyFrames": {"type": 3, "keys": [[0.2, 0.1, 0.7, 0.6]]}})", 13);
  ImageComp comp;
  comp.fitToTransitions = false;
  Result r = Compose(comp, {Seg(0, 4)}, {Seg(0, 4, true, 0)});
  ASSERT_EQ(r.effects.size(), 1u);
  const MPEffectParam& e = r.At(0);
  EXPECT_EQ(Text(e, "ResizeMode"), L"stretchfit");
  EXPECT_EQ(Text(e, "PictureFile"), WFile("wide.bmp"));
  const KeyframedParams* anchors = Group(e, "AnchorX");
  ASSERT_TRUE(anchors);
  ASSERT_EQ(anchors->keyframes.size(), 1u);
  EXPECT_EQ(anchors->keyframes[0].time, 0.0f);
  EXPECT_EQ(anchors->keyframes[0].interpolation, 0);
  const std::vector<float>& k0 = anchors->keyframes[0].floats;
  EXPECT_NEAR(k0[0], 0.45f, 1e-6);
  EXPECT_NEAR(k0[1], 0.35f, 1e-6);
  EXPECT_NEAR(k0[2], 2.0f, 1e-5);
  EXPECT_NEAR(k0[3], 2.0f, 1e-5);
  EXPECT_EQ(Group(e, "PosX"), nullptr);  // no zoom codes
  EXPECT_EQ(crt::RandState(), StateAfter(13, 1));
}
