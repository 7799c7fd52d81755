#include "styles/zerlo/Zerlo.h"

#include "styles/zerlo/ZerloTexts.h"

namespace style {

Zerlo::Zerlo() {
  name_.SetTable(ZerloNames);
  description_.SetTable(ZerloDescriptions);
}

void Zerlo::SetupStyle() {
  SetupCutPointSelector();
  SetupTransitions();
}

void Zerlo::SetupCutPointSelector() {
  PrepareCutPointSelector();
  if (photoSelector_ == nullptr) return;
  // Twice the clip length in quiet music, the clip's own length from level 0.4 on.
  static const constr::CutPointSelector::LevelFactor kClipSpeed[] = {{0.0f, 0.5f}, {0.4f, 1.0f}, {1.0f, 1.0f}};
  photoSelector_->SetClipSpeedCurve(kClipSpeed, 3);
}

void Zerlo::SetupTransitions() { transitionSelector_->AddTransition(nullptr); }

}  // namespace style
