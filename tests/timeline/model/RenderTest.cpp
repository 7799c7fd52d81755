// Rendering the model into the editing services: groups, compositions, tracks, sources, effects
// and transitions, their times, identifiers and properties, and the failure rules.
#include <gtest/gtest.h>

#include <climits>

#include "ModelTestUtil.h"
#include "RenderTestUtil.h"
#include "platform/des/Automation.h"
#include "timeline/RenderHelpers.h"
#include "timeline/TransParam.h"

using namespace destl;
using namespace destl::test;

namespace {

// The effect class identifier that the slow-motion checks below expect on the deinterlace node and
// on nodes placed directly by AddEffectNode.
constexpr GUID kTypedEffect = MakeGuid("{AA478751-468A-41AB-9D97-263B6580FE8C}");

// Each test starts and ends with no injected faults, so a fault a test arms but never triggers
// cannot fail a call in a later test.
class TimelineRender : public ::testing::Test {
 protected:
  void SetUp() override { DesClearFaults(); }
  void TearDown() override { DesClearFaults(); }
};

// Builds a source clip from media in and out points and timeline start and stop, all in seconds,
// and sets its kind. Media is the default, so a bare call gives an ordinary video clip.
SrcClip Media(const char* name, float mediaStart, float mediaStop, float start, float stop,
              ClipKind kind = ClipKind::Media) {
  SrcClip c(name, mediaStart, mediaStop, start, stop);
  c.SetKind(kind);
  return c;
}

// Wraps one clip in a composition holding a single new track of the given kind. Video is the
// default; audio callers pass Music.
Composition OneClip(const SrcClip& clip, TrackKind kind = TrackKind::Video) {
  Composition comp;
  comp.AddNewTrack(kind).AddClip(clip);
  return comp;
}

}  // namespace

// Each flag adds a one-clip composition or an empty one. Only non-empty sides produce a group,
// video before audio, each with exactly one composition layer. With neither flag the render still
// returns S_OK with no groups.
TEST_F(TimelineRender, GroupsForVideoOnlyAudioOnlyAndBoth) {
  struct Case {
    const char* what;
    bool video, audio;
    std::vector<GUID> groups;
  };
  for (const Case& c : {Case{"video only", true, false, {MEDIATYPE_Video}},
                        Case{"audio only", false, true, {MEDIATYPE_Audio}},
                        Case{"both", true, true, {MEDIATYPE_Video, MEDIATYPE_Audio}},
                        Case{"neither", false, false, {}}}) {
    TimeLine model;
    model.SetFormat(VideoFormat(720, 576, 25), AudioFormat());
    model.AddVideoComposition(c.video ? OneClip(Media("a.avi", 0, 2, 0, 2)) : Composition());
    model.AddAudioComposition(c.audio ? OneClip(Media("a.wav", 0, 2, 0, 2, ClipKind::Music), TrackKind::Music)
                                      : Composition());
    // The second argument selects preview (true) or full (false) rendering.
    RenderResult r = RenderModel(model, false);
    ASSERT_EQ(r.hr, S_OK) << c.what;
    ASSERT_EQ(r.Groups().size(), c.groups.size()) << c.what;
    for (size_t i = 0; i < c.groups.size(); ++i) {
      ASSERT_NE(r.Groups()[i]->MediaType(), nullptr);
      EXPECT_EQ(r.Groups()[i]->MediaType()->majortype, c.groups[i]) << c.what;
      EXPECT_EQ(r.Groups()[i]->Layers().size(), 1u) << c.what;
    }
  }
}

