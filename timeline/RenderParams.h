// The record passed down every render call of the timeline model and into EffectParam::ApplyTo.
#pragma once

namespace destl {

struct RenderParams {
  bool preview = false;  // a preview render
  int aspect = -1;       // -1 in a preview render, else the output aspect code (1: 16:9)
};

}  // namespace destl
