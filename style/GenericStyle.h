// The construction engine of every style: the style object of StyleBase plus the strategy
// objects it owns (three selectors and five compositors), a construction run as a fixed sequence
// of virtual steps, the durations offered to the host, the post-make status and IVXMakeStat.
//
// A style class derives from it and supplies SetupStyle, which configures the freshly made
// strategy objects at every Initialize; a style may also replace single steps (ComputeDurations,
// Construct, ComposeEffects, ...), which is why the steps are virtual and the strategy objects
// protected.
//
// Until Initialize has made the strategy objects, UpdateStyleData, ConstructVexal and GetStat
// answer E_UNEXPECTED.
#pragma once

#include <memory>
#include <vector>

#include "construction/CutPointSelector.h"
#include "construction/MediaSelector.h"
#include "construction/MusicSection.h"
#include "construction/TimeSegment.h"
#include "construction/TransitionSelector.h"
#include "construction/WorkLists.h"
#include "effects/DecayComp.h"
#include "effects/FlatComp.h"
#include "effects/GlobalComp.h"
#include "effects/ImageComp.h"
#include "effects/OneOffComp.h"
#include "interfaces/PreferenceFlags.h"
#include "interfaces/vxstyle.h"
#include "style/StyleBase.h"
#include "timeline/EffectParam.h"
#include "timeline/SrcClip.h"

namespace style {

class GenericStyle : public StyleBase, public IVXMakeStat {
 public:
  using Segments = std::vector<constr::TimeSegment>;
  using EffectPtr = std::shared_ptr<destl::EffectParam>;
  using Effects = std::vector<EffectPtr>;
  using WorkLists = constr::WorkLists;
  using MusicSections = std::vector<constr::MusicSection>;

  static constexpr float kDefaultStyleValue = 99.0f;
  static constexpr double kDefaultVideoFraction = 0.5;
  // A sound copy of a clip is refused when the clip plays its media more than this much slower.
  static constexpr double kMaxSoundStretch = 50.0;
  // How far PadAudioClip widens a sound copy at each end, seconds.
  static constexpr float kAudioPad = 0.1f;

  // IVXMakeStat kinds.
  static constexpr LONG kStatEffects = 1;
  static constexpr LONG kStatTransitions = 2;

  // ---- IUnknown: both bases reach the one COM object (StyleObject<T>) ----
  // (QueryInterface, AddRef and Release are supplied by StyleObject for both bases.)

  // ---- IVXStyle ----
  // Makes the eight strategy objects afresh, sets the shuffle amount to the style's shuffle field
  // and lets the style class configure them.
  HRESULT Initialize() override;
  HRESULT UpdateStyleData(IVXAppInfo* pAppInfo) override;
  HRESULT ConstructVexal(IVXAppInfo* pAppInfo, IAMTimeline* pTimeline) override;

  // ---- IVXMakeStat ----
  // Kind 1: the number of effects of the last construction, kind 2: its number of transitions.
  HRESULT GetStat(LONG kind, double* pValue, void* pExtra) override;

  float GetStyleValue() const { return styleValue_; }

  // The sound copy of a video clip: its media runs at its own speed over the clip's timeline
  // span (a slowed clip gets the matching rate), widened by PadAudioClip. False (no sound) when
  // the clip is slowed by more than kMaxSoundStretch or its times give no finite ratio.
  static bool FitAudioClip(destl::SrcClip& clip);
  // Moves both starts 0.1 s earlier when both exceed 0.1 s, and both stops 0.1 s later.
  static void PadAudioClip(destl::SrcClip& clip);
  // Keeps a fitted sound copy within its file (media stop at most `mediaLength`; no bound when
  // that is not above 0) and within the movie (stop at most `end`): the stops come back
  // together, so the sound still plays at its own speed. False (no sound) when nothing is left.
  static bool LimitAudioClip(destl::SrcClip& clip, float mediaLength, float end);

  // Passes over the material for music of length `music` and the natural duration: at least 1,
  // one more for each natural duration the music exceeds by more than 2 %; 1 when the natural
  // duration is 0.
  static int PassCount(float music, float naturalDuration);

 protected:
  GenericStyle();
  ~GenericStyle() override;

  HRESULT QueryStyleInterface(REFIID riid, void** ppv) override;

  // ---- Steps, in the order a construction runs them ----
  // Construct makes the work lists of the construction empty and hands them to the steps, which
  // fill them in turn: cuts and media segments, media, transitions, effects; BuildTimeline reads
  // them all.
  void SetShuffleAmount(float amount) override;
  HRESULT ComputeDurations(IVXAppInfo* appInfo, float* minDuration, float* maxDuration,
                           float* defaultDuration) override;
  void Construct(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video, ULONG* preferenceFlags,
                 LONG* makeStatus, destl::TimeLine* timeline) override;
  // Configures the strategy objects made by Initialize.
  virtual void SetupStyle() = 0;
  virtual void Select(constr::MusicData* music, constr::VideoData* video, WorkLists& lists, LONG* makeStatus,
                      ULONG* preferenceFlags, IVXAppInfo* appInfo);
  // Fills the cuts and, one per cut, a media segment with the length of material it consumes.
  virtual void SelectCutPoints(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video,
                               WorkLists& lists);
  virtual void SelectMedia(WorkLists& lists, double videoFraction, ULONG* preferenceFlags);
  virtual void SelectTransitions(constr::MusicData* music, constr::VideoData* video, WorkLists& lists);
  // Appends the placed effects; the generic step leaves the transitions as they are.
  virtual void ComposeEffects(IVXAppInfo* appInfo, WorkLists& lists);
  // Writes the result of the steps into `timeline` and prepares it.
  virtual void BuildTimeline(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video,
                             WorkLists& lists, MusicSections& musicSections, destl::TimeLine* timeline,
                             ULONG* preferenceFlags);

  // The post-make status bits and the effect and transition counts of the construction.
  void ComputeMakeStatus(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video,
                         const WorkLists& lists, LONG* makeStatus);

  bool IsInitialized() const { return initialized_; }

  // ---- State ----
  float styleValue_ = kDefaultStyleValue;  // given to the music analysis without preference bit 0x1
  float musicDuration_ = 0.0f;             // seconds, of the last SelectCutPoints
  float shuffleAmount_ = 0.0f;             // 0..1, the last SetShuffleAmount
  int transitionCount_ = 0;                // entries of the last construction's transition list
  int effectCount_ = 0;                    // entries of the last construction's effect list
  // The strategy objects: none until Initialize; made afresh by each Initialize.
  std::unique_ptr<constr::CutPointSelector> cutPointSelector_;
  std::unique_ptr<constr::MediaSelector> mediaSelector_;
  std::unique_ptr<constr::TransitionSelector> transitionSelector_;
  std::unique_ptr<effects::ImageComp> imageComp_;
  std::unique_ptr<effects::FlatComp> flatComp_;
  std::unique_ptr<effects::DecayComp> decayComp_;
  std::unique_ptr<effects::OneOffComp> oneOffComp_;
  std::unique_ptr<effects::GlobalComp> globalComp_;
  float averageCut_ = 0.0f;                    // seconds, stored by ComputeDurations
  double videoFraction_ = kDefaultVideoFraction;  // share of the reference video the natural duration counts
  float naturalDuration_ = 0.0f;               // seconds, stored by ComputeDurations

 private:
  // Deletes the strategy objects that exist, in the order they are made.
  void DeleteStrategies();
  // Throws std::logic_error before Initialize (a step reached without strategy objects).
  void RequireStrategies() const;

  bool initialized_ = false;
};

}  // namespace style
