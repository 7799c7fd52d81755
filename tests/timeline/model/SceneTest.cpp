// One whole scene, built as a construction builds it, prepared and rendered in full and in
// preview, compared with the expected editing-services documents checked in beside this test.
// On a mismatch the actual document is written into the build's bin folder, so a deliberate
// change can be reviewed and copied over by hand; the values that matter are pinned separately
// below, worked out from the scene.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <sstream>

#include "RenderTestUtil.h"
#include "timeline/PropertyTrack.h"
#include "timeline/TransParam.h"

using namespace destl;
using namespace destl::test;

namespace {

SrcClip Clip(const char* name, ClipKind kind, float mediaStart, float mediaStop, float start, float stop, int order,
             int userID) {
  SrcClip c(name, mediaStart, mediaStop, start, stop);
  c.SetKind(kind);
  c.SetOrder(order);
  c.SetUserID(userID);
  return c;
}

SrcClip Section(const char* name, float start, float stop, float in, float inEnd, float out, float outEnd, float gain,
                int order, int userID) {
  SrcClip c = Clip(name, ClipKind::Music, 0, stop - start, start, stop, order, userID);
  c.SetFadeInStart(in);
  c.SetFadeInEnd(inEnd);
  c.SetFadeOutStart(out);
  c.SetFadeOutEnd(outEnd);
  c.SetGain(gain);
  return c;
}

VideoEffect Placed(float start, float stop, const EffectParam& param) {
  VideoEffect e;
  e.SetStart(start);
  e.SetStop(stop);
  e.SetParam(&param);
  return e;
}

void BuildScene(TimeLine& tl) {
  VX_VIDEO_FORMAT video = VideoFormat(720, 576, 25);
  tl.SetFormat(video, AudioFormat(44100));

  // Pictures and video clips, overlapping by one second under each transition.
  Track clips;
  clips.AddClip(Clip("clips\\a.avi", ClipKind::Media, 2, 7, 0, 5, 0, 101));
  clips.AddClip(Clip("clips\\b.avi", ClipKind::Media, 0, 2.5f, 4, 9, 1, 102));  // half speed
  SrcClip picture = Clip("Color", ClipKind::Color, 0, 5, 8, 13, 2, 103);
  const wchar_t* pictureEffect = L"{986644D1-6A97-4C23-8BA7-CD67B11463E1}";
  picture.AddEffect(Placed(8, 13, RecordingParam("picture", nullptr, false, pictureEffect, "Zoom", 1.5f)));
  clips.AddClip(picture);

  Track transitions;
  TransParam fade(TransitionKinds::FADE);
  transitions.AddEffect(Placed(4, 5, fade));
  TransParam shaped(TransitionKinds::FADE);
  AddPropertyKey(shaped.ProgressTrack(), 0.0f, 0.0f, false);
  AddPropertyKey(shaped.ProgressTrack(), 1.0f, 1.0f, true);
  transitions.AddEffect(Placed(8, 9, shaped));

  Composition videoComp;
  videoComp.AddTrack(clips);
  const wchar_t* typedEffect = L"{AA478751-468A-41AB-9D97-263B6580FE8C}";
  videoComp.AddEffect(Placed(0, 13, RecordingParam("tint", nullptr, false, typedEffect, "Strength", 0.5f)));
  videoComp.AddTrack(transitions);
  tl.AddVideoComposition(videoComp);

  // The sound of the two video clips, widened by 0.1 s; the slowed one plays at rate 2.
  Composition clipSound;
  clipSound.SetUserID(4);
  Track& sound = clipSound.AddNewTrack(TrackKind::ClipSound);
  sound.AddClip(Clip("clips\\a.avi", ClipKind::Sound, 2, 7.1f, 0, 5.1f, 0, 101));
  SrcClip slowSound = Clip("clips\\b.avi", ClipKind::Sound, 0, 5.1f, 4, 9.1f, 1, 102);
  slowSound.SetRate(2.0f);
  sound.AddClip(slowSound);
  tl.AddAudioComposition(clipSound);

  // Two music sections crossing over for two seconds.
  Composition music;
  music.SetUserID(5);
  Track& musicTrack = music.AddNewTrack(TrackKind::Music);
  musicTrack.AddClip(Section("music\\song1.mp3", 0, 8, 0, 1, 6, 8, 1.0f, 0, 201));
  musicTrack.AddClip(Section("music\\song2.mp3", 6, 13, 0, 2, 5, 7, 0.8f, 1, 202));
  tl.AddAudioComposition(music);

  tl.Prepare();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void CompareWithExpected(const std::string& actual, const char* file) {
  const std::string path = std::string(VX_TEST_DATA_DIR) + "/" + file;
  const std::string expected = ReadFile(path);
  ASSERT_FALSE(expected.empty()) << "missing expected document " << path;
  if (actual != expected) {
    const std::string written = std::string(VX_BIN_DIR) + "/actual_" + file;
    std::ofstream(written, std::ios::binary) << actual;
    ADD_FAILURE() << file << " differs; the actual document is written to " << written;
  }
}

// One key of a property: seconds after the node's start, value, interpolated or not.
struct Key {
  double time;
  double value;
  bool linear;
};

void ExpectKeys(const DesNode* node, const wchar_t* name, const std::vector<Key>& keys) {
  ASSERT_NE(node, nullptr);
  const DesProperty* p = node->FindProperty(name);
  ASSERT_NE(p, nullptr) << "no property " << std::string(name, name + std::wcslen(name));
  ASSERT_EQ(p->values.size(), keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(static_cast<double>(p->values[k].time) / 1e7, keys[k].time, 1e-6);
    const VARIANT& v = p->values[k].value.Get();
    const double value = v.vt == VT_R8 ? v.dblVal : v.vt == VT_R4 ? double(v.fltVal) : double(v.lVal);
    EXPECT_NEAR(value, keys[k].value, 1e-6);
    EXPECT_EQ(p->values[k].interp, keys[k].linear ? DEXTERF_INTERPOLATE : DEXTERF_JUMP);
  }
}

double Seconds(REFERENCE_TIME t) { return static_cast<double>(t) / 1e7; }

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(TimelineScene, FullRenderMatchesTheExpectedDocument) {
  DesClearFaults();
  TimeLine tl;
  BuildScene(tl);
  RenderResult r = RenderModel(tl, false);
  ASSERT_EQ(r.hr, S_OK);
  const std::string xtl = r.Xtl();
  CompareWithExpected(xtl, "scene_full.xtl");

  // What the document must show, whatever its layout: the B track leads out of B with its inputs
  // swapped, the slowed clip gets the deinterlacing effect, the music crossing is split.
  ASSERT_EQ(r.Groups().size(), 2u);
  DesNode* videoComp = r.Groups()[0]->Layers().at(0);
  ASSERT_EQ(videoComp->Layers().size(), 2u);
  DesNode* bTrack = videoComp->Layers()[1];
  ASSERT_EQ(bTrack->Sources().size(), 1u);
  EXPECT_EQ(bTrack->Sources()[0]->MediaName(), L"clips\\b.avi");
  ASSERT_EQ(bTrack->Transitions().size(), 2u);
  EXPECT_FALSE(bTrack->Transitions()[0]->SwapInputs());
  EXPECT_TRUE(bTrack->Transitions()[1]->SwapInputs());
  EXPECT_EQ(Count(xtl, "{AA478751-468A-41AB-9D97-263B6580FE8C}"), 2u);  // deinterlace + tint
  DesNode* musicComp = r.Groups()[1]->Layers().at(1);
  EXPECT_EQ(musicComp->UserID(), 5);
  EXPECT_EQ(musicComp->Layers().size(), 2u);

  // The group runs at the format's 25 frames a second, not in preview.
  EXPECT_EQ(r.Groups()[0]->OutputFPS(), 25.0);
  EXPECT_FALSE(r.Groups()[0]->PreviewMode());

  // b.avi plays media 0 .. 2.5 over 4 .. 9: slowed by 5 / 2.5 = 2, on a 576-line output, so it
  // gets the slow-motion effect over its own span, with that factor.
  ASSERT_EQ(bTrack->Effects().size(), 1u);
  const DesNode* slow = bTrack->Effects()[0];
  EXPECT_EQ(Seconds(slow->Start()), 4.0);
  EXPECT_EQ(Seconds(slow->Stop()), 9.0);
  ExpectKeys(slow, L"SloMoFactor", {{0, 2.0, false}});
  // The shaped crossing keeps its own progress keys: 0 at its start, rising to 1 over its second.
  ExpectKeys(bTrack->Transitions()[1], L"Progress", {{0, 0, false}, {1, 1, true}});

  // The clip sound: every clip fades in and out over a tenth of its length. a.avi lasts 5.1 s at
  // rate 1: in over 0.51 s to 1 / 1 = 1, out from 5.1 - 0.51 = 4.59 to 5.1, closed a second later.
  DesNode* soundComp = r.Groups()[1]->Layers().at(0);
  EXPECT_EQ(soundComp->UserID(), 4);
  ASSERT_EQ(soundComp->Layers().size(), 2u);
  ExpectKeys(soundComp->Layers()[0]->Effects().at(0), L"Vol",
             {{0, 0, false}, {0.51, 1, true}, {4.59, 1, false}, {5.1, 0, true}, {6.1, 0, false}});
  // b.avi's sound at rate 2: level 1 / 2 = 0.5; in over 0.1 x 5.1 = 0.51 s; out over
  // 0.1 x 2 x 5.1 = 1.02 s, from 5.1 - 1.02 = 4.08.
  ExpectKeys(soundComp->Layers()[1]->Effects().at(0), L"Vol",
             {{0, 0, false}, {0.51, 0.5, true}, {4.08, 0.5, false}, {5.1, 0, true}, {6.1, 0, false}});

  // The music follows its own fade points: song1 (0, 1, 6, 8) at gain 1; song2 (0, 2, 5, 7)
  // at gain 0.8, starting 6 s in. Each envelope closes a second after its last fade.
  ExpectKeys(musicComp->Layers()[0]->Effects().at(0), L"Vol",
             {{0, 0, false}, {1, 1, true}, {6, 1, false}, {8, 0, true}, {9, 0, false}});
  const DesNode* song2 = musicComp->Layers()[1];
  ASSERT_EQ(song2->Sources().size(), 1u);
  EXPECT_EQ(Seconds(song2->Sources()[0]->Start()), 6.0);
  EXPECT_EQ(Seconds(song2->Sources()[0]->Stop()), 13.0);
  ExpectKeys(song2->Effects().at(0), L"Vol",
             {{0, 0, false}, {2, 0.8, true}, {5, 0.8, false}, {7, 0, true}, {8, 0, false}});
}

TEST(TimelineScene, PreviewRenderMatchesTheExpectedDocument) {
  DesClearFaults();
  TimeLine tl;
  BuildScene(tl);
  RenderResult r = RenderModel(tl, true);
  ASSERT_EQ(r.hr, S_OK);
  const std::string xtl = r.Xtl();
  CompareWithExpected(xtl, "scene_preview.xtl");
  EXPECT_EQ(Count(xtl, "{AA478751-468A-41AB-9D97-263B6580FE8C}"), 1u);  // no deinterlacing in preview

  // Preview: 12 frames a second on both groups, in preview mode with 300 buffered frames, and no
  // slow-motion effect on the slowed clip.
  ASSERT_EQ(r.Groups().size(), 2u);
  for (const DesNode* group : r.Groups()) {
    EXPECT_EQ(group->OutputFPS(), 12.0);
    EXPECT_TRUE(group->PreviewMode());
    EXPECT_EQ(group->OutputBuffering(), 300);
  }
  const DesNode* bTrack = r.Groups()[0]->Layers().at(0)->Layers().at(1);
  EXPECT_TRUE(bTrack->Effects().empty());

  // Rendering again gives the same document: the render does not change the model.
  EXPECT_EQ(RenderModel(tl, true).Xtl(), xtl);
}
