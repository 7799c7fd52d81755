// The parameter of a transition performed by one of the editing services' own transforms (fade,
// wipe, iris, ...). Made from a transition kind, it takes the kind's name and transform from the
// transition-kind table and, when rendered, writes the transform's properties from its key-framed
// tracks. The COMPOSITOR geometry is given in pixels of a 320 x 240 frame and scaled to the output.
#pragma once

#include "timeline/EffectParam.h"
#include "timeline/ParamProperties.h"
#include "timeline/PropertyTrack.h"
#include "timeline/TransitionKind.h"

namespace destl {

// One row of the transition-kind table.
struct TransitionKindInfo {
  const char* name;         // the kind's name ("FADE")
  const wchar_t* clsidText;  // the transform's class identifier text, or null for none
};

// The row of a kind in 0..16; null for any other value.
const TransitionKindInfo* FindTransitionKind(TransitionKind kind);

class TransParam : public EffectParam {
 public:
  explicit TransParam(TransitionKind kind);
  TransParam(const TransParam& other) = default;
  TransParam& operator=(const TransParam& other) = default;
  ~TransParam() override;

  EffectParam* Clone() const override;
  // Writes the kind's properties onto the node; always S_OK.
  HRESULT SetProperties(IAMTimeline* timeline, IAMTimelineObj* node, bool preview) override;
  // The COMPOSITOR part: Height, Width, OffsetX and OffsetY scaled to the output frame.
  void SetCompositorProperties(IAMTimeline* timeline, ParamProperties* properties);

  TransitionKind GetKind() const { return kind_; }

  // The key-framed tracks, filled with AddPropertyKey.
  IntTrack& HeightTrack() { return height_; }
  IntTrack& WidthTrack() { return width_; }
  IntTrack& OffsetXTrack() { return offsetX_; }
  IntTrack& OffsetYTrack() { return offsetY_; }
  // irisStyle, wipeStyle, slideStyle or stretchStyle, by kind.
  StringTrack& StyleTrack() { return style_; }
  IntTrack& BandsTrack() { return bands_; }
  FloatTrack& OverlapTrack() { return overlap_; }
  IntTrack& MaxSquareTrack() { return maxSquare_; }
  IntTrack& SpokesTrack() { return spokes_; }
  IntTrack& GridSizeXTrack() { return gridSizeX_; }
  IntTrack& GridSizeYTrack() { return gridSizeY_; }
  FloatTrack& ProgressTrack() { return progress_; }

  // The KEY transition's key type (0: a colour key) and key colour (0xRRGGBB).
  void SetKeyType(int type) { keyType_ = type; }
  void SetKeyColor(int color) { keyColor_ = color; }
  int GetKeyType() const { return keyType_; }
  int GetKeyColor() const { return keyColor_; }

 private:
  TransitionKind kind_;
  IntTrack height_;
  IntTrack width_;
  IntTrack offsetX_;
  IntTrack offsetY_;
  int keyType_ = 0;
  int keyColor_ = 0xFFFFFF;
  StringTrack style_;
  IntTrack bands_;
  FloatTrack overlap_;
  IntTrack maxSquare_;
  IntTrack spokes_;
  IntTrack gridSizeX_;
  IntTrack gridSizeY_;
  FloatTrack progress_;
};

}  // namespace destl
