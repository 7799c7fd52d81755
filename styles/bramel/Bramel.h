// The Bramel style: a photo style whose cuts follow a beat pattern scaled by the clips' speed,
// with one animated clip on every cut and four sliding transitions taken in a fixed order.
#pragma once

#include <memory>

#include "effects/MPEffectParam.h"
#include "photo/PhotoBase.h"

namespace style {

class Bramel : public PhotoBase {
 public:
  Bramel();

  // A sliding transition clip of the data folder.
  std::shared_ptr<MPEffectParam> MakeZebTransition(const char* fileName) const;

 protected:
  void SetupStyle() override;
  void SetupCutPointSelector() override;
  void SetupTransitions();
};

}  // namespace style
