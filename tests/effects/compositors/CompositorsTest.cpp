// The four simple compositors: what they append to the effect list, from which effect, over which
// range, tied to which cut segment.
#include <gtest/gtest.h>

#include "effects/DecayComp.h"
#include "effects/FlatComp.h"
#include "effects/GlobalComp.h"
#include "effects/OneOffComp.h"
#include "platform/crt/Crt.h"
#include "tests/common/PlacedFields.h"
#include "tests/effects/compositors/CompositorsTestUtil.h"
#include "timeline/DecayParam.h"
#include "timeline/ImpulseParam.h"

namespace {

using constr::TimeSegment;
using effects::test::MusicHost;

using Ranges = std::vector<std::pair<float, float>>;

// The work lists a compositor appends to, and each field of their placed effects read as a list.
struct Output : placedtest::PlacedFields {
  constr::WorkLists lists;

  void Run(effects::Compositor& c, IVXAppInfo* app, const std::vector<TimeSegment>& cuts) {
    lists.cuts = cuts;
    lists.media = cuts;
    c.Compose(app, lists);
    static_cast<PlacedFields&>(*this) = PlacedFields(lists.effects);
  }
};

std::vector<TimeSegment> Cuts(std::initializer_list<std::pair<float, float>> spans) {
  std::vector<TimeSegment> cuts;
  for (auto [a, b] : spans) {
    TimeSegment s;
    s.start = a;
    s.stop = b;
    cuts.push_back(s);
  }
  return cuts;
}

std::shared_ptr<destl::EffectParam> Plain() { return std::make_shared<destl::EffectParam>(); }

TEST(OneOffComp, LaysTheImpulseLengthFromTheEvent) {
  auto impulse = std::make_shared<destl::ImpulseParam>();
  impulse->SetImpulseLength(0.5f);
  const struct {
    const char* what;
    std::shared_ptr<destl::EffectParam> effect;
    float end;
  } cases[] = {
      {"an impulse of 0.5 s", impulse, 12.5f},
      {"a plain effect lasts 0.2 s", Plain(), 12.2f},
      {"a fresh impulse lasts 0.2 s", std::make_shared<destl::ImpulseParam>(), 12.2f},
  };
  for (const auto& c : cases) {
    auto host = MusicHost({{12.0f, 0.5f}});
    effects::OneOffComp comp;
    comp.AddEffect(c.effect);
    Output out;
    out.Run(comp, host->AppInfo(), Cuts({{13.0f, 20.0f}}));  // the start is not moved to the first cut
    ASSERT_EQ(out.effects.size(), 1u) << c.what;
    EXPECT_EQ(out.effects[0], c.effect) << c.what;  // shared, not cloned
    EXPECT_FLOAT_EQ(out.ranges[0].first, 12.0f) << c.what;
    EXPECT_FLOAT_EQ(out.ranges[0].second, c.end) << c.what;
    EXPECT_EQ(out.indices[0], -1) << c.what;
    // Flags 265 ask for music events (265 & 0x1c = 8).
    EXPECT_EQ(host->Control().Calls("IMusicData::GetEventSeries"), 1) << c.what;
  }
}

TEST(OneOffComp, PicksAtRandomAfterThePickersDraws) {
  auto a = Plain(), b = Plain();
  // One point: the picker draws first, the pick second. Seeded with 1 the draws are 41 then
  // 18467, and 18467 mod 2 = 1 picks b; one draw later they are 18467 then 6334, and 6334 mod 2 = 0
  // picks a.
  for (int burned : {0, 1}) {
    auto host = MusicHost({{3.0f, 0.5f}});
    effects::OneOffComp comp;
    comp.AddEffect(a);
    comp.AddEffect(b);
    crt::srand(1);
    for (int i = 0; i < burned; ++i) crt::rand();
    Output out;
    out.Run(comp, host->AppInfo(), Cuts({{0.0f, 10.0f}}));
    ASSERT_EQ(out.effects.size(), 1u);
    EXPECT_EQ(out.effects[0], burned ? a : b) << burned;
  }
}

TEST(OneOffComp, EmptyListAsksNothing) {
  auto host = MusicHost({{3.0f, 0.5f}});
  effects::OneOffComp comp;
  EXPECT_EQ(comp.GetFlags(), 265);
  EXPECT_EQ(comp.GetEventsPerMinute(), 30.0);
  crt::srand(5);
  const auto before = crt::RandState();
  Output out;
  out.Run(comp, host->AppInfo(), Cuts({{0.0f, 10.0f}}));
  EXPECT_TRUE(out.effects.empty());
  EXPECT_EQ(host->Control().Calls("IVXAppInfo::GetMediaData"), 0);
  EXPECT_EQ(crt::RandState(), before);
}

TEST(FlatComp, CyclesTheListOverTheSegmentsSkippingEmptyEntries) {
  auto e = Plain();
  effects::FlatComp comp;
  comp.AddEffect(e);
  comp.AddEffect(nullptr);
  Output out;
  const auto cuts = Cuts({{0, 1}, {1, 2.5f}, {2.5f, 3}, {3, 4}, {4, 6}});
  out.Run(comp, nullptr, cuts);
  // Segments 0, 2 and 4 get e (positions 0, 0, 0 of a two-entry list); 1 and 3 the empty entry.
  ASSERT_EQ(out.effects.size(), 3u);
  EXPECT_EQ(out.indices, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(out.ranges, (Ranges{{0.0f, 1.0f}, {2.5f, 3.0f}, {4.0f, 6.0f}}));
  for (const auto& p : out.effects) EXPECT_EQ(p, e);
  // Run again on the same lists: its entries are added once more.
  out.Run(comp, nullptr, cuts);
  EXPECT_EQ(out.indices, (std::vector<int>{0, 2, 4, 0, 2, 4}));
}

TEST(GlobalComp, LaysEveryEffectOverTheWholeProduction) {
  auto a = Plain(), b = Plain();
  effects::GlobalComp comp;
  comp.AddEffect(a);
  comp.AddEffect(b);
  Output out;
  out.Run(comp, nullptr, Cuts({{1.0f, 3.0f}, {3.0f, 7.0f}}));
  EXPECT_EQ(out.effects, (effects::EffectList{a, b}));
  EXPECT_EQ(out.ranges, (Ranges{{1.0f, 7.0f}, {1.0f, 7.0f}}));
  EXPECT_EQ(out.indices, (std::vector<int>{-1, -1}));
  // Without a cut there is no first or last segment to read: nothing is placed.
  Output none;
  none.Run(comp, nullptr, {});
  EXPECT_TRUE(none.effects.empty());
}

TEST(DecayComp, APulseBeforeTheFirstCutMovesToItsStartKeepingItsLength) {
  auto plain = Plain();
  // Beats at 0.5 s and 5 s; the first cut starts at 1 s. Default pulse 1 s, nothing before the event.
  auto host = MusicHost({}, {{0.5f, 0.5f}, {5.0f, 0.7f}});
  effects::DecayComp comp;
  EXPECT_EQ(comp.GetFlags(), 262);
  comp.AddEffect(plain);
  Output out;
  out.Run(comp, host->AppInfo(), Cuts({{1.0f, 4.0f}, {4.0f, 9.0f}}));
  ASSERT_EQ(out.effects.size(), 2u);
  EXPECT_EQ(out.ranges, (Ranges{{1.0f, 2.0f}, {5.0f, 6.0f}}));
  EXPECT_EQ(out.indices, (std::vector<int>{-1, -1}));
  // Each event gets its own copy.
  EXPECT_NE(out.effects[0], plain);
  EXPECT_NE(out.effects[0], out.effects[1]);
  // Flags 262 ask for beats (262 & 0x1c = 4).
  EXPECT_EQ(host->Control().Calls("IMusicData::GetBeatSeries"), 1);
  EXPECT_EQ(host->Outstanding(), 0);
}

std::string Keys(const destl::FloatTrack& track) {
  std::string s;
  for (const auto& k : track)
    s += (s.empty() ? "" : " ") + std::to_string(k.value).substr(0, 4) + "@" + std::to_string(k.time) +
         (k.interpolate ? "~" : "");
  return s;
}

TEST(DecayComp, ADecayParamGivesItsPulseAndGetsItsKeys) {
  const struct {
    const char* what;
    bool useStrength;
    float preFraction;
    float start, end;
    const char* level;
  } cases[] = {
      // Pulse 0.4 s, half before the event at 5 s: lead 0.2, 4.8..5.2; level 0 at 0, the strength
      // (0.5) at 0.2 s = 2000000, 0 at 0.4 s = 4000000, interpolated.
      {"half before, strength", true, 0.5f, 4.8f, 5.2f, "0.00@0 0.50@2000000~ 0.00@4000000~"},
      // Without the strength the level rises to 1.
      {"half before, full level", false, 0.5f, 4.8f, 5.2f, "0.00@0 1.00@2000000~ 0.00@4000000~"},
      // No lead: the level starts at its peak (a key at 0 restarts the track).
      {"nothing before", true, 0.0f, 5.0f, 5.4f, "0.50@0 0.00@4000000~"},
      // A pre-fraction above 1 is taken as 1: the whole pulse before the event.
      {"clamped to the whole pulse", true, 1.5f, 4.6f, 5.0f, "0.00@0 0.50@4000000~ 0.00@4000000~"},
  };
  for (const auto& c : cases) {
    auto host = MusicHost({}, {{5.0f, 0.5f}});
    auto decay = std::make_shared<destl::DecayParam>(c.useStrength, 0.4f, true, c.preFraction);
    effects::DecayComp comp;
    comp.AddEffect(decay);
    Output out;
    out.Run(comp, host->AppInfo(), Cuts({{0.0f, 10.0f}}));
    ASSERT_EQ(out.effects.size(), 1u) << c.what;
    EXPECT_NEAR(out.ranges[0].first, c.start, 1e-6) << c.what;
    EXPECT_NEAR(out.ranges[0].second, c.end, 1e-6) << c.what;
    auto* placed = dynamic_cast<destl::DecayParam*>(out.effects[0].get());
    ASSERT_NE(placed, nullptr) << c.what;
    EXPECT_EQ(Keys(placed->GetLevelTrack()), c.level) << c.what;
    EXPECT_EQ(Keys(placed->GetStrengthTrack()), "0.50@0") << c.what;
    // The list's own effect is never keyed.
    EXPECT_TRUE(decay->GetLevelTrack().empty()) << c.what;
  }
}

TEST(DecayComp, NothingWithoutEffectsOrCuts) {
  auto host = MusicHost({}, {{5.0f, 0.5f}});
  effects::DecayComp empty;
  Output out;
  out.Run(empty, host->AppInfo(), Cuts({{0.0f, 10.0f}}));
  effects::DecayComp noCuts;
  noCuts.AddEffect(Plain());
  noCuts.AddEffect(nullptr);
  out.Run(noCuts, host->AppInfo(), {});
  EXPECT_TRUE(out.effects.empty());
  EXPECT_EQ(host->Control().Calls("IVXAppInfo::GetMediaData"), 0);
}

TEST(DecayComp, PicksInTurnAndSkipsEmptyEntries) {
  auto host = MusicHost({}, {{2.0f, 0.5f}, {4.0f, 0.5f}, {6.0f, 0.5f}});
  effects::DecayComp comp;
  auto first = std::make_shared<destl::DecayParam>(false, 0.5f, false, 0.0f);
  comp.AddEffect(first);
  comp.AddEffect(nullptr);
  Output out;
  out.Run(comp, host->AppInfo(), Cuts({{0.0f, 10.0f}}));
  // Events 0, 1, 2 take positions 0, 1, 0: the empty entry leaves the second event without effect.
  EXPECT_EQ(out.ranges, (Ranges{{2.0f, 2.5f}, {6.0f, 6.5f}}));
}

}  // namespace
