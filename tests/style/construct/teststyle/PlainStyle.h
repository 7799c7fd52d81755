// A small style made only for the tests: the generic pipeline configured in code, with no data
// files. Cuts follow a fixed beat pattern, every second boundary (at the louder parts of the music)
// gets a fade, and the compositors keep their defaults (only the picture pan and zoom places
// effects).
#pragma once

#include <functional>
#include <memory>

#include "style/GenericStyle.h"
#include "timeline/TransParam.h"

namespace style::test {

inline const LocalizedTextEntry kPlainNames[] = {{1031, "Schlicht"}, {1033, "Plain"}, {0, ""}};
inline const LocalizedTextEntry kPlainDescriptions[] = {
    {1031, "Ein Stil nur zum Testen"}, {1033, "A style made only for the tests"}, {0, ""}};

class PlainStyle : public GenericStyle {
 public:
  PlainStyle() {
    name_.SetTable(kPlainNames);
    description_.SetTable(kPlainDescriptions);
  }

 protected:
  void SetupStyle() override {
    static const float kBeats[] = {4.0f, 2.0f, 2.0f, 4.0f, 8.0f};
    cutPointSelector_->SetPattern(kBeats, 5);

    const std::shared_ptr<destl::EffectParam> transitions[] = {nullptr,
                                                               std::make_shared<destl::TransParam>(destl::TransitionKinds::FADE)};
    transitionSelector_->AddTransitions(transitions, 2);
    static const constr::TransitionSelector::LevelName kNames[] = {{0.0f, "CUT"}, {0.5f, "TRANSITION"}};
    transitionSelector_->SetNameCurve(kNames, 2);
    static const constr::TransitionSelector::LevelBeats kLengths[] = {{0.0f, 1.0f}, {1.0f, 2.0f}};
    transitionSelector_->SetDurationCurve(kLengths, 2);
  }
};

// PlainStyle with a hook called just before each progress report of a construction (5, 10, 70,
// 75, 80), so a test can act exactly there (ask for a cancel, say). The hook for 5 runs before
// the first report, the one for 10 after the cut points are chosen, and so on.
class HookedPlainStyle : public PlainStyle {
 public:
  std::function<void(int)> beforeReport;

 protected:
  void Hook(int point) {
    if (beforeReport) beforeReport(point);
  }
  void Select(constr::MusicData* music, constr::VideoData* video, WorkLists& lists, LONG* makeStatus,
              ULONG* preferenceFlags, IVXAppInfo* appInfo) override {
    Hook(5);
    PlainStyle::Select(music, video, lists, makeStatus, preferenceFlags, appInfo);
    Hook(75);
  }
  void SelectCutPoints(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video,
                       WorkLists& lists) override {
    PlainStyle::SelectCutPoints(appInfo, music, video, lists);
    Hook(10);
  }
  void SelectMedia(WorkLists& lists, double videoFraction, ULONG* preferenceFlags) override {
    PlainStyle::SelectMedia(lists, videoFraction, preferenceFlags);
    Hook(70);
  }
  void BuildTimeline(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video, WorkLists& lists,
                     MusicSections& musicSections, destl::TimeLine* timeline, ULONG* preferenceFlags) override {
    PlainStyle::BuildTimeline(appInfo, music, video, lists, musicSections, timeline, preferenceFlags);
    Hook(80);
  }
};

}  // namespace style::test
