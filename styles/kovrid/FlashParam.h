// A short flash of colour drawn by the multi-effect transform: an impulse of 0.2 s whose size,
// position and colour are drawn afresh at every render, unless key frames on the x and y tracks
// fix the position.
#pragma once

#include "timeline/ImpulseParam.h"
#include "timeline/PropertyTrack.h"

namespace destl {

class FlashParam : public ImpulseParam {
 public:
  static constexpr double kImpulseValue = 3.5;

  // Randomised at once (Randomize).
  FlashParam();
  FlashParam(const FlashParam& other) = default;
  FlashParam& operator=(const FlashParam& other) = default;
  ~FlashParam() override;

  EffectParam* Clone() const override;
  // Draws size, position and colour again, scales the size, and writes "FlashWidth",
  // "FlashHeight" (both the same size), "FlashXPos", "FlashYPos" and, only with the colour flag,
  // "FlashColor": a track that holds keys wins over the drawn value. No "EffectType" is written:
  // the transform draws a flash when it is given none. Always S_OK.
  HRESULT SetProperties(IAMTimeline* timeline, IAMTimelineObj* node, bool preview) override;

  // Four draws of a fresh RandomSource: size 1 to 2, x and y 0.125 to 0.875, and one of five
  // colours (blue, green, cyan, red, magenta).
  void Randomize();

  // A key on the x (or y) track; a value outside [0, 1] is ignored.
  void AddXKeyframe(float value, float time, bool interpolate);
  void AddYKeyframe(float value, float time, bool interpolate);

  float GetSize() const { return size_; }
  float GetX() const { return x_; }
  float GetY() const { return y_; }
  int GetColor() const { return color_; }
  double GetScale() const { return scale_; }
  void SetScale(double scale) { scale_ = scale; }
  bool GetColorFlag() const { return colorFlag_; }
  void SetColorFlag(bool on) { colorFlag_ = on; }
  const FloatTrack& GetXTrack() const { return xTrack_; }
  const FloatTrack& GetYTrack() const { return yTrack_; }

 private:
  float size_ = 1.0f;
  float x_ = 0.5f;
  float y_ = 0.5f;
  int color_ = 0;          // 0xRRGGBB
  double scale_ = 1.0;
  bool colorFlag_ = false;  // while false no colour is written
  FloatTrack sizeTrack_;
  FloatTrack xTrack_;
  FloatTrack yTrack_;
  IntTrack colorTrack_;
};

// Maps u in [0, 1] to a position outside the centred band of width c: [0, 0.5) onto
// [0, (1 - c) / 2), [0.5, 1] onto [(1 + c) / 2, 1].
float OutsideClearBand(float u, float c);

}  // namespace destl
