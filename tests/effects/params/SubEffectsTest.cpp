// Sub-effects: where their nodes go (the parent, or for a transition the composition holding its
// track), over which span; the sounds of an effect and its sub-effects; copies and clones.
#include <gtest/gtest.h>

#include "effects/ClsidConstants.h"
#include "effects/MPEffectParam.h"
#include "tests/effects/params/ParamsTestUtil.h"

namespace {

using effects::test::MakeScene;
using effects::test::PropertyNames;
using effects::test::Scene;

const GUID kTyped = CLSID_TypedEffect;
const destl::RenderParams kFull{false, -1};

MPEffectParam Marked(const char* mark, double from, double to) {
  MPEffectParam e(&kTyped, EffectKind_PlainEffect);
  e.SetLong(mark, 1);
  e.SetRange(from, to);
  return e;
}

// Renders one composition holding one track with a colour clip and the given effect over 0..8 s.
struct Rendered {
  ComPtr<IAMTimeline> timeline;
  DesNode* composition = nullptr;
  DesNode* track = nullptr;
};

Rendered RenderOnTrack(const MPEffectParam& effect) {
  destl::TimeLine model;
  VX_VIDEO_FORMAT v{};
  v.frameRate = 25.0f;
  v.width = 720;
  v.height = 576;
  model.SetFormat(v, VX_AUDIO_FORMAT{44100, 2, 16});
  destl::Track track;
  destl::SrcClip clip("Color", 0.0f, 8.0f, 0.0f, 8.0f);
  clip.SetKind(destl::ClipKind::Color);
  track.AddClip(clip);
  destl::VideoEffect ve;
  ve.SetStart(0.0f);
  ve.SetStop(8.0f);
  ve.SetParam(&effect);
  track.AddEffect(ve);
  destl::Composition comp;
  comp.AddTrack(track);
  model.AddVideoComposition(comp);
  Rendered r;
  EXPECT_EQ(model.Render(r.timeline.ReleaseAndGetAddressOf(), false), S_OK);
  DesNode* group = DesTimelineOf(r.timeline.Get())->Groups().at(0);
  r.composition = group->Layers().at(0);
  r.track = r.composition->Layers().at(0);
  return r;
}

TEST(MPEffectParamSubEffects, ATransitionsSubEffectsGoOnTheCompositionHoldingItsTrack) {
  MPEffectParam transition(&kTyped, EffectKind_Transition);
  transition.SetRange(0.25, 0.75);
  MPEffectParam sub = Marked("Sub", 0.0, 0.5);
  sub.AddSubEffect(Marked("SubSub", 0.5, 1.0));
  transition.AddSubEffect(sub);
  Rendered r = RenderOnTrack(transition);

  ASSERT_EQ(r.track->Transitions().size(), 1u);
  DesNode* node = r.track->Transitions()[0];
  EXPECT_EQ(node->Start(), 20000000);  // 8 x 0.25 = 2 s
  EXPECT_EQ(node->Stop(), 60000000);   // 8 x 0.75 = 6 s
  EXPECT_TRUE(r.track->Effects().empty());

  // The sub-effect works on the span the transition was given (0..8 s), not on its range (2..6 s):
  // 0..0.5 of 8 s is 0..4 s (over 2..6 s it would be 2..4 s).
  ASSERT_EQ(r.composition->Effects().size(), 2u);
  DesNode* first = r.composition->Effects()[0];
  EXPECT_EQ(PropertyNames(first), std::vector<std::string>{"Sub"});
  EXPECT_EQ(first->Start(), 0);
  EXPECT_EQ(first->Stop(), 40000000);
  EXPECT_EQ(first->SubObject(), CLSID_TypedEffect);
  // Its own sub-effect goes where it went, over its given span 0..8 s: 0.5..1.0 is 4..8 s.
  DesNode* second = r.composition->Effects()[1];
  EXPECT_EQ(PropertyNames(second), std::vector<std::string>{"SubSub"});
  EXPECT_EQ(second->Start(), 40000000);
  EXPECT_EQ(second->Stop(), 80000000);
}

TEST(MPEffectParamSubEffects, AnEffectsSubEffectsGoOnItsParentAfterItsOwnNode) {
  MPEffectParam effect(&kTyped, EffectKind_PlainEffect);
  effect.SetRange(0.5, 1.0);
  effect.AddSubEffect(Marked("Sub", 0.0, 0.25));
  Rendered r = RenderOnTrack(effect);
  ASSERT_EQ(r.track->Effects().size(), 2u);
  EXPECT_EQ(r.track->Effects()[0]->Start(), 40000000);
  DesNode* sub = r.track->Effects()[1];
  EXPECT_EQ(PropertyNames(sub), std::vector<std::string>{"Sub"});
  EXPECT_EQ(sub->Start(), 0);
  EXPECT_EQ(sub->Stop(), 20000000);  // 0.25 of 0..8 s
  EXPECT_TRUE(r.composition->Effects().empty());
}

TEST(MPEffectParamSubEffects, NoParentNoSubEffectAndAnUnheldParentKeepsThem) {
  Scene scene = MakeScene();
  MPEffectParam transition(&kTyped, EffectKind_Transition);
  transition.AddSubEffect(Marked("Sub", 0.0, 1.0));

  ComPtr<IAMTimelineObj> node = scene.EffectNode(0.0, 8.0);
  EXPECT_EQ(transition.ApplyTo(scene.timeline.Get(), nullptr, node.Get(), &kFull), S_OK);
  EXPECT_TRUE(scene.composition->Effects().empty());
  EXPECT_EQ(scene.track->Effects().size(), 1u);  // the node itself

  // A parent that no composition of group 0 holds keeps the sub-effects itself.
  ComPtr<IAMTimelineObj> loose;
  ASSERT_EQ(scene.timeline->CreateEmptyNode(loose.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_TRACK), S_OK);
  EXPECT_EQ(transition.ApplyTo(scene.timeline.Get(), loose.Get(), scene.EffectNode(0.0, 8.0).Get(), &kFull), S_OK);
  EXPECT_EQ(DesNodeOf(loose.Get())->Effects().size(), 1u);
  EXPECT_TRUE(scene.composition->Effects().empty());
}

TEST(FindCompositionOf, FindsTheCompositionWhoseDirectLayerTheTargetIs) {
  ComPtr<IAMTimeline> timeline;
  ASSERT_EQ(DesCreateTimeline(timeline.ReleaseAndGetAddressOf()), S_OK);
  auto make = [&](TIMELINE_MAJOR_TYPE type) {
    ComPtr<IAMTimelineObj> n;
    EXPECT_EQ(timeline->CreateEmptyNode(n.ReleaseAndGetAddressOf(), type), S_OK);
    return n;
  };
  // group: [top track, A: [B: [inner track]], C: []]
  auto group = make(TIMELINE_MAJOR_TYPE_GROUP);
  auto top = make(TIMELINE_MAJOR_TYPE_TRACK);
  auto a = make(TIMELINE_MAJOR_TYPE_COMPOSITE);
  auto b = make(TIMELINE_MAJOR_TYPE_COMPOSITE);
  auto c = make(TIMELINE_MAJOR_TYPE_COMPOSITE);
  auto inner = make(TIMELINE_MAJOR_TYPE_TRACK);
  auto stranger = make(TIMELINE_MAJOR_TYPE_TRACK);
  ComPtr<IAMTimelineComp> g, ca, cb;
  ASSERT_EQ(group.As(&g), S_OK);
  ASSERT_EQ(a.As(&ca), S_OK);
  ASSERT_EQ(b.As(&cb), S_OK);
  ASSERT_EQ(g->VTrackInsBefore(top.Get(), -1), S_OK);
  ASSERT_EQ(g->VTrackInsBefore(a.Get(), -1), S_OK);
  ASSERT_EQ(g->VTrackInsBefore(c.Get(), -1), S_OK);
  ASSERT_EQ(ca->VTrackInsBefore(b.Get(), -1), S_OK);
  ASSERT_EQ(cb->VTrackInsBefore(inner.Get(), -1), S_OK);

  EXPECT_EQ(FindCompositionOf(g.Get(), top.Get()).Get(), g.Get());
  EXPECT_EQ(FindCompositionOf(g.Get(), a.Get()).Get(), g.Get());
  EXPECT_EQ(FindCompositionOf(g.Get(), b.Get()).Get(), ca.Get());
  EXPECT_EQ(FindCompositionOf(g.Get(), inner.Get()).Get(), cb.Get());
  EXPECT_EQ(FindCompositionOf(g.Get(), stranger.Get()).Get(), nullptr);
  EXPECT_EQ(FindCompositionOf(cb.Get(), top.Get()).Get(), nullptr);  // only below the given one
  EXPECT_EQ(FindCompositionOf(nullptr, top.Get()).Get(), nullptr);
}

TEST(MPEffectParamFrameDuration, ReadsTheVideoFormatOfGroupZero) {
  float seconds = -1.0f;
  // 10^7 / 25 = 400000 units = 0.04 s; 10^7 / 12.5 = 800000 = 0.08 s.
  EXPECT_TRUE(MPEffectParam::GetFrameDuration(MakeScene(720, 576, 25.0f).timeline.Get(), &seconds));
  EXPECT_FLOAT_EQ(seconds, 0.04f);
  EXPECT_TRUE(MPEffectParam::GetFrameDuration(MakeScene(720, 576, 12.5f).timeline.Get(), &seconds));
  EXPECT_FLOAT_EQ(seconds, 0.08f);

  ComPtr<IAMTimeline> none;
  ASSERT_EQ(DesCreateTimeline(none.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_FALSE(MPEffectParam::GetFrameDuration(none.Get(), &seconds));
  EXPECT_FALSE(MPEffectParam::GetFrameDuration(nullptr, &seconds));

  // Only an audio composition: group 0 is the audio group, which has no video format.
  destl::TimeLine audioOnly;
  audioOnly.SetFormat(VX_VIDEO_FORMAT{0, 25.0f, 24, 720, 576, 0, 0.0f, 0, 0}, VX_AUDIO_FORMAT{44100, 2, 16});
  destl::Composition comp;
  destl::Track track;
  destl::SrcClip clip("/m/a.wav", 0.0f, 1.0f, 0.0f, 1.0f);
  clip.SetKind(destl::ClipKind::Music);
  track.SetKind(destl::TrackKind::Music);
  track.AddClip(clip);
  comp.AddTrack(track);
  audioOnly.AddAudioComposition(comp);
  ComPtr<IAMTimeline> audio;
  ASSERT_EQ(audioOnly.Render(audio.ReleaseAndGetAddressOf(), false), S_OK);
  EXPECT_FALSE(MPEffectParam::GetFrameDuration(audio.Get(), &seconds));
}

std::shared_ptr<SoundFX> OneSound(const wchar_t* file) {
  auto sound = std::make_shared<SoundFX>(L"/s/", 1.0f);
  SoundSpec spec;
  spec.file = file;
  spec.start = 0.0f;
  spec.stop = 1.0f;
  spec.mediaStop = -1.0f;
  sound->AddSounds(1, &spec);
  return sound;
}

float StartOf(const destl::SrcClip& c) {
  float t;
  c.GetStart(&t);
  return t;
}
float StopOf(const destl::SrcClip& c) {
  float t;
  c.GetStop(&t);
  return t;
}

TEST(MPEffectParamSounds, SubEffectSoundsArePlacedOverTheWholeSpan) {
  MPEffectParam effect(&kTyped, EffectKind_Effect);
  effect.SetRange(0.25, 0.75);
  effect.SetSoundFX(OneSound(L"parent.wav"));
  MPEffectParam sub(&kTyped, EffectKind_PlainEffect);
  sub.SetRange(0.0, 0.5);
  sub.SetSoundFX(OneSound(L"sub.wav"));
  effect.AddSubEffect(sub);
  effect.AddSubEffect(MPEffectParam(&kTyped, EffectKind_PlainEffect));  // no sound: no clip

  std::vector<destl::SrcClip> clips;
  effect.PlaceSoundFX(clips, 10.0f, 18.0f, 100.0f);
  ASSERT_EQ(clips.size(), 2u);
  // The parent's range of 10..18: 10 + 8 x 0.25 = 12 to 10 + 8 x 0.75 = 16.
  EXPECT_FLOAT_EQ(StartOf(clips[0]), 12.0f);
  EXPECT_FLOAT_EQ(StopOf(clips[0]), 16.0f);
  // The sub-effect's range of the whole 10..18 (not of 12..16): 10 to 14.
  EXPECT_FLOAT_EQ(StartOf(clips[1]), 10.0f);
  EXPECT_FLOAT_EQ(StopOf(clips[1]), 14.0f);
  Bstr name = Bstr::Adopt(clips[1].GetName());
  EXPECT_EQ(name.Str(), L"/s/sub.wav");

  // The limit reaches the sub-effects too.
  clips.clear();
  effect.PlaceSoundFX(clips, 10.0f, 18.0f, 13.0f);
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_FLOAT_EQ(StopOf(clips[0]), 13.0f);
  EXPECT_FLOAT_EQ(StopOf(clips[1]), 13.0f);
}

TEST(MPEffectParamCopies, CopiesShareTheSoundAndCopyEverythingElse) {
  MPEffectParam original(&CLSID_PictureEffect, EffectKind_Transition);
  original.SetFileName(Bstr(L"/p/a.png").Get());
  original.SetLong("L", 1);
  original.SetFloat("F", 2.0f);
  original.SetDouble("D", 3.0);
  original.SetWideString("S", L"text");
  original.AddKeyframedParams(KeyframedParams('l', {"K"}).AddJumpKeyframe(0.0f, {7}));
  original.AddSubEffect(Marked("Sub", 0.0, 0.5));
  original.SetRange(0.1, 0.9);
  ParamScaling rule;
  rule.Set(2, 0.0, 1.0, 0.0, 1.0);
  original.SetScalings({{"F", rule}});
  original.SetSoundFX(OneSound(L"a.wav"));

  std::unique_ptr<destl::EffectParam> cloned(original.Clone());
  auto* clone = dynamic_cast<MPEffectParam*>(cloned.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->IsTransition());
  EXPECT_EQ(clone->GetName(), original.GetName());
  EXPECT_EQ(clone->GetClsidString().Str(), L"{986644D1-6A97-4C23-8BA7-CD67B11463E1}");
  EXPECT_EQ(clone->GetClsid(), CLSID_PictureEffect);
  EXPECT_EQ(clone->GetFileName().Str(), L"/p/a.png");
  EXPECT_EQ(clone->GetLongs(), original.GetLongs());
  EXPECT_EQ(clone->GetFloats(), original.GetFloats());
  EXPECT_EQ(clone->GetDoubles(), original.GetDoubles());
  EXPECT_EQ(clone->GetTexts().at("S").Str(), L"text");
  ASSERT_EQ(clone->GetKeyframedParams().size(), 1u);
  EXPECT_EQ(clone->GetKeyframedParams()[0].keyframes.at(0).longs, std::vector<LONG>{7});
  ASSERT_EQ(clone->GetSubEffects().size(), 1u);
  EXPECT_EQ(clone->GetSubEffects()[0].GetLongs().count("Sub"), 1u);
  EXPECT_DOUBLE_EQ(clone->GetRangeStart(), 0.1);
  EXPECT_DOUBLE_EQ(clone->GetRangeEnd(), 0.9);
  EXPECT_EQ(clone->GetScaling("F").mode, 2);
  EXPECT_TRUE(clone->HasAutomaticProgress());

  // The sound is shared, not copied; clearing it on a copy keeps the original's.
  EXPECT_EQ(clone->GetSoundFX().get(), original.GetSoundFX().get());
  MPEffectParam copy(original);
  EXPECT_EQ(copy.GetSoundFX().get(), original.GetSoundFX().get());
  copy.SetSoundFX(nullptr);
  EXPECT_EQ(copy.GetSoundFX(), nullptr);
  ASSERT_NE(original.GetSoundFX(), nullptr);
  std::vector<destl::SrcClip> clips;
  original.PlaceSoundFX(clips, 0.0f, 10.0f, 100.0f);
  EXPECT_EQ(clips.size(), 1u);

  // A change to a copy does not reach the original.
  copy.SetLong("L", 9);
  EXPECT_EQ(original.GetLongs().at("L"), 1);
}

TEST(MPEffectParamValues, ANameKeepsOneValuePerMapAndScalingsKeepTheFirstRule) {
  MPEffectParam e(&kTyped, EffectKind_PlainEffect);
  e.SetLong("A", 1);
  e.SetInt("A", 2);  // the same operation: replaces
  e.SetFloat("A", 1.5f);  // another map: both kept
  e.SetString("T", "one");
  e.SetWideString("T", L"two");
  EXPECT_EQ(e.GetLongs().at("A"), 2);
  EXPECT_FLOAT_EQ(e.GetFloats().at("A"), 1.5f);
  EXPECT_EQ(e.GetTexts().at("T").Str(), L"two");
  EXPECT_EQ(e.GetTexts().size(), 1u);

  ParamScaling first, second;
  first.Set(2, 0, 1, 0, 1);
  second.Set(3, 0, 1, 0, 1);
  e.SetScalings({{"W", first}});
  e.SetScalings({{"W", second}, {"H", second}});
  EXPECT_EQ(e.GetScaling("W").mode, 2);
  EXPECT_EQ(e.GetScaling("H").mode, 3);
  // Names are compared exactly: "w" has no rule, which reads as mode 0 with bounds 0.
  const ParamScaling absent = e.GetScaling("w");
  EXPECT_EQ(absent.mode, 0);
  EXPECT_EQ(absent.outMax, 0.0);
  EXPECT_DOUBLE_EQ(absent.Map(0.7), 0.7);

  // SetEffect resets the range.
  e.SetRange(0.2, 0.4);
  e.SetEffect(&kTyped, 1, false, false, false);
  EXPECT_DOUBLE_EQ(e.GetRangeStart(), 0.0);
  EXPECT_DOUBLE_EQ(e.GetRangeEnd(), 1.0);
  EXPECT_TRUE(e.IsTransition());
}

TEST(KeyframedParamsValues, ValuesMustMatchTheColumns) {
  KeyframedParams g({{"N", 'l'}, {"T", 's'}});
  EXPECT_THROW(g.AddJumpKeyframe(0.0f, {1}), std::invalid_argument);            // one value short
  EXPECT_THROW(g.AddJumpKeyframe(0.0f, {1, "a", 2}), std::invalid_argument);    // one too many
  EXPECT_THROW(g.AddJumpKeyframe(0.0f, {"a", "b"}), std::invalid_argument);     // text for a number
  EXPECT_THROW(g.AddJumpKeyframe(0.0f, {1, 2}), std::invalid_argument);         // number for a text
  EXPECT_TRUE(g.keyframes.empty());
  // A number converts to the column's type: 2.9 into a long column truncates to 2.
  g.AddInterpolatedKeyframe(0.5f, {2.9, "a"});
  ASSERT_EQ(g.keyframes.size(), 1u);
  EXPECT_EQ(g.keyframes[0].longs, std::vector<LONG>{2});
  EXPECT_EQ(g.keyframes[0].interpolation, 1);
  EXPECT_FALSE(g.timesInSeconds);
}

}  // namespace
