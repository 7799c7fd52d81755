// The clip sequence laid over hand-made cuts: the ending clip, the clip groups, the transition
// clips at overlapping boundaries, the trimmed overlaps, the closing fade, and clips that are
// missing from the data folder. The shipped clips are 6 s ("000"), 4 s ("001"), 8 s ("002") and
// 8 s ("017_end") long; the shipped parameters fade over 8 s, complete at 0.3 of the ending.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "effects/ClsidConstants.h"
#include "effects/MPEffectParam.h"
#include "styles/kovrid/FlashParam.h"
#include "tests/common/PlacedFields.h"
#include "tests/styles/kovrid/KovridFixture.h"
#include "timeline/TransParam.h"

namespace style::test {
namespace {

using Segments = GenericStyle::Segments;
using Effects = GenericStyle::Effects;

// What an entry is: the clip it plays, "fade", "flash", "picture" (pan and zoom), "FADE" for a
// fade transition, or "cut".
std::string Describe(const GenericStyle::EffectPtr& e) {
  if (!e) return "cut";
  if (dynamic_cast<const destl::FlashParam*>(e.get())) return "flash";
  if (const auto* t = dynamic_cast<const destl::TransParam*>(e.get())) return t->GetName();
  if (const auto* m = dynamic_cast<const MPEffectParam*>(e.get())) {
    const auto file = m->GetTexts().find("ZebFile");
    if (file != m->GetTexts().end()) {
      const std::wstring_view w = file->second.View();
      std::string name(w.begin(), w.end());
      return name.substr(0, name.size() - 4);
    }
    if (m->GetClsid() == CLSID_PictureEffect) return "picture";
    const auto type = m->GetLongs().find("EffectType");
    if (type != m->GetLongs().end() && type->second == 16) return "fade";
  }
  return "other";
}

struct Placed {
  std::string what;
  float start;
  float end;
  bool operator==(const Placed&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Placed& p) {
  return out << p.what << " (" << p.start << ", " << p.end << ")";
}

// The work lists, and after Compose their placed effects read field by field.
struct Work : placedtest::PlacedFields {
  constr::WorkLists lists;
  Segments& cuts = lists.cuts;
  Segments& media = lists.media;
  Effects& transitions = lists.transitions;

  // Cuts from (start, stop) pairs; media the same times; a FADE at every boundary.
  explicit Work(std::vector<std::pair<float, float>> times) {
    for (auto [a, b] : times) {
      constr::TimeSegment s;
      s.start = a;
      s.stop = b;
      cuts.push_back(s);
      media.push_back(s);
    }
    for (std::size_t i = 1; i < cuts.size(); ++i)
      transitions.push_back(std::make_shared<destl::TransParam>(destl::TransitionKinds::FADE));
  }

