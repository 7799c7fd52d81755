// A small editing-services scene for applying effect parameters: a timeline rendered from the
// model with a video group of the given format, one composition holding one track, and effect
// nodes made on demand over a chosen span.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/des/DesNodes.h"
#include "timeline/TimeLine.h"

namespace effects::test {

struct Scene {
  ComPtr<IAMTimeline> timeline;
  DesNode* group = nullptr;
  DesNode* composition = nullptr;
  DesNode* track = nullptr;

  // An effect node over [start, stop] seconds, appended to the track's effects.
  ComPtr<IAMTimelineObj> EffectNode(double start, double stop) const {
    ComPtr<IAMTimelineObj> node;
    EXPECT_EQ(timeline->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_EFFECT), S_OK);
    node->SetStartStop2(start, stop);
    track->EffectInsBefore(node.Get(), -1);
    return node;
  }
  IAMTimelineObj* TrackObj() const { return track->Obj(); }
};

// A 720 x 576, 25 frames per second output unless told otherwise.
inline Scene MakeScene(ULONG width = 720, ULONG height = 576, float fps = 25.0f) {
  destl::TimeLine model;
  VX_VIDEO_FORMAT v{};
  v.frameRate = fps;
  v.width = width;
  v.height = height;
  v.pixelDepth = 24;
  VX_AUDIO_FORMAT a{};
  a.sampleRate = 44100;
  model.SetFormat(v, a);
  destl::Composition comp;
  destl::Track track;
  destl::SrcClip clip("Color", 0.0f, 8.0f, 0.0f, 8.0f);
  clip.SetKind(destl::ClipKind::Color);
  track.AddClip(clip);
  comp.AddTrack(track);
  model.AddVideoComposition(comp);
  Scene s;
  EXPECT_EQ(model.Render(s.timeline.ReleaseAndGetAddressOf(), false), S_OK);
  DesTimeline* des = DesTimelineOf(s.timeline.Get());
  s.group = des->Groups().at(0);
  s.composition = s.group->Layers().at(0);
  s.track = s.composition->Layers().at(0);
  return s;
}

// Names of a node's properties in the order the setter received them.
inline std::vector<std::string> PropertyNames(const DesNode* node) {
  std::vector<std::string> names;
  if (const auto* props = node->Properties())
    for (const auto& p : *props) names.emplace_back(p.name.begin(), p.name.end());
  return names;
}

inline double Seconds(REFERENCE_TIME t) { return static_cast<double>(t) / 1e7; }

}  // namespace effects::test