// The same model is rendered twice: once in full at the format's 25 fps, then in preview, which
// forces 12 fps and 300 buffered frames on both groups.
TEST_F(TimelineRender, FullAndPreviewGroupSettings) {
  TimeLine model;
  model.SetFormat(VideoFormat(720, 576, 25), AudioFormat());
  model.AddVideoComposition(OneClip(Media("a.avi", 0, 2, 0, 2)));
  model.AddAudioComposition(OneClip(Media("a.wav", 0, 2, 0, 2, ClipKind::Music), TrackKind::Music));

  RenderResult full = RenderModel(model, false);
  ASSERT_EQ(full.hr, S_OK);
  EXPECT_FALSE(model.GetPreview());
  DesNode* video = full.Groups()[0];
  DesNode* audio = full.Groups()[1];
  EXPECT_TRUE(video->HasPreviewMode() && !video->PreviewMode());
  EXPECT_EQ(video->OutputFPS(), 25.0);
  EXPECT_FALSE(video->HasOutputBuffering());
  EXPECT_EQ(full.Des()->DefaultFPS(), 25.0);
  EXPECT_TRUE(audio->HasPreviewMode() && !audio->PreviewMode());
  // The audio group takes the same output rate as the video group: 25 here, and 12 in the preview
  // below.
  EXPECT_EQ(audio->OutputFPS(), 25.0);  // the audio group runs at the video frame rate
  EXPECT_EQ(audio->MediaType()->cbFormat, 18u);

  RenderResult preview = RenderModel(model, true);
  ASSERT_EQ(preview.hr, S_OK);
  EXPECT_TRUE(model.GetPreview());
  video = preview.Groups()[0];
  audio = preview.Groups()[1];
  EXPECT_TRUE(video->PreviewMode());
  EXPECT_EQ(video->OutputFPS(), 12.0);
  EXPECT_EQ(video->OutputBuffering(), 300);
  EXPECT_EQ(preview.Des()->DefaultFPS(), 12.0);
  // The preview frame time is 10,000,000 / 12 = 833333 (truncated) in 100 ns units. The width
  // stays 720: preview changes the rate but keeps the stored frame size.
  const auto* vi = reinterpret_cast<const VIDEOINFOHEADER*>(video->MediaType()->pbFormat);
  EXPECT_EQ(vi->AvgTimePerFrame, 833333);
  EXPECT_EQ(vi->bmiHeader.biWidth, 720);
  EXPECT_TRUE(audio->PreviewMode());
  EXPECT_EQ(audio->OutputFPS(), 12.0);
  EXPECT_EQ(audio->OutputBuffering(), 300);
}

// Rendering with preview set must leave the stored 25 fps alone. A following full render is back
// at 25 fps, with a frame time of 10,000,000 / 25 = 400000.
TEST_F(TimelineRender, APreviewDoesNotChangeTheStoredFormat) {
  TimeLine model;
  model.SetFormat(VideoFormat(720, 576, 25), AudioFormat());
  model.AddVideoComposition(OneClip(Media("a.avi", 0, 2, 0, 2)));
  ASSERT_EQ(RenderModel(model, true).hr, S_OK);
  EXPECT_EQ(model.GetVideoGroup().GetFrameRate(), 25.0);

  RenderResult full = RenderModel(model, false);
  DesNode* video = full.Groups()[0];
  EXPECT_EQ(video->OutputFPS(), 25.0);
  EXPECT_EQ(full.Des()->DefaultFPS(), 25.0);
  EXPECT_EQ(reinterpret_cast<const VIDEOINFOHEADER*>(video->MediaType()->pbFormat)->AvgTimePerFrame, 400000);
}

// With no format set, full groups carry only a major type (a zero-length format block) and still
// run at 25 fps.
TEST_F(TimelineRender, WithoutAFormatTheGroupsCarryTheirMajorTypesOnly) {
  TimeLine model;
  model.AddVideoComposition(OneClip(Media("a.avi", 0, 2, 0, 2)));
  model.AddAudioComposition(OneClip(Media("a.wav", 0, 2, 0, 2, ClipKind::Music), TrackKind::Music));
  RenderResult full = RenderModel(model, false);
  EXPECT_EQ(full.Groups()[0]->MediaType()->cbFormat, 0u);
  EXPECT_EQ(full.Groups()[0]->OutputFPS(), 25.0);
  EXPECT_EQ(full.Groups()[1]->MediaType()->cbFormat, 0u);
  // A preview builds the 320 x 240 type at 12 frames per second.
  RenderResult preview = RenderModel(model, true);
  const auto* vi = reinterpret_cast<const VIDEOINFOHEADER*>(preview.Groups()[0]->MediaType()->pbFormat);
  ASSERT_NE(vi, nullptr);
  EXPECT_EQ(vi->bmiHeader.biWidth, 320);
  EXPECT_EQ(vi->bmiHeader.biHeight, 240);
}