  std::vector<Placed> Placements() const {
    std::vector<Placed> out;
    for (std::size_t i = 0; i < effects.size(); ++i) out.push_back({Describe(effects[i]), ranges[i].first, ranges[i].second});
    return out;
  }
  std::vector<std::string> Transitions() const {
    std::vector<std::string> out;
    for (const auto& t : transitions) out.push_back(Describe(t));
    return out;
  }
  void Compose(OpenKovrid& k) {
    k.ComposeClipSequence(nullptr, lists);
    static_cast<PlacedFields&>(*this) = PlacedFields(lists.effects);
    // Only the pan and zoom of a picture belongs to one cut.
    for (std::size_t i = 0; i < effects.size(); ++i)
      EXPECT_EQ(indices[i] == -1, Describe(effects[i]) != "picture") << Describe(effects[i]);
    for (auto [a, b] : ranges) EXPECT_TRUE(std::isfinite(a) && std::isfinite(b));
    for (const auto& c : cuts) EXPECT_TRUE(std::isfinite(c.start) && std::isfinite(c.stop));
    for (const auto& m : media) EXPECT_TRUE(std::isfinite(m.start) && std::isfinite(m.stop));
  }
};

// (time, value, interpolation) of the "Mix" keys.
struct Key {
  float time;
  float mix;
  int interpolation;
  // Times and values are sums of floats: equal within a rounding step.
  bool operator==(const Key& o) const {
    return std::fabs(time - o.time) < 1e-4f && mix == o.mix && interpolation == o.interpolation;
  }
};
std::ostream& operator<<(std::ostream& out, const Key& k) {
  return out << "(" << k.time << ", " << k.mix << ", " << k.interpolation << ")";
}

std::vector<Key> MixKeys(const MPEffectParam& fade) {
  std::vector<Key> keys;
  EXPECT_EQ(fade.GetKeyframedParams().size(), 1u);
  if (fade.GetKeyframedParams().empty()) return keys;
  const KeyframedParams& g = fade.GetKeyframedParams()[0];
  EXPECT_EQ(g.names, (std::vector<std::string>{"Mix"}));
  EXPECT_EQ(g.types, (std::vector<char>{'f'}));
  EXPECT_TRUE(g.timesInSeconds);
  for (const auto& row : g.keyframes) keys.push_back({row.time, row.floats.at(0), row.interpolation});
  return keys;
}

class ClipSequence : public KovridFixture {};

TEST_F(ClipSequence, OneCutIsAllEnding) {
  OpenKovrid& k = Start();
  Work w({{0.0f, 30.0f}});
  w.Compose(k);
  // No clip group and no fade: the fade needs two cuts.
  EXPECT_EQ(w.Placements(), (std::vector<Placed>{{"017_end", 0.0f, 30.0f}}));
}

TEST_F(ClipSequence, TwoCutsShowTheLastClipThenTheEnding) {
  OpenKovrid& k = Start();
  {
    Work w({{0.0f, 10.5f}, {9.5f, 20.0f}});
    w.Compose(k);
    // "016" up to the start of cut 1, the ending from the stop of cut 0; the fade:
    // u = 10.5 + (20 - 10.5) x 0.3 = 13.35, v = 13.35 - 8 = 5.35.
    EXPECT_EQ(w.Placements(), (std::vector<Placed>{{"017_end", 10.5f, 20.0f}, {"016", 0.0f, 9.5f}, {"fade", 0.0f, 20.0f}}));
    EXPECT_EQ(w.Transitions(), (std::vector<std::string>{"015t"}));
    EXPECT_TRUE(w.transitions[0]->IsTransition());
    const auto& end = static_cast<const MPEffectParam&>(*w.effects[0]);
    EXPECT_FALSE(end.IsTransition());
    EXPECT_EQ(end.GetLongs().at("UseDXTDuration"), 1);
    EXPECT_EQ(end.GetTexts().at("ZebPath").View(), std::wstring(data_.begin(), data_.end()) + L"/");
    EXPECT_EQ(MixKeys(static_cast<const MPEffectParam&>(*w.effects[2])),
              (std::vector<Key>{{0.0f, 1.0f, 0}, {5.35f, 1.0f, 0}, {13.35f, 0.0f, 1}, {20.0f, 0.0f, 1}}));
  }
  {
    // Cuts that only touch keep the chosen transition.
    Work w({{0.0f, 10.0f}, {10.0f, 20.0f}});
    w.Compose(k);
    EXPECT_EQ(w.Placements(), (std::vector<Placed>{{"017_end", 10.0f, 20.0f}, {"016", 0.0f, 10.0f}, {"fade", 0.0f, 20.0f}}));
    EXPECT_EQ(w.Transitions(), (std::vector<std::string>{"FADE"}));
  }
}

TEST_F(ClipSequence, ClipsStretchOverGroupsOfCuts) {
  OpenKovrid& k = Start();
  // Ten touching cuts of 2 s.
  std::vector<std::pair<float, float>> times;
  for (int i = 0; i < 10; ++i) times.emplace_back(2.0f * i, 2.0f * i + 2.0f);
  Work w(times);
  w.Compose(k);
  // Ending: from the stop of cut 8 back while less than 0.8 x 8 = 6.4 s remain: stops 18, 16,
  // 14 leave 2, 4, 6 s; the stop of cut 5 (12) leaves 8 s. The clips cover cuts 0 to 5.
  // "000" (6 s, 0.6 .. 1.1): spans 2, 4, 6 from 0 score -11.5, 0.21, 1.0 and 8 scores -10.1, so
  // it covers cuts 0 to 2: (0, 6). "001" (4 s, 0.8 .. 1.1) from 6: spans 2 (-21.1), 4 (1.0),
  // 6 (-21.0): (6, 10). Cut 5 is the last: "016" over (10, 12).
  EXPECT_EQ(w.Placements(), (std::vector<Placed>{{"017_end", 12.0f, 20.0f},
                                                 {"000", 0.0f, 6.0f},
                                                 {"001", 6.0f, 10.0f},
                                                 {"016", 10.0f, 12.0f},
                                                 {"fade", 0.0f, 20.0f}}));
  // Merged boundaries (0, 1, 3) become plain cuts; the others keep their fades, as the cuts do
  // not overlap.
  EXPECT_EQ(w.Transitions(),
            (std::vector<std::string>{"cut", "cut", "FADE", "cut", "FADE", "FADE", "FADE", "FADE", "FADE"}));
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(w.cuts[i].start, 2.0f * i);
    EXPECT_EQ(w.cuts[i].stop, 2.0f * i + 2.0f);
  }
  // u = 12 + 8 x 0.3 = 14.4, v = 14.4 - 8 = 6.4.
  EXPECT_EQ(MixKeys(static_cast<const MPEffectParam&>(*w.effects[4])),
            (std::vector<Key>{{0.0f, 1.0f, 0}, {6.4f, 1.0f, 0}, {14.4f, 0.0f, 1}, {20.0f, 0.0f, 1}}));
}

TEST_F(ClipSequence, OverlapsInsideAGroupAreTrimmedAndBetweenGroupsGetTransitionClips) {
  OpenKovrid& k = Start();
  Work w({{0.0f, 3.0f}, {2.0f, 4.6f}, {4.0f, 7.0f}, {6.0f, 9.0f}, {8.5f, 30.0f}});
  // Media: cut 0 plays 6 s of footage (ratio 2), cut 2 shows a picture.
  w.media[0] = {10.0f, 6.0f, 0};
  w.media[1] = {20.0f, 2.6f, 0};
  w.media[2] = {0.0f, 3.0f, 1};
  w.media[2].picture = true;
  w.Compose(k);
  // Ending from the stop of cut 3 (9; 21 s remain). "000" from 0: span 2 scores -11.5, span 4
  // 0.21: merge; overlap 1.0 keeps 0.25: e = 0.375, cut 1 starts at 2.375, cut 0 stops at
  // 2.625; footage 0 stops 2 x 0.375 earlier (15.25), footage 1 starts 0.375 later (20.375).
  // Span 4 (0.21) against span 6 (1.0): merge; overlap 0.6 is cut at the midpoint 4.3 (e = 0.3):
  // footage 1 stops at 22.3, the picture keeps its times. Span 6 against 8.5 (-13.3): "000"
  // ends at the start of cut 3, over (0, 6), "000t" across the overlap 6 .. 7. The last group,
  // from the stop of cut 2, is "016" up to 8.5, then "015t". The generic compositors' pan and
  // zoom of the picture, over its trimmed cut, comes first.
  EXPECT_EQ(w.Placements(), (std::vector<Placed>{{"picture", 4.3f, 7.0f},
                                                 {"017_end", 9.0f, 30.0f},
                                                 {"000", 0.0f, 6.0f},
                                                 {"016", 7.0f, 8.5f},
                                                 {"fade", 0.0f, 30.0f}}));
  EXPECT_EQ(w.Transitions(), (std::vector<std::string>{"FADE", "cut", "000t", "015t"}));
  EXPECT_FLOAT_EQ(w.cuts[0].stop, 2.625f);
  EXPECT_FLOAT_EQ(w.cuts[1].start, 2.375f);
  EXPECT_FLOAT_EQ(w.cuts[1].stop, 4.3f);
  EXPECT_FLOAT_EQ(w.cuts[2].start, 4.3f);
  EXPECT_EQ(w.cuts[2].stop, 7.0f);
  EXPECT_EQ(w.cuts[3].start, 6.0f);
  EXPECT_FLOAT_EQ(w.media[0].stop, 15.25f);
  EXPECT_FLOAT_EQ(w.media[1].start, 20.375f);
  EXPECT_FLOAT_EQ(w.media[1].stop, 22.3f);
  EXPECT_EQ(w.media[2].start, 0.0f);
  EXPECT_EQ(w.media[2].stop, 3.0f);
  EXPECT_EQ(w.indices[0], 2);
}

TEST_F(ClipSequence, AMergeLeavesThePictureBeforeTheBoundaryAlone) {
  OpenKovrid& k = Start();
  // The cuts of the test above; cut 0 shows a picture, cut 1 footage.
  Work w({{0.0f, 3.0f}, {2.0f, 4.6f}, {4.0f, 7.0f}, {6.0f, 9.0f}, {8.5f, 30.0f}});
  w.media[0] = {10.0f, 6.0f, 0};
  w.media[0].picture = true;
  w.media[1] = {20.0f, 2.6f, 0};
  w.Compose(k);
  // Boundary 0 merges as above (e = 0.375): the cuts are trimmed and the footage after the
  // boundary starts 0.375 later, but the picture keeps its 10 .. 16.
  EXPECT_FLOAT_EQ(w.cuts[0].stop, 2.625f);
  EXPECT_FLOAT_EQ(w.cuts[1].start, 2.375f);
  EXPECT_EQ(w.media[0].start, 10.0f);
  EXPECT_EQ(w.media[0].stop, 16.0f);
  EXPECT_FLOAT_EQ(w.media[1].start, 20.375f);
}

TEST_F(ClipSequence, AGroupGrowsWhileTheNextCutFitsWithinAHundredth) {
  // "000" of 10 s (0.6 .. 1.1). Span 9: (ln 0.6 - ln 0.9) / (ln 0.6 - 0.0001) = 0.793590.
  // Span 10.2: (ln 1.1 - ln 1.02) / (ln 1.1 + 0.0001) = 0.791400, 0.0022 less: the group grows.
  // Span 10.25: 0.740147, 0.053 less: it does not.
  WriteClip("000", 10.0);
  OpenKovrid& k = Start();
  {
    Work w({{0.0f, 9.0f}, {9.0f, 10.2f}, {10.2f, 40.0f}});
    w.Compose(k);
    // Merged: the one group is the last, "016".
    EXPECT_EQ(w.Placements(), (std::vector<Placed>{{"017_end", 10.2f, 40.0f}, {"016", 0.0f, 10.2f}, {"fade", 0.0f, 40.0f}}));
  }
  {
    Work w({{0.0f, 9.0f}, {9.0f, 10.25f}, {10.25f, 40.0f}});
    w.Compose(k);
    EXPECT_EQ(w.Placements(), (std::vector<Placed>{{"017_end", 10.25f, 40.0f},
                                                   {"000", 0.0f, 9.0f},
                                                   {"016", 9.0f, 10.25f},
                                                   {"fade", 0.0f, 40.0f}}));
  }
}

TEST_F(ClipSequence, AMissingClipIsNeverChosen) {
  RemoveClip("001");
  RemoveClip("015t");
  OpenKovrid& k = Start();
  std::vector<std::pair<float, float>> times;
  for (int i = 0; i < 10; ++i) times.emplace_back(2.0f * i, 2.0f * i + 2.0f);
  // The last boundary of the clips overlaps, for a transition clip.
  times[5].second = 12.5f;
  Work w(times);
  w.Compose(k);
  // After "000" comes "002" (8 s, 0.75 .. 1.1) from 6: spans 2, 4, 6 (-38.2, -14.1, 0.0) keep
  // merging until the last group, which is "016" over (6, 12). "015t" is missing: the fade
  // stays at the overlapping boundary 5.
  EXPECT_EQ(w.Placements(), (std::vector<Placed>{{"017_end", 12.5f, 20.0f},
                                                 {"000", 0.0f, 6.0f},
                                                 {"016", 6.0f, 12.0f},
                                                 {"fade", 0.0f, 20.0f}}));
  EXPECT_EQ(w.Transitions()[5], "FADE");
}

TEST_F(ClipSequence, WithoutAnyClipOnlyTheFadeRemains) {
  for (int r = 0; r < 17; ++r) {
    char name[8];
    std::snprintf(name, sizeof name, "%03d", r);
    RemoveClip(name);
  }
  RemoveClip("017_end");
  OpenKovrid& k = Start();
  Work w({{0.0f, 10.5f}, {9.5f, 20.0f}, {19.0f, 30.0f}});
  w.Compose(k);
  // Without the ending (its length -1 stops the search at once) the fade is complete at
  // u = 20 + (30 - 20) x 0.3 = 23.
  EXPECT_EQ(w.Placements(), (std::vector<Placed>{{"fade", 0.0f, 30.0f}}));
  EXPECT_EQ(w.Transitions(), (std::vector<std::string>{"FADE", "FADE"}));
  EXPECT_EQ(w.cuts[0].stop, 10.5f);
  EXPECT_EQ(w.cuts[1].start, 9.5f);
  EXPECT_EQ(MixKeys(static_cast<const MPEffectParam&>(*w.effects[0])),
            (std::vector<Key>{{0.0f, 1.0f, 0}, {15.0f, 1.0f, 0}, {23.0f, 0.0f, 1}, {30.0f, 0.0f, 1}}));
}

TEST_F(ClipSequence, NoCutsMakeNothing) {
  OpenKovrid& k = Start();
  Work w({});
  w.Compose(k);
  EXPECT_TRUE(w.effects.empty());
}

TEST(ClosingFade, KeysAtTheStartBeforeTheEndingAndInsideIt) {
  // a = 0, b = 100, s = 80, EndPoint 0.3, Duration 10: u = 80 + 20 x 0.3 = 86, v = 76.
  const Kovrid::FadeSettings settings{-1.0f, 0.3f, 10.0f};
  const auto fade = Kovrid::MakeClosingFade(0.0f, 100.0f, 80.0f, settings);
  EXPECT_EQ(fade->GetClsid(), CLSID_TypedEffect);
  EXPECT_FALSE(fade->IsTransition());
  EXPECT_EQ(fade->GetLongs().at("EffectType"), 16);
  EXPECT_EQ(fade->GetFloats().at("MixNonlinearity"), -1.0f);
  EXPECT_EQ(MixKeys(*fade), (std::vector<Key>{{0.0f, 1.0f, 0}, {76.0f, 1.0f, 0}, {86.0f, 0.0f, 1}, {100.0f, 0.0f, 1}}));

  // A fade longer than u - a starts at a: no second key.
  const auto longFade = Kovrid::MakeClosingFade(0.0f, 100.0f, 80.0f, {-1.0f, 0.3f, 100.0f});
  EXPECT_EQ(MixKeys(*longFade), (std::vector<Key>{{0.0f, 1.0f, 0}, {86.0f, 0.0f, 1}, {100.0f, 0.0f, 1}}));
  // v within 0.01 of a adds no second key either.
  const auto nearStart = Kovrid::MakeClosingFade(0.0f, 100.0f, 80.0f, {0.5f, 0.3f, 85.995f});
  EXPECT_EQ(MixKeys(*nearStart).size(), 3u);
  EXPECT_EQ(nearStart->GetFloats().at("MixNonlinearity"), 0.5f);
}

}  // namespace
}  // namespace style::test
