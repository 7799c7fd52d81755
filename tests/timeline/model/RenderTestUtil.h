// Rendering a model into the editing-services stand-in and finding nodes in the result.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/des/DesNodes.h"
#include "platform/des/Faults.h"
#include "platform/des/Xtl.h"
#include "timeline/EffectParam.h"
#include "timeline/ParamProperties.h"
#include "timeline/TimeLine.h"

namespace destl::test {

struct RenderResult {
  ComPtr<IAMTimeline> timeline;
  HRESULT hr = E_FAIL;
  DesTimeline* Des() const { return DesTimelineOf(timeline.Get()); }
  const std::vector<DesNode*>& Groups() const { return Des()->Groups(); }
  std::string Xtl() const {
    std::string out;
    EXPECT_EQ(WriteXtl(timeline.Get(), out), S_OK);
    return out;
  }
};

inline RenderResult RenderModel(TimeLine& model, bool preview) {
  RenderResult r;
  r.hr = model.Render(r.timeline.ReleaseAndGetAddressOf(), preview);
  return r;
}

// The first track of the first composition of a group.
inline DesNode* FirstTrack(DesNode* group) {
  if (!group || group->Layers().empty() || group->Layers()[0]->Layers().empty()) return nullptr;
  return group->Layers()[0]->Layers()[0];
}

inline VX_VIDEO_FORMAT VideoFormat(ULONG width, ULONG height, float fps) {
  VX_VIDEO_FORMAT v{};
  v.frameRate = fps;
  v.width = width;
  v.height = height;
  v.pixelDepth = 24;
  return v;
}

inline VX_AUDIO_FORMAT AudioFormat(ULONG rate = 44100) {
  VX_AUDIO_FORMAT a{};
  a.sampleRate = rate;
  a.channel = 2;
  a.sampleSize = 16;
  return a;
}

// An effect parameter that records, in a shared log, every ApplyTo with the render record it was
// given, and optionally writes one property so the node shows it.
class RecordingParam : public EffectParam {
 public:
  RecordingParam(std::string tag, std::vector<std::string>* log, bool transition = false,
                 const wchar_t* clsid = nullptr, const char* property = nullptr, float value = 0.0f)
      : log_(log), property_(property), value_(value) {
    name_ = std::move(tag);
    transition_ = transition ? 1 : 0;
    if (clsid) clsidText_ = Bstr(clsid);
  }
  EffectParam* Clone() const override { return new RecordingParam(*this); }
  HRESULT ApplyTo(IAMTimeline*, IAMTimelineObj*, IAMTimelineObj* node, const RenderParams* params) override {
    if (log_)
      log_->push_back(name_ + (params->preview ? " preview" : " full") + " aspect " + std::to_string(params->aspect));
    if (property_) {
      ParamProperties props(node);
      props.BeginFloat(property_, value_);
      props.Commit();
    }
    return S_OK;
  }

 private:
  std::vector<std::string>* log_;
  const char* property_;
  float value_;
};

}  // namespace destl::test
