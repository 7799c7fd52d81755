// One clip of a photo style's clip list: the clip's effect stack, its length and the speed it was
// drawn for.
#pragma once

#include <memory>
#include <vector>

#include "effects/MPEffectParam.h"

namespace style {

struct PhotoZeb {
  std::shared_ptr<MPEffectParam> effect;
  float duration = 0.0f;  // seconds, from the clip file
  float speed = 0.0f;
};

using PhotoZebList = std::vector<PhotoZeb>;

}  // namespace style