// Three compositions are added, two of them empty. Only the middle one becomes a layer, and within
// it only the track that holds a clip becomes a track node.
TEST_F(TimelineRender, EmptyCompositionsAndTracksAreSkipped) {
  TimeLine model;
  Composition withEmptyTrack;
  withEmptyTrack.AddNewTrack(TrackKind::Video);
  withEmptyTrack.AddNewTrack(TrackKind::Video).AddClip(Media("a.avi", 0, 2, 0, 2));
  model.AddVideoComposition(Composition());
  model.AddVideoComposition(withEmptyTrack);
  model.AddVideoComposition(Composition());
  RenderResult r = RenderModel(model, false);
  ASSERT_EQ(r.Groups().size(), 1u);
  ASSERT_EQ(r.Groups()[0]->Layers().size(), 1u);
  EXPECT_EQ(r.Groups()[0]->Layers()[0]->Layers().size(), 1u);
}

// Which user IDs reach the source node. Sound clips never get one; 0 and -1 mean unset; any other
// value on a Media or Music clip is written as given.
TEST_F(TimelineRender, UserIdRules) {
  struct Case {
    const char* what;
    ClipKind kind;
    int userID;
    bool written;
  };
  for (const Case& c : {Case{"Sound never carries one", ClipKind::Sound, 7, false},
                        Case{"0 is unset", ClipKind::Media, 0, false},
                        Case{"-1 is unset", ClipKind::Media, -1, false},
                        Case{"a Media clip with 3", ClipKind::Media, 3, true},
                        Case{"a Music clip with 5", ClipKind::Music, 5, true}}) {
    TimeLine model;
    SrcClip clip = Media("a.avi", 0, 2, 0, 2, c.kind);
    clip.SetUserID(c.userID);
    model.AddVideoComposition(OneClip(clip));
    RenderResult r = RenderModel(model, false);
    // Sources().at() throws if the clip was not rendered, so a dropped source fails the test
    // rather than crashing it.
    DesNode* source = FirstTrack(r.Groups()[0])->Sources().at(0);
    EXPECT_EQ(source->HasUserID(), c.written) << c.what;
    if (c.written) {
      EXPECT_EQ(source->UserID(), c.userID) << c.what;
    }
  }

  // Compositions follow the same rule on their layer nodes: INT_MIN is unset, while 4 is written.
  TimeLine model;
  Composition unset = OneClip(Media("a.avi", 0, 2, 0, 2));
  unset.SetUserID(INT_MIN);
  Composition four = OneClip(Media("b.avi", 0, 2, 0, 2));
  four.SetUserID(4);
  model.AddVideoComposition(unset);
  model.AddVideoComposition(four);
  RenderResult r = RenderModel(model, false);
  EXPECT_FALSE(r.Groups()[0]->Layers()[0]->HasUserID());
  EXPECT_EQ(r.Groups()[0]->Layers()[1]->UserID(), 4);
}

// A Color clip named exactly "Color" becomes a colour-source node with no media name or times. A
// Color clip named "color" in lower case is rendered as an ordinary file source.
TEST_F(TimelineRender, AColorClipIsAColourSourceWithoutMedia) {
  TimeLine model;
  model.SetFormat(VideoFormat(720, 576, 25), AudioFormat());
  SrcClip color = Media("Color", 0, 3, 1, 4, ClipKind::Color);
  color.SetColor(0x0000FF);
  SrcClip lower = Media("color", 0, 3, 4, 7, ClipKind::Color);  // not the colour source: a file name
  Composition comp;
  Track& t = comp.AddNewTrack(TrackKind::Video);
  t.AddClip(color);
  t.AddClip(lower);
  model.AddVideoComposition(comp);
  RenderResult r = RenderModel(model, false);
  const auto& sources = FirstTrack(r.Groups()[0])->Sources();
  ASSERT_EQ(sources.size(), 2u);
  DesNode* src = sources[0];
  EXPECT_EQ(src->SubObject(), CLSID_ColorSource);
  EXPECT_FALSE(src->HasMediaName());
  EXPECT_FALSE(src->HasMediaTimes());
  // Timeline start 1 s and stop 4 s become 10,000,000 and 40,000,000 in 100 ns units.
  EXPECT_EQ(src->Start(), 10000000);
  EXPECT_EQ(src->Stop(), 40000000);
  const DesProperty* p = src->FindProperty(L"Color");
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->values.size(), 1u);
  EXPECT_EQ(p->values[0].value.Get().vt, VT_I4);
  // The colour 0x0000FF is written as the integer 255 in a single jump key at time 0.
  EXPECT_EQ(p->values[0].value.Get().lVal, 255);
  EXPECT_EQ(p->values[0].time, 0);
  EXPECT_EQ(p->values[0].interp, DEXTERF_JUMP);

  EXPECT_FALSE(sources[1]->HasSubObject());
  EXPECT_EQ(sources[1]->MediaName(), L"color");
  EXPECT_TRUE(sources[1]->HasMediaTimes());
}

