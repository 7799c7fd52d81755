/*
 * Turns a VideoEffect into an editing-services timeline node. RenderOnTrack and
 * RenderOnComposition both go through RenderOn, which creates a transition node or an effect node
 * as the parameter decides and attaches it to the parent. SetupNode then times the node, gives it
 * its transform and lets the parameter apply its properties.
 */
#include "timeline/VideoEffect.h"

#include "platform/des/Des.h"
#include "support/SecondsToRefTime.h"
#include "timeline/EffectParam.h"
#include "timeline/RenderParams.h"

namespace destl {

VideoEffect::VideoEffect() = default;
VideoEffect::VideoEffect(const VideoEffect& other) = default;
VideoEffect::VideoEffect(VideoEffect&& other) noexcept = default;
// Copy first, then move in: a copy that fails leaves this object as it was.
VideoEffect& VideoEffect::operator=(const VideoEffect& other) {
  if (this != &other) *this = VideoEffect(other);
  return *this;
}
VideoEffect& VideoEffect::operator=(VideoEffect&& other) noexcept = default;
VideoEffect::~VideoEffect() = default;

// Always returns true. A null parameter leaves the effect without one, and RenderOn and SetupNode
// then fail with E_FAIL.
bool VideoEffect::SetParam(const EffectParam* param) {
  param_ = ClonePtr<EffectParam>(param ? param->Clone() : nullptr);
  return true;
}

HRESULT VideoEffect::RenderOnTrack(IAMTimeline* timeline, IAMTimelineTrack* parent, const RenderParams* params) {
  return RenderOn(timeline, parent, params);
}

HRESULT VideoEffect::RenderOnComposition(IAMTimeline* timeline, IAMTimelineComp* parent,
                                         const RenderParams* params) {
  return RenderOn(timeline, parent, params);
}

HRESULT VideoEffect::RenderOn(IAMTimeline* timeline, IUnknown* parent, const RenderParams* params) {
  if (!timeline) return E_POINTER;
  if (!param_) return E_FAIL;
  if (!parent) return E_POINTER;

  ComPtr<IAMTimelineObj> parentObj;
  // The result is not checked: a parent without IAMTimelineObj passes null to SetupNode and on to
  // the parameter.
  parent->QueryInterface(parentObj.ReleaseAndGetAddressOf());

  ComPtr<IAMTimelineObj> node;
  HRESULT hr;
  if (param_->IsTransition()) {
    hr = timeline->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_TRANSITION);
    if (FAILED(hr)) return hr;
    ComPtr<IAMTimelineTransable> transable;
    hr = parent->QueryInterface(transable.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    hr = transable->TransAdd(node.Get());
    if (FAILED(hr)) return hr;
    // Swapping is best effort: a node without IAMTimelineTrans is left unswapped, and no error is
    // returned.
    if (swapInputs_) {
      ComPtr<IAMTimelineTrans> trans;
      if (SUCCEEDED(node->QueryInterface(trans.ReleaseAndGetAddressOf()))) trans->SetSwapInputs(TRUE_);
    }
  } else {
    hr = timeline->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_EFFECT);
    if (FAILED(hr)) return hr;
    ComPtr<IAMTimelineEffectable> effectable;
    hr = parent->QueryInterface(effectable.ReleaseAndGetAddressOf());
    if (FAILED(hr)) return hr;
    // Priority -1 adds the effect after the parent's existing effects.
    hr = effectable->EffectInsBefore(node.Get(), -1);
    if (FAILED(hr)) return hr;
  }
  // The node is already attached to the parent here, so a failure in SetupNode returns with the
  // node left in place.
  return SetupNode(timeline, parentObj.Get(), node.Get(), params);
}

HRESULT VideoEffect::SetupNode(IAMTimeline* timeline, IAMTimelineObj* parent, IAMTimelineObj* node,
                               const RenderParams* params) {
  if (!node) return E_POINTER;
  if (!param_) return E_FAIL;
  HRESULT hr = node->SetStartStop(SecondsToRefTime(start_), SecondsToRefTime(stop_));
  if (FAILED(hr)) return hr;
  const Bstr clsid = param_->GetClsidString();
  // An empty identifier leaves the node without a transform, but the parameter's properties are
  // still applied.
  if (!clsid.Empty()) {
    hr = node->SetSubObjectGUIDB(clsid.Get());
    if (FAILED(hr)) return hr;
  }
  return param_->ApplyTo(timeline, parent, node, params);
}

}  // namespace destl
