#include "styles/wistor/Wistor.h"

#include "styles/wistor/WistorTexts.h"

namespace style {

Wistor::Wistor() {
  name_.SetTable(WistorNames);
  description_.SetTable(WistorDescriptions);
}

void Wistor::SetupStyle() {
  SetupCutPointSelector();
  SetupTransitions();
}

void Wistor::SetupCutPointSelector() {
  PrepareCutPointSelector();
  if (photoSelector_ == nullptr) return;
  // Long cuts in quiet music, half the clip length in the middle, then a steep climb to an
  // eighth of it as the music peaks.
  static const constr::CutPointSelector::LevelFactor kClipSpeed[] = {
      {0.0f, 0.3f}, {0.4f, 2.0f}, {0.8f, 2.0f}, {0.81f, 4.0f}, {1.0f, 8.0f}};
  photoSelector_->SetClipSpeedCurve(kClipSpeed, 5);
}

void Wistor::SetupTransitions() { transitionSelector_->AddTransition(nullptr); }

}  // namespace style