// A clip's media span shorter than one frame (0.04 s at 25 fps) is widened on the node only. Media
// 0.5 to 0.52 renders as 5,000,000 to 5,010,000. A 0.1 s span and a zero-length Music span keep
// their own times.
TEST_F(TimelineRender, MediaSpansShorterThanAFrame) {
  struct Case {
    const char* what;
    ClipKind kind;
    float mediaStop;
    REFERENCE_TIME renderedStop;
  };
  for (const Case& c : {Case{"0.02 s at 25 fps", ClipKind::Media, 0.52f, 5010000},
                        Case{"0.1 s keeps its times", ClipKind::Media, 0.6f, 6000000},
                        Case{"a Music clip of span 0 keeps its times", ClipKind::Music, 0.5f, 5000000}}) {
    TimeLine model;
    model.SetFormat(VideoFormat(640, 360, 25), AudioFormat());
    SrcClip clip = Media("a.avi", 0.5f, c.mediaStop, 0, 2, c.kind);
    model.AddVideoComposition(OneClip(clip));
    RenderResult r = RenderModel(model, false);
    DesNode* src = FirstTrack(r.Groups()[0])->Sources().at(0);
    EXPECT_EQ(src->MediaStart(), 5000000) << c.what;
    EXPECT_EQ(src->MediaStop(), c.renderedStop) << c.what;
    // The stored clip is unchanged.
    Composition comp;
    // Reads back the stored clip at index 1 of the first composition's first track, to show the
    // render did not write the widened stop into the model.
    model.GetVideoComposition(comp, 1);
    Track t;
    comp.GetTrack(t, 1);
    SrcClip stored;
    t.GetClip(stored, 1);
    float stop = 0;
    stored.GetMediaStop(&stop);
    EXPECT_EQ(stop, c.mediaStop) << c.what;
  }
}

// Media 3 to 4 played over timeline 1 to 3 runs at half speed, a factor of 2. Only full renders at
// 576 or 480 lines get the deinterlace effect; 1080 and 360 lines, and any preview, get none.
TEST_F(TimelineRender, SlowMotionGetsTheDeinterlaceEffectOnInterlacedFullRenders) {
  struct Case {
    const char* what;
    ULONG width, height;
    bool preview;
    bool effect;
  };
  for (const Case& c : {Case{"720x576 full", 720, 576, false, true}, Case{"720x576 preview", 720, 576, true, false},
                        Case{"640x480 full", 640, 480, false, true}, Case{"1000x1000 full", 1920, 1080, false, false},
                        Case{"640x360 full", 640, 360, false, false}}) {
    TimeLine model;
    model.SetFormat(VideoFormat(c.width, c.height, 25), AudioFormat());
    model.AddVideoComposition(OneClip(Media("slow.avi", 3, 4, 1, 3)));
    RenderResult r = RenderModel(model, c.preview);
    DesNode* track = FirstTrack(r.Groups()[0]);
    ASSERT_EQ(track->Effects().size(), c.effect ? 1u : 0u) << c.what;
    if (!c.effect) continue;
    DesNode* fx = track->Effects()[0];
    EXPECT_EQ(fx->SubObject(), kTypedEffect);
    // The effect spans the clip's own timeline time, 1 s to 3 s, so 10,000,000 to 30,000,000.
    EXPECT_EQ(fx->Start(), 10000000);
    EXPECT_EQ(fx->Stop(), 30000000);
    const DesProperty* type = fx->FindProperty(L"EffectType");
    const DesProperty* factor = fx->FindProperty(L"SloMoFactor");
    ASSERT_TRUE(type && factor);
    // The EffectType value is an integer key, while SloMoFactor is written as a double holding the
    // speed ratio.
    EXPECT_EQ(type->values.at(0).value.Get().lVal, 17);
    EXPECT_EQ(factor->values.at(0).value.Get().vt, VT_R8);
    EXPECT_DOUBLE_EQ(factor->values.at(0).value.Get().dblVal, 2.0);
  }

  // A clip at real speed (or within 0.99999 of it) gets nothing.
  TimeLine model;
  model.SetFormat(VideoFormat(720, 576, 25), AudioFormat());
  model.AddVideoComposition(OneClip(Media("a.avi", 0, 2, 0, 2)));
  EXPECT_TRUE(FirstTrack(RenderModel(model, false).Groups()[0])->Effects().empty());
}

