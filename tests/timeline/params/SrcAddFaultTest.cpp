#include <gtest/gtest.h>

#include "platform/des/DesNodes.h"
#include "platform/des/Faults.h"
#include "timeline/TimeLine.h"

namespace destl {
namespace {

SrcClip Clip(const char* name, float start, float stop) {
  SrcClip c(name, start, stop, start, stop);
  c.SetKind(ClipKind::Media);
  return c;
}

// One source that the editing services refuse leaves the rest of the movie in place: the other
// sources of its track, the other tracks and the other group.
TEST(SrcAddFault, OneRefusedSourceLeavesTheRestOfTheMovie) {
  TimeLine model;
  Composition video;
  Track& first = video.AddNewTrack(TrackKind::Video);
  first.AddClip(Clip("/m/a.avi", 0, 2));
  first.AddClip(Clip("/m/b.avi", 2, 4));
  first.AddClip(Clip("/m/c.avi", 4, 6));
  Track& second = video.AddNewTrack(TrackKind::Video);
  second.AddClip(Clip("/m/d.avi", 1, 3));
  model.AddVideoComposition(video);
  Composition music;
  SrcClip song("/m/song.wav", 0, 6, 0, 6);
  song.SetKind(ClipKind::Music);
  music.AddNewTrack(TrackKind::Sound).AddClip(song);
  model.AddAudioComposition(music);

  DesClearFaults();
  DesInjectFault("IAMTimelineTrack::SrcAdd", 2, E_OUTOFMEMORY);
  ComPtr<IAMTimeline> out;
  HRESULT hr = model.Render(out.ReleaseAndGetAddressOf(), false);
  DesClearFaults();
  EXPECT_EQ(hr, S_OK);  // below the groups a failure stops only its own level

  DesTimeline* t = DesTimelineOf(out.Get());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->Groups().size(), 2u);
  DesNode* comp = t->Groups()[0]->Layers().at(0);
  ASSERT_EQ(comp->Layers().size(), 2u);
  std::vector<std::wstring> names;
  for (DesNode* s : comp->Layers()[0]->Sources()) names.push_back(s->MediaName());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"/m/a.avi", L"/m/c.avi"}));
  ASSERT_EQ(comp->Layers()[1]->Sources().size(), 1u);
  EXPECT_EQ(comp->Layers()[1]->Sources()[0]->MediaName(), L"/m/d.avi");
  DesNode* audioTrack = t->Groups()[1]->Layers().at(0)->Layers().at(0);
  ASSERT_EQ(audioTrack->Sources().size(), 1u);
  EXPECT_EQ(audioTrack->Sources()[0]->MediaName(), L"/m/song.wav");
}

}  // namespace
}  // namespace destl
