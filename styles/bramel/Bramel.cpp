/*
 * Sets up the Bramel photo style. The constructor installs its localized texts and turns
 * chainClips off. SetupStyle configures the cut-point selector and then the transition selector.
 * Construct checks that the data folder and each of the four slide clips can be read before
 * calling PhotoBase::Construct. Each transition is a clip player over one slide .zeb file, and its
 * shared pointer is repeated in a fixed order.
 */
#include "styles/bramel/Bramel.h"

#include <string>
#include <vector>

#include "effects/ClipPlayer.h"
#include "effects/ClsidConstants.h"
#include "framework/DataFileError.h"
#include "styles/bramel/BramelTexts.h"

namespace style {

namespace {

// These names both build the transitions and are checked in Construct, so a renamed clip file must
// be changed here only.
constexpr const char* kLeft = "slide-left.zeb";
constexpr const char* kDown = "slide-down.zeb";
constexpr const char* kUp = "slide-up.zeb";
constexpr const char* kRight = "slide-right.zeb";

}  // namespace

Bramel::Bramel() {
  name_.SetTable(BramelNames);
  description_.SetTable(BramelDescriptions);
  chainClips = false;
}

void Bramel::SetupStyle() {
  SetupCutPointSelector();
  SetupTransitions();
}

void Bramel::SetupCutPointSelector() {
  PrepareCutPointSelector();
  // When PrepareCutPointSelector leaves no selector, all cut settings below are skipped.
  if (photoSelector_ == nullptr) return;
  photoSelector_->useClipDurations = false;
  // Cleared first, so that setting the values again on every call never adds to them.
  photoSelector_->ClearPatternAndDurationCurve();
  // Level and factor pairs: the clip speed factor is 0.125 at level 0 and 0.25 from level 0.4
  // upwards.
  static const constr::CutPointSelector::LevelFactor kClipSpeed[] = {{0.0f, 0.125f}, {0.4f, 0.25f}, {1.0f, 0.25f}};
  photoSelector_->SetClipSpeedCurve(kClipSpeed, 3);
  static const float kPattern[] = {4.0f, 4.0f, 8.0f, 4.0f};
  photoSelector_->SetPattern(kPattern, 4);
  // The duration factor is 2 at level 0, 1 from 0.4 to 0.6, and 0.5 at level 1, so cuts get
  // shorter as the level rises.
  static const constr::CutPointSelector::LevelFactor kDuration[] = {
      {0.0f, 2.0f}, {0.4f, 1.0f}, {0.6f, 1.0f}, {1.0f, 0.5f}};
  photoSelector_->SetDurationCurve(kDuration, 4);
}

std::shared_ptr<MPEffectParam> Bramel::MakeZebTransition(const char* fileName) const {
  return std::make_shared<MPEffectParam>(effects::MakeClipPlayer(EffectKind_Transition, GetDataPath(), fileName));
}

void Bramel::SetupTransitions() {
  const std::shared_ptr<destl::EffectParam> left = MakeZebTransition(kLeft);
  const std::shared_ptr<destl::EffectParam> down = MakeZebTransition(kDown);
  const std::shared_ptr<destl::EffectParam> up = MakeZebTransition(kUp);
  const std::shared_ptr<destl::EffectParam> right = MakeZebTransition(kRight);
  // Left six times, down once, right six times, up twice, left four times, up once, right five
  // times, down twice: 27 entries taken round robin.
  std::vector<std::shared_ptr<destl::EffectParam>> order;
  // The counted insert adds `times` copies of one pointer, so every entry for a direction shares
  // the same effect parameter.
  auto add = [&](const std::shared_ptr<destl::EffectParam>& t, int times) { order.insert(order.end(), times, t); };
  add(left, 6);
  add(down, 1);
  add(right, 6);
  add(up, 2);
  add(left, 4);
  add(up, 1);
  add(right, 5);
  add(down, 2);
  transitionSelector_->AddTransitions(order.data(), static_cast<int>(order.size()));
  transitionSelector_->SetDurationScale(1.0f);
  transitionSelector_->SetMinDuration(0.0f);
  // Both ends carry the same name, so every level yields TRANSITION.
  static const constr::TransitionSelector::LevelName kNames[] = {{0.0f, "TRANSITION"}, {1.0f, "TRANSITION"}};
  transitionSelector_->SetNameCurve(kNames, 2);
  // Transitions last 4 beats at level 0 and 2 beats from level 0.4 upwards.
  static const constr::TransitionSelector::LevelBeats kBeats[] = {{0.0f, 4.0f}, {0.4f, 2.0f}, {1.0f, 2.0f}};
  transitionSelector_->SetDurationCurve(kBeats, 3);
}

void Bramel::Construct(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video,
                       ULONG* preferenceFlags, LONG* makeStatus, destl::TimeLine* timeline) {
  RequireDataFolder();
  // Each name is widened byte by byte into a wstring for GetDataPath, which gives the right text
  // for the plain ASCII names above.
  for (const char* slide : {kLeft, kDown, kUp, kRight}) {
    const std::wstring path = GetDataPath(std::wstring(slide, slide + std::char_traits<char>::length(slide)).c_str());
    // The first unreadable file ends construction with its message, so PhotoBase::Construct runs
    // only when all four pass.
    if (std::string unreadable = UnreadableDataFile(path); !unreadable.empty()) throw DataFileError(unreadable);
  }
  PhotoBase::Construct(appInfo, music, video, preferenceFlags, makeStatus, timeline);
}

}  // namespace style