// Calls AddDeinterlaceEffect on a bare track. A ratio of 0.99999 of real speed adds nothing, a
// ratio of 2 adds one effect, and property-setter and timing failures are then exercised in turn.
TEST_F(TimelineRender, AddDeinterlaceEffectDirectly) {
  ComPtr<IAMTimeline> tl;
  ASSERT_EQ(DesCreateTimeline(tl.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IAMTimelineObj> node;
  tl->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_TRACK);
  ComPtr<IAMTimelineTrack> track;
  node.As(&track);
  SrcClip clip;
  EXPECT_EQ(clip.AddDeinterlaceEffect(0, 0.99999 * 2.0, 0, 2.0, 10000000, tl.Get(), track.Get()), S_OK);
  EXPECT_TRUE(DesNodeOf(node.Get())->Effects().empty());
  EXPECT_EQ(clip.AddDeinterlaceEffect(0, 1.0, 0, 2.0, 10000000, tl.Get(), track.Get()), S_OK);
  ASSERT_EQ(DesNodeOf(node.Get())->Effects().size(), 1u);
  EXPECT_DOUBLE_EQ(DesNodeOf(node.Get())->Effects()[0]->FindProperty(L"SloMoFactor")->values[0].value.Get().dblVal,
                   2.0);
  // A property setter that cannot be made leaves the effect without properties.
  DesInjectFault("CLSID_PropertySetter", 1, E_OUTOFMEMORY);
  EXPECT_EQ(clip.AddDeinterlaceEffect(0, 1.0, 0, 3.0, 10000000, tl.Get(), track.Get()), S_OK);
  ASSERT_EQ(DesNodeOf(node.Get())->Effects().size(), 2u);
  EXPECT_EQ(DesNodeOf(node.Get())->Effects()[1]->Setter(), nullptr);
  // Timing failures are returned.
  DesInjectFault("IAMTimelineObj::SetStartStop", 1, E_INVALIDARG);
  EXPECT_EQ(clip.AddDeinterlaceEffect(0, 1.0, 0, 3.0, 10000000, tl.Get(), track.Get()), E_INVALIDARG);
  EXPECT_EQ(DesNodeOf(node.Get())->Effects().size(), 2u);
}

// Fault counts pick which call fails: 1 is the first AddGroup (video) and 2 is the second (audio).
// Either way the render returns the failure code, and the other group is still built.
TEST_F(TimelineRender, TheFirstFailingGroupIsTheResultAndTheOtherGroupIsStillMade) {
  TimeLine model;
  model.SetFormat(VideoFormat(720, 576, 25), AudioFormat());
  model.AddVideoComposition(OneClip(Media("a.avi", 0, 2, 0, 2)));
  model.AddAudioComposition(OneClip(Media("a.wav", 0, 2, 0, 2, ClipKind::Music), TrackKind::Music));

  DesInjectFault("IAMTimeline::AddGroup", 1, E_OUTOFMEMORY);
  RenderResult videoFails = RenderModel(model, false);
  EXPECT_EQ(videoFails.hr, E_OUTOFMEMORY);
  ASSERT_EQ(videoFails.Groups().size(), 1u);
  EXPECT_EQ(videoFails.Groups()[0]->MediaType()->majortype, MEDIATYPE_Audio);
  EXPECT_EQ(videoFails.Groups()[0]->Layers().size(), 1u);

  DesInjectFault("IAMTimeline::AddGroup", 2, E_ACCESSDENIED);
  RenderResult audioFails = RenderModel(model, false);
  EXPECT_EQ(audioFails.hr, E_ACCESSDENIED);
  ASSERT_EQ(audioFails.Groups().size(), 1u);

  // A group node that cannot be made: its compositions are not rendered.
  DesInjectFault("IAMTimeline::CreateEmptyNode", 1, E_FAIL);
  RenderResult noNode = RenderModel(model, false);
  EXPECT_EQ(noNode.hr, E_FAIL);
  ASSERT_EQ(noNode.Groups().size(), 1u);
  EXPECT_EQ(noNode.Groups()[0]->MediaType()->majortype, MEDIATYPE_Audio);

  // No timeline object: that code and nothing in the output.
  DesInjectFault("CLSID_AMTimeline", 1, REGDB_E_CLASSNOTREG);
  RenderResult none = RenderModel(model, false);
  EXPECT_EQ(none.hr, REGDB_E_CLASSNOTREG);
  EXPECT_EQ(none.timeline, nullptr);
}

TEST_F(TimelineRender, AFailingSourceLeavesTheRestOfTheMovie) {
  TimeLine model;
  Composition comp;
  Track& t = comp.AddNewTrack(TrackKind::Video);
  t.AddClip(Media("a.avi", 0, 2, 0, 2));
  t.AddClip(Media("b.avi", 0, 2, 2, 4));
  t.AddClip(Media("c.avi", 0, 2, 4, 6));
  model.AddVideoComposition(comp);
  DesInjectFault("IAMTimelineTrack::SrcAdd", 2, E_FAIL);
  RenderResult r = RenderModel(model, false);
  EXPECT_EQ(r.hr, S_OK);
  const auto& sources = FirstTrack(r.Groups()[0])->Sources();
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0]->MediaName(), L"a.avi");
  EXPECT_EQ(sources[1]->MediaName(), L"c.avi");
}

