// The root of the effect and transition parameters of the timeline model. A parameter names the
// editing-services transform that does the work (by the text form of its class identifier), says
// whether its effect is a transition, and writes the transform's properties onto the node when
// the timeline is rendered.
#pragma once

#include <string>

#include "platform/com/Com.h"
#include "platform/des/Des.h"
#include "timeline/RenderParams.h"

namespace destl {

class EffectParam {
 public:
  EffectParam() = default;
  EffectParam(const EffectParam& other) = default;
  EffectParam& operator=(const EffectParam& other) = default;
  virtual ~EffectParam();

  // A new copy of the same class; the caller owns it.
  virtual EffectParam* Clone() const;
  // Writes the transform's properties onto the node. The root class has none: E_NOTIMPL.
  virtual HRESULT SetProperties(IAMTimeline* timeline, IAMTimelineObj* node, bool preview);
  // Called once the node is timed and carries its transform: ApplyWithPreview with the record's
  // preview flag.
  virtual HRESULT ApplyTo(IAMTimeline* timeline, IAMTimelineObj* parent, IAMTimelineObj* node,
                          const RenderParams* params);
  // SetProperties(timeline, node, preview); the parent is not passed on.
  virtual HRESULT ApplyWithPreview(IAMTimeline* timeline, IAMTimelineObj* parent, IAMTimelineObj* node,
                                   bool preview);

  bool IsTransition() const { return transition_ != 0; }
  // A copy of the class identifier text ("{...}"; empty when there is no transform).
  Bstr GetClsidString() const { return clsidText_; }
  std::string GetName() const { return name_; }

 protected:
  Bstr clsidText_;            // the transform's class identifier in its braced text form
  int transition_ = 0;        // non-zero: the owning effect is rendered as a transition
  std::string name_ = "NONE";
};

}  // namespace destl
