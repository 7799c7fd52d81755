// The Wistor style: a photo style whose every cut lasts as long as the animated clip chosen for it,
// played at a speed that follows the music's level, with clips chained over video cuts and plain
// cuts between them.
#pragma once

#include "photo/PhotoBase.h"

namespace style {

class Wistor : public PhotoBase {
 public:
  Wistor();

 protected:
  void SetupStyle() override;
  void SetupCutPointSelector() override;
  void SetupTransitions();
};

}  // namespace style