// Every RecordingParam appends its tag, mode and aspect to log, which shows the order in which
// ApplyTo is called.
TEST_F(TimelineRender, TraversalOrderAndTheRenderRecord) {
  std::vector<std::string> log;
  auto effect = [&log](const char* tag, float start, float stop, bool transition = false) {
    VideoEffect e;
    e.SetStart(start);
    e.SetStop(stop);
    RecordingParam p(tag, &log, transition);
    e.SetParam(&p);
    return e;
  };
  TimeLine model;
  // Compression, profile and key-frame settings are filled in to show they do not change the
  // traversal or the aspect passed to effects.
  VX_VIDEO_FORMAT wide = VideoFormat(720, 576, 25);
  wide.compression = 8;
  wide.asfProfile = 4;
  wide.keyFrame = 1;
  model.SetFormat(wide, AudioFormat());
  Composition comp;
  Track& first = comp.AddNewTrack(TrackKind::Video);
  SrcClip a = Media("a.avi", 0, 2, 0, 2);
  a.AddEffect(effect("clip a", 0, 2));
  SrcClip b = Media("b.avi", 0, 2, 2, 4);
  b.AddEffect(effect("clip b", 2, 4));
  first.AddClip(a);
  first.AddClip(b);
  first.AddEffect(effect("track 1", 0, 4));
  // The second track holds only a transition, yet its effect is still applied, after the first
  // track's effects and before the composition's.
  comp.AddNewTrack(TrackKind::Video).AddEffect(effect("track 2", 1, 2, true));
  comp.AddEffect(effect("composition", 0, 4));
  model.AddVideoComposition(comp);
  // Music clips carry no clip effects to the timeline.
  SrcClip music = Media("m.wav", 0, 4, 0, 4, ClipKind::Music);
  music.AddEffect(effect("music clip", 0, 4));
  Composition audio = OneClip(music, TrackKind::Music);
  audio.AddEffect(effect("audio composition", 0, 4));
  model.AddAudioComposition(audio);

  RenderModel(model, false);
  // The order is clip effects first, then track effects, then the composition's, then the audio
  // side. The music clip's effect is absent.
  EXPECT_EQ(log, (std::vector<std::string>{"clip a full aspect 1", "clip b full aspect 1", "track 1 full aspect 1",
                                           "track 2 full aspect 1", "composition full aspect 1",
                                           "audio composition full aspect 1"}));
  log.clear();
  RenderModel(model, true);
  // A preview passes aspect -1 to effects, while the model's stored aspect stays 1.
  EXPECT_EQ(log.front(), "clip a preview aspect -1");
  EXPECT_EQ(model.GetAspect(), 1);
}

