/*
 * Builds a flash impulse: the constructor names it and draws a first set of values, Randomize
 * draws size, position and colour again, and SetProperties draws once more, scales the size and
 * writes each property to the node, a keyed track taking the place of the drawn value.
 */
#include "styles/kovrid/FlashParam.h"

#include "effects/TransformProperties.h"
#include "support/RandomSource.h"
#include "timeline/ParamProperties.h"
#include "timeline/TrackWriters.h"

namespace destl {

FlashParam::FlashParam() {
  SetImpulseValue(kImpulseValue);
  // The multi-effect transform, named as its registry entry spells it.
  clsidText_ = Bstr(L"{AA478751-468A-41ab-9D97-263B6580FE8C}");
  transition_ = 0;
  name_ = "FLASH";
  // Drawn here so the getters hold values before the first SetProperties.
  Randomize();
}

FlashParam::~FlashParam() = default;

EffectParam* FlashParam::Clone() const { return new FlashParam(*this); }

void FlashParam::Randomize() {
  RandomSource random;
  const double r1 = random.Next();
  const double r2 = random.Next();
  const double r3 = random.Next();
  const double r4 = random.Next();
  size_ = static_cast<float>(r1 + 1.0);
  x_ = static_cast<float>(0.75 * r2 + 0.125);
  y_ = static_cast<float>(0.75 * r3 + 0.125);
  // Truncating a value in (-5, 0] toward zero gives minus its floor: r4 = 0.5 gives -2.5, cut to
  // -2, so k = 3, bits 2 and 1 are set and the colour is 0x00FFFF.
  const int k = 1 - static_cast<int>(-5.0 * r4);  // 1 + floor(5 r4): 1 to 5
  color_ = 0;
  if (k & 4) color_ += 0xFF0000;
  if (k & 2) color_ += 0x00FF00;
  if (k & 1) color_ += 0x0000FF;
}

void FlashParam::AddXKeyframe(float value, float time, bool interpolate) {
  // A NaN fails both comparisons, so it is dropped as well.
  if (value >= 0.0f && value <= 1.0f) AddPropertyKey(xTrack_, value, time, interpolate);
}

void FlashParam::AddYKeyframe(float value, float time, bool interpolate) {
  if (value >= 0.0f && value <= 1.0f) AddPropertyKey(yTrack_, value, time, interpolate);
}

HRESULT FlashParam::SetProperties(IAMTimeline*, IAMTimelineObj* node, bool) {
  // The fresh draw resets size_ before scaling, so the scale never compounds: r1 = 0.5 with scale
  // 0.2 gives 1.5 x 0.2 = 0.3 at every render.
  Randomize();
  size_ = static_cast<float>(size_ * scale_);
  ParamProperties properties(node);
  namespace props = effects::props;
  // Width and height both read sizeTrack_ and fall back to the same size_, so they always match.
  if (!WriteFloatTrack(&properties, props::FlashWidth, sizeTrack_, 1.0f)) properties.BeginFloat(props::FlashWidth, size_);
  if (!WriteFloatTrack(&properties, props::FlashHeight, sizeTrack_, 1.0f))
    properties.BeginFloat(props::FlashHeight, size_);
  if (!WriteFloatTrack(&properties, props::FlashXPos, xTrack_, 0.5f)) properties.BeginFloat(props::FlashXPos, x_);
  if (!WriteFloatTrack(&properties, props::FlashYPos, yTrack_, 0.5f)) properties.BeginFloat(props::FlashYPos, y_);
  if (colorFlag_ && !WriteIntTrack(&properties, props::FlashColor, colorTrack_, 0xFFFFFF))
    properties.BeginInt(props::FlashColor, color_);
  properties.Commit();
  return S_OK;
}

// With c = 0.6, u = 0.25 maps to 0.25 x 0.4 = 0.1, and u = 0.75 maps to 0.6 + 0.75 x 0.4 = 0.9.
float OutsideClearBand(float u, float c) { return u < 0.5f ? u * (1.0f - c) : c + u * (1.0f - c); }

}  // namespace destl
