/*
 * Default behaviour of the parameter root: it has no properties of its own, and ApplyTo funnels
 * into SetProperties through ApplyWithPreview.
 */
#include "timeline/EffectParam.h"

namespace destl {

EffectParam::~EffectParam() = default;

EffectParam* EffectParam::Clone() const { return new EffectParam(*this); }

HRESULT EffectParam::SetProperties(IAMTimeline*, IAMTimelineObj*, bool) { return E_NOTIMPL; }

HRESULT EffectParam::ApplyTo(IAMTimeline* timeline, IAMTimelineObj* parent, IAMTimelineObj* node,
                             const RenderParams* params) {
  // A null record counts as a non-preview render.
  return ApplyWithPreview(timeline, parent, node, params ? params->preview : false);
}

HRESULT EffectParam::ApplyWithPreview(IAMTimeline* timeline, IAMTimelineObj*, IAMTimelineObj* node, bool preview) {
  return SetProperties(timeline, node, preview);
}

}  // namespace destl