// Covers, in a single render, a transition with swapped inputs, an effect with no parameter, a
// root-parameter effect, and a composition-level transition.
TEST_F(TimelineRender, EffectsAndTransitionsOnTracksAndCompositions) {
  TimeLine model;
  Composition comp;
  Track& t = comp.AddNewTrack(TrackKind::Video);
  t.AddClip(Media("a.avi", 0, 2, 0, 2));
  VideoEffect trans;
  trans.SetStart(1.5f);
  trans.SetStop(2);
  trans.SetSwapInputs(true);
  TransParam fade(TransitionKinds::FADE);
  trans.SetParam(&fade);
  t.AddEffect(trans);
  VideoEffect noParam;
  t.AddEffect(noParam);
  VideoEffect plain;  // the root parameter: node made, timed, no transform, E_NOTIMPL ignored
  plain.SetStart(0);
  plain.SetStop(1);
  EffectParam root;
  plain.SetParam(&root);
  t.AddEffect(plain);
  VideoEffect compTrans = trans;
  compTrans.SetSwapInputs(false);
  comp.AddEffect(compTrans);
  model.AddVideoComposition(comp);

  RenderResult r = RenderModel(model, false);
  DesNode* compNode = r.Groups()[0]->Layers()[0];
  DesNode* track = compNode->Layers()[0];
  ASSERT_EQ(track->Transitions().size(), 1u);
  DesNode* tn = track->Transitions()[0];
  // The transition from 1.5 s to 2 s becomes 15,000,000 to 20,000,000.
  EXPECT_EQ(tn->Start(), 15000000);
  EXPECT_EQ(tn->Stop(), 20000000);
  EXPECT_TRUE(tn->SwapInputs());
  EXPECT_EQ(tn->SubObject(), MakeGuid("{16B280C5-EE70-11D1-9066-00C04FD9189D}"));
  EXPECT_EQ(tn->Setter(), nullptr);  // empty tracks write nothing
  // The parameterless effect is not placed, so the single effect node is the root-parameter one,
  // from 0 to 1 s.
  ASSERT_EQ(track->Effects().size(), 1u);
  EXPECT_FALSE(track->Effects()[0]->HasSubObject());
  EXPECT_EQ(track->Effects()[0]->Stop(), 10000000);
  ASSERT_EQ(compNode->Transitions().size(), 1u);
  // The composition transition was copied with swapping turned off. It passes whether the flag is
  // absent or written as false.
  EXPECT_FALSE(compNode->Transitions()[0]->HasSwapInputs() && compNode->Transitions()[0]->SwapInputs());

  // Direct calls: no parameter, no timeline, no node.
  ComPtr<IAMTimelineObj> trackObj(track->Obj());
  ComPtr<IAMTimelineTrack> trackItf;
  trackObj.As(&trackItf);
  // With no parameter, RenderOnTrack returns E_FAIL. With the root parameter it returns E_NOTIMPL
  // yet still leaves a node. A null timeline or null node gives E_POINTER.
  EXPECT_EQ(noParam.RenderOnTrack(r.timeline.Get(), trackItf.Get(), nullptr), E_FAIL);
  EXPECT_EQ(plain.RenderOnTrack(r.timeline.Get(), trackItf.Get(), nullptr), E_NOTIMPL);
  EXPECT_EQ(plain.RenderOnTrack(nullptr, trackItf.Get(), nullptr), E_POINTER);
  EXPECT_EQ(plain.SetupNode(r.timeline.Get(), nullptr, nullptr, nullptr), E_POINTER);
  // Two effects: the one from the render, plus the one left by the E_NOTIMPL call. The E_POINTER
  // calls added none.
  EXPECT_EQ(track->Effects().size(), 2u);
}

// Each level checks its own pointers and returns E_POINTER when the timeline or the parent node is
// null.
TEST_F(TimelineRender, NodeLevelsReturnTheirOwnFirstFailure) {
  ComPtr<IAMTimeline> tl;
  ASSERT_EQ(DesCreateTimeline(tl.ReleaseAndGetAddressOf()), S_OK);
  RenderParams params;
  Composition comp = OneClip(Media("a.avi", 0, 2, 0, 2));
  EXPECT_EQ(comp.Render(nullptr, nullptr, &params), E_POINTER);
  Track t;
  EXPECT_EQ(t.Render(tl.Get(), nullptr, &params), E_POINTER);
  SrcClip clip = Media("a.avi", 0, 2, 0, 2);
  EXPECT_EQ(clip.Render(tl.Get(), nullptr, &params), E_POINTER);
  EXPECT_EQ(clip.RenderEffects(nullptr, nullptr, &params), E_POINTER);

  ComPtr<IAMTimelineObj> groupObj;
  tl->CreateEmptyNode(groupObj.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_GROUP);
  ComPtr<IAMTimelineComp> group;
  groupObj.As(&group);
  // A failed track insert is returned by the composition. A failure inside a source (SetMediaName)
  // stops only that track, and the composition still returns S_OK.
  DesInjectFault("IAMTimelineComp::VTrackInsBefore", 1, E_INVALIDARG);
  EXPECT_EQ(comp.Render(tl.Get(), group.Get(), &params), E_INVALIDARG);
  DesInjectFault("IAMTimelineSrc::SetMediaName", 1, E_OUTOFMEMORY);
  EXPECT_EQ(comp.Render(tl.Get(), group.Get(), &params), S_OK);  // the track's failure is not passed up

  // A source whose group cannot be read stops before it is added.
  ComPtr<IAMTimelineObj> trackObj;
  tl->CreateEmptyNode(trackObj.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_TRACK);
  ComPtr<IAMTimelineTrack> track;
  trackObj.As(&track);
  // The track was never put in a group, so the clip cannot read its group and returns E_INVALIDARG
  // without adding a source.
  EXPECT_EQ(clip.Render(tl.Get(), track.Get(), &params), E_INVALIDARG);  // the timeline has no group yet
  EXPECT_TRUE(DesNodeOf(trackObj.Get())->Sources().empty());
}

TEST_F(TimelineRender, AddEffectNodeAndTheClassProbes) {
  ComPtr<IAMTimeline> tl;
  ASSERT_EQ(DesCreateTimeline(tl.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IAMTimelineObj> trackObj;
  tl->CreateEmptyNode(trackObj.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_TRACK);
  ComPtr<IAMTimelineObj> node;
  // Places the effect at 1.5 s to 2.25 s, which is 15,000,000 to 22,500,000, under the track, and
  // hands back the node.
  AddEffectNode(tl.Get(), trackObj.Get(), 1.5, 2.25, kTypedEffect, node.ReleaseAndGetAddressOf());
  ASSERT_NE(node, nullptr);
  DesNode* fx = DesNodeOf(node.Get());
  EXPECT_EQ(fx->Start(), 15000000);
  EXPECT_EQ(fx->Stop(), 22500000);
  EXPECT_EQ(fx->SubObject(), kTypedEffect);
  EXPECT_EQ(fx->Parent(), DesNodeOf(trackObj.Get()));
  // A target that takes no effects: the node is made but not inserted; no output wanted.
  ComPtr<IAMTimelineObj> transition;
  tl->CreateEmptyNode(transition.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_TRANSITION);
  AddEffectNode(tl.Get(), transition.Get(), 0, 1, kTypedEffect, nullptr);
  EXPECT_EQ(DesNodeOf(trackObj.Get())->Effects().size(), 1u);
  DesInjectFault("IAMTimeline::CreateEmptyNode", 1, E_OUTOFMEMORY);
  // ReleaseAndGetAddressOf clears node before the call, so nullptr afterwards shows that no node
  // was returned when creating it failed.
  AddEffectNode(tl.Get(), trackObj.Get(), 0, 1, kTypedEffect, node.ReleaseAndGetAddressOf());
  EXPECT_EQ(node, nullptr);

  // IsClassCreatable and ClassHasProperty are false for a class that is not registered.
  // Registering an in-process class with named properties makes both true for those names only,
  // and revoking it makes the class uncreatable again.
  const GUID unknown = MakeGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
  EXPECT_FALSE(IsClassCreatable(unknown));
  EXPECT_FALSE(ClassHasProperty(unknown, L"AutoResize"));
  const GUID probe = MakeGuid("{76543210-89AB-CDEF-0123-456789ABCDEF}");
  CoRegisterInProcClass(probe, NamedPropertyClass({"AutoResize", "TextString"}));
  EXPECT_TRUE(IsClassCreatable(probe));
  EXPECT_TRUE(ClassHasProperty(probe, L"AutoResize"));
  EXPECT_FALSE(ClassHasProperty(probe, L"Missing"));
  CoRevokeInProcClass(probe);
  EXPECT_FALSE(IsClassCreatable(probe));
}
