#include "style/GenericStyle.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "construction/MusicSectionComposer.h"
#include "effects/MPEffectParam.h"
#include "framework/ComMethod.h"
#include "framework/EngineFailure.h"
#include "framework/ProgressState.h"
#include "platform/crt/Crt.h"
#include "support/DataFiles.h"
#include "support/RegKey.h"
#include "support/StageTimer.h"
#include "timeline/Composition.h"
#include "timeline/TimeLine.h"
#include "timeline/Track.h"
#include "timeline/VideoEffect.h"

namespace style {

namespace {

// The IVXUserPrefs flags of the application object; 0 when they cannot be had.
ULONG ReadFlags(IVXAppInfo* appInfo) {
  if (!appInfo) return 0;
  ComPtr<IVXUserPrefs> prefs;
  if (FAILED(appInfo->QueryInterface(prefs.ReleaseAndGetAddressOf())) || !prefs) return 0;
  ULONG flags = 0;
  if (FAILED(prefs->GetFlags(&flags))) return 0;
  return flags;
}

ComPtr<IVXSourceList> SourceListOf(IVXAppInfo* appInfo) {
  ComPtr<IVXSourceList> list;
  if (!appInfo) return list;
  if (FAILED(appInfo->QueryInterface(list.ReleaseAndGetAddressOf()))) list.Reset();
  return list;
}

// Pictures the natural duration counts: every picture source without exclusions. A source that
// cannot be had, or whose exclusions cannot be counted, is not counted: it cannot be placed.
int CountUsablePictures(IVXAppInfo* appInfo) {
  ComPtr<IVXSourceList> list = SourceListOf(appInfo);
  if (!list) return 0;
  LONG count = 0;
  if (FAILED(list->GetCount(VX_SOURCE_TYPE_IMAGE, &count))) return 0;
  int usable = 0;
  for (LONG i = 0; i < count; ++i) {
    ComPtr<IVXMediaSource> source;
    if (FAILED(list->GetSource(VX_SOURCE_TYPE_IMAGE, i, source.ReleaseAndGetAddressOf())) || !source) continue;
    LONG exclusions = 0;
    if (FAILED(source->GetCountExclusions(&exclusions))) continue;
    if (exclusions == 0) ++usable;
  }
  return usable;
}

// Per video item: whether its source carries sync sound, and the length of its file (0 when the
// source does not tell). Pictures and items whose source cannot be had have no sound.
struct ItemSound {
  bool has = false;
  float length = 0.0f;
};

std::vector<ItemSound> ItemsWithSound(IVXAppInfo* appInfo, constr::VideoData& video) {
  const int items = video.GetItemCount();
  std::vector<ItemSound> sound(items > 0 ? static_cast<size_t>(items) : 0u);
  ComPtr<IVXSourceList> list = SourceListOf(appInfo);
  for (int i = 0; i < items; ++i) {
    CheckCancel();
    if (!video.IsVideo(i) || !list) continue;
    ComPtr<IVXMediaSource> source;
    if (FAILED(list->GetSource(VX_SOURCE_TYPE_VISUAL, i, source.ReleaseAndGetAddressOf())) || !source) continue;
    LONG sync = 0;
    if (!SUCCEEDED(source->GetHasSync(&sync)) || sync == 0) continue;
    ItemSound& s = sound[static_cast<size_t>(i)];
    s.has = true;
    float length = 0.0f;
    if (SUCCEEDED(source->GetDuration(&length))) s.length = length;
  }
  return sound;
}

destl::VideoEffect MakeEffect(float start, float stop, const destl::EffectParam* param) {
  destl::VideoEffect effect;
  effect.SetStart(start);
  effect.SetStop(stop);
  effect.SetSwapInputs(false);
  effect.SetParam(param);  // stores a clone
  return effect;
}

// Appends the sounds of an effect placed over [start, stop] when it carries any.
void PlaceSounds(const destl::EffectParam* param, float start, float stop, float limit,
                 std::vector<destl::SrcClip>& sounds) {
  if (const auto* effect = dynamic_cast<const MPEffectParam*>(param)) effect->PlaceSoundFX(sounds, start, stop, limit);
}

// ---- Building the timeline, step by step ----

// Sound effects are on unless the settings say otherwise.
bool SoundEffectsOn() {
  RegKey settings;
  return !settings.GetFlag("SoundEffectsDisable");
}

// The tracks and compositions a construction's timeline is built from.
struct TimelineNodes {
  TimelineNodes() {
    musicTrack.SetKind(destl::TrackKind::Music);
    clipSoundTrack.SetKind(destl::TrackKind::ClipSound);
    clipSoundComp.SetUserID(4);
    musicComp.SetUserID(5);
    soundEffectComp.SetUserID(6);
  }

  destl::Track videoTrack;
  destl::Track musicTrack;
  destl::Track clipSoundTrack;
  destl::Composition videoComp;
  destl::Composition clipSoundComp;
  destl::Composition musicComp;
  destl::Composition soundEffectComp;
};

// Music: each section plays its track from its start point in the file, where its fades are
// measured from and where the analysis the cuts follow begins (a trimmed track's in-point).
void LayMusic(constr::MusicData& music, const std::vector<constr::MusicSection>& sections, TimelineNodes& nodes) {
  for (size_t i = 0; i < sections.size(); ++i) {
    const constr::MusicSection& s = sections[i];
    destl::SrcClip clip(music.GetTrackName(static_cast<int>(i)).c_str(), s.start.first,
                        s.start.first + (s.end.second - s.start.second), s.start.second, s.end.second);
    clip.SetKind(destl::ClipKind::Music);
    clip.SetFadeInStart(s.fadeInStart.first - s.start.first);
    clip.SetFadeInEnd(s.fadeInEnd.first - s.start.first);
    clip.SetFadeOutStart(s.fadeOutStart.first - s.start.first);
    clip.SetFadeOutEnd(s.fadeOutEnd.first - s.start.first);
    clip.SetGain(s.gain);
    clip.SetOrder(s.trackIndex);
    clip.SetUserID(s.trackID);
    nodes.musicTrack.AddClip(clip);
  }
  nodes.musicTrack.SetVolume(1.0);
  nodes.musicComp.AddTrack(nodes.musicTrack);
}

// The segments that become clips (a cut with its media segment), and the end of the movie, past
// which no sound plays.
struct TimelineSpan {
  size_t segments = 0;
  float end = 0.0f;
};

TimelineSpan SpanOf(const constr::WorkLists& lists) {
  TimelineSpan span;
  span.segments = std::min(lists.cuts.size(), lists.media.size());
  if (span.segments > 0) span.end = lists.cuts[span.segments - 1].stop;
  return span;
}

// The clip of segment i: its footage over the cut, or for a picture a black clip on which the
// effects draw the picture itself.
destl::SrcClip SegmentClip(const constr::TimeSegment& c, const constr::TimeSegment& m, constr::VideoData& video) {
  video.SelectItem(m.itemIndex);
  destl::SrcClip clip(video.GetItemName().c_str());
  if (m.picture) {
    clip = destl::SrcClip("Color", 0.0f, c.stop - c.start, c.start, c.stop);
    clip.SetKind(destl::ClipKind::Color);
    clip.SetColor(0);
  } else {
    clip.SetTimes(m.start, m.stop, c.start, c.stop);
    clip.SetKind(destl::ClipKind::Media);
  }
  return clip;
}

// Clips: one per cut, with the effects of its segment and, for footage with sound, a sound copy.
void LayClips(const constr::WorkLists& lists, const TimelineSpan& span, constr::VideoData& video,
              const std::vector<ItemSound>& itemSound, TimelineNodes& nodes) {
  for (size_t i = 0; i < span.segments; ++i) {
    CheckCancel();
    const constr::TimeSegment& m = lists.media[i];
    destl::SrcClip clip = SegmentClip(lists.cuts[i], m, video);
    for (const constr::PlacedEffect& e : lists.effects) {
      if (e.segment != static_cast<int>(i)) continue;
      clip.AddEffect(MakeEffect(e.start, e.end, e.effect.get()));
    }
    clip.SetOrder(static_cast<int>(i));
    clip.SetUserID(m.itemID);
    nodes.videoTrack.AddClip(clip);

    const ItemSound* sound = m.itemIndex >= 0 && static_cast<size_t>(m.itemIndex) < itemSound.size()
                                 ? &itemSound[static_cast<size_t>(m.itemIndex)]
                                 : nullptr;
    if (sound && sound->has && GenericStyle::FitAudioClip(clip) &&
        GenericStyle::LimitAudioClip(clip, sound->length, span.end)) {
      clip.SetKind(destl::ClipKind::Sound);
      nodes.clipSoundTrack.AddClip(clip);
    }
  }
}

// Transitions: one entry per boundary between neighbouring cuts. The first one moves the clips
// into the composition on a track of their own; the transitions follow on the next track.
void LayTransitions(const constr::WorkLists& lists, const TimelineSpan& span, bool soundEffects,
                    TimelineNodes& nodes, std::vector<destl::SrcClip>& sounds) {
  bool clipsMoved = false;
  for (size_t j = 0; j < lists.transitions.size() && j + 1 < span.segments; ++j) {
    CheckCancel();
    const destl::EffectParam* transition = lists.transitions[j].get();
    if (!transition) continue;
    const float start = lists.cuts[j + 1].start;
    const float stop = lists.cuts[j].stop;
    if (!clipsMoved) {
      nodes.videoComp.AddTrack(nodes.videoTrack);
      nodes.videoTrack.Clear();
      clipsMoved = true;
    }
    nodes.videoTrack.AddEffect(MakeEffect(start, stop, transition));
    if (soundEffects) PlaceSounds(transition, start, stop, span.end, sounds);
  }
}

// Effects that belong to no single cut lie over the whole video composition.
void LayWholeProductionEffects(const constr::PlacedEffects& effects, destl::Composition& videoComp) {
  for (const constr::PlacedEffect& e : effects) {
    CheckCancel();
    if (e.segment >= 0) continue;
    videoComp.AddEffect(MakeEffect(e.start, e.end, e.effect.get()));
  }
}

}  // namespace

// ---- Construction, destruction, COM --------------------------------------------------------

GenericStyle::GenericStyle() = default;

GenericStyle::~GenericStyle() { DeleteStrategies(); }

HRESULT GenericStyle::QueryStyleInterface(REFIID riid, void** ppv) {
  if (riid == IID_IVXMakeStat) {
    *ppv = static_cast<IVXMakeStat*>(this);
    return S_OK;
  }
  return StyleBase::QueryStyleInterface(riid, ppv);
}

void GenericStyle::DeleteStrategies() {
  cutPointSelector_.reset();
  mediaSelector_.reset();
  transitionSelector_.reset();
  imageComp_.reset();
  flatComp_.reset();
  decayComp_.reset();
  oneOffComp_.reset();
  globalComp_.reset();
}

void GenericStyle::RequireStrategies() const {
  if (!initialized_) throw std::logic_error("the style is not initialized");
}

HRESULT GenericStyle::Initialize() {
  initialized_ = false;
  ClearSetupRemarks();
  // A key file that was not taken leaves the built-in key: the host hears of it with the remarks.
  if (const std::string& key = DataFileKeyProblem(); !key.empty()) Remark(key);
  videoFraction_ = kDefaultVideoFraction;
  styleValue_ = kDefaultStyleValue;
  musicDuration_ = 0.0f;
  shuffleAmount_ = 0.0f;
  // The media selector's random slots and the duration estimates of UpdateStyleData draw from
  // the process's generator before the host's seed is applied (PrepareMediaData). Starting it
  // again as a newly started process has it (seed 1) makes those draws, and so the movie, the
  // same whatever ran in the process before: an earlier construction, another style object or
  // another host.
  crt::srand(1);
  const HRESULT result = RunComMethod(kOutOfMemoryElseUnexpected, [&] {
    DeleteStrategies();
    cutPointSelector_ = std::make_unique<constr::CutPointSelector>();
    mediaSelector_ = std::make_unique<constr::MediaSelector>();
    transitionSelector_ = std::make_unique<constr::TransitionSelector>();
    imageComp_ = std::make_unique<effects::ImageComp>();
    flatComp_ = std::make_unique<effects::FlatComp>();
    decayComp_ = std::make_unique<effects::DecayComp>();
    oneOffComp_ = std::make_unique<effects::OneOffComp>();
    globalComp_ = std::make_unique<effects::GlobalComp>();
    SetShuffleAmount(static_cast<float>(shuffle_));
    try {
      SetupStyle();
    } catch (const OutOfMemoryIn& e) {
      // Memory ran short in a step that names itself (the reading of a data file): the host
      // hears which, beside E_OUTOFMEMORY.
      LeaveErrorInfo(e.what());
      throw;
    }
  });
  // A style whose set-up failed (a bad data file, say) is not used half-configured.
  if (FAILED(result)) return result;
  initialized_ = true;
  return S_OK;
}

HRESULT GenericStyle::UpdateStyleData(IVXAppInfo* pAppInfo) {
  if (!pAppInfo) return E_POINTER;
  if (!initialized_) return E_UNEXPECTED;
  return StyleBase::UpdateStyleData(pAppInfo);
}

HRESULT GenericStyle::ConstructVexal(IVXAppInfo* pAppInfo, IAMTimeline* pTimeline) {
  if (!pAppInfo) return E_POINTER;
  if (!initialized_) return E_UNEXPECTED;
  return StyleBase::ConstructVexal(pAppInfo, pTimeline);
}

HRESULT GenericStyle::GetStat(LONG kind, double* pValue, void* pExtra) {
  if (!pValue && !pExtra) return E_INVALIDARG;
  if (!initialized_) return E_UNEXPECTED;
  if (kind != kStatEffects && kind != kStatTransitions) return E_INVALIDARG;
  if (!pValue) return E_POINTER;
  *pValue = static_cast<double>(kind == kStatEffects ? effectCount_ : transitionCount_);
  return S_OK;
}

void GenericStyle::SetShuffleAmount(float amount) {
  if (amount < 0.0f) amount = 0.0f;
  if (amount > 1.0f) amount = 1.0f;
  if (mediaSelector_) mediaSelector_->SetRandomness(amount);
  shuffleAmount_ = amount;
}

int GenericStyle::PassCount(float music, float naturalDuration) {
  if (naturalDuration == 0.0f) return 1;
  const double passes = std::ceil(music / naturalDuration - 0.02);
  // Music or a natural duration that is not a number gives no count: one pass.
  if (!(passes >= 1.0)) return 1;
  return passes >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(passes);
}

// ---- Durations ----------------------------------------------------------------------------

HRESULT GenericStyle::ComputeDurations(IVXAppInfo* appInfo, float* minDuration, float* maxDuration,
                                       float* defaultDuration) {
  if (!cutPointSelector_) return E_UNEXPECTED;
  float video = 0.0f, music = 0.0f;
  (void)ReadReferenceDurations(appInfo, &video, &music);
  const ULONG flags = ReadFlags(appInfo);
  const int pictures = CountUsablePictures(appInfo);

  averageCut_ = cutPointSelector_->AverageSegmentDuration();
  naturalDuration_ = static_cast<float>(averageCut_ * static_cast<float>(pictures) + video * videoFraction_);

  float maximum = *maxDuration;
  if (!(flags & kPrefMaxIgnoresNatural) && maximum > naturalDuration_) maximum = naturalDuration_;
  if (music > 0.0f && !(flags & kPrefMusicOption100) && maximum > music) maximum = music;
  if (maximum < *minDuration) maximum = *minDuration;
  *maxDuration = maximum;

  float standard = naturalDuration_;
  if ((flags & (kPrefUseWantedDuration | kPrefMaxIgnoresNatural)) && music > 0.0f) standard = music;
  if (standard < *minDuration) standard = *minDuration;
  if (standard > *maxDuration) standard = *maxDuration;
  *defaultDuration = standard;
  return S_OK;
}

// ---- The construction ---------------------------------------------------------------------

void GenericStyle::Construct(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video,
                             ULONG* preferenceFlags, LONG* makeStatus, destl::TimeLine* timeline) {
  RequireStrategies();
  video->BeginConstruction();
  const ULONG flags = *preferenceFlags;
  if (flags & kPrefComposeMusic) {
    if (flags & kPrefMusicOption100) music->ApplyOption100();
    if (flags & kPrefMusicOption20) music->ApplyOption20();
    if (flags & kPrefMusicOption10) music->ApplyOption10();
  } else {
    music->SetStyleValue(GetStyleValue());
  }

  WorkLists lists;
  Select(music, video, lists, makeStatus, preferenceFlags, appInfo);

  MusicSections sections;
  if (*preferenceFlags & kPrefComposeMusic) {
    utils::StageScope stage("music sections");
    constr::MusicSectionComposer().Compose(sections, *preferenceFlags, *music);
  }

  ReportProgress(75, 100);
  {
    utils::StageScope stage("timeline");
    BuildTimeline(appInfo, music, video, lists, sections, timeline, preferenceFlags);
  }
  ReportProgress(80, 100);
}

void GenericStyle::Select(constr::MusicData* music, constr::VideoData* video, WorkLists& lists, LONG* makeStatus,
                          ULONG* preferenceFlags, IVXAppInfo* appInfo) {
  ReportProgress(5, 100);
  {
    utils::StageScope stage("cut points");
    SelectCutPoints(appInfo, music, video, lists);
  }
  ReportProgress(10, 100);
  SelectMedia(lists, videoFraction_, preferenceFlags);
  ReportProgress(70, 100);
  {
    utils::StageScope stage("transitions");
    SelectTransitions(music, video, lists);
  }
  {
    utils::StageScope stage("composing");
    ComposeEffects(appInfo, lists);
    // A compose step places effects by music time, which runs on past the movie: a flash on the
    // music's event at the movie's last instant would show over nothing.
    constr::KeepEffectsInsideMovie(lists);
  }
  utils::StageScope stage("make status");
  ComputeMakeStatus(appInfo, music, video, lists, makeStatus);
}

void GenericStyle::SelectCutPoints(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video,
                                   WorkLists& lists) {
  RequireStrategies();
  Segments& cuts = lists.cuts;
  Segments& media = lists.media;
  cutPointSelector_->SetAnalysis(*music, *video);
  const float length = music->GetDuration();
  musicDuration_ = length;
  const int passes = PassCount(length, naturalDuration_);
  mediaSelector_->SetSources(appInfo, *music, *video);
  const int slots = mediaSelector_->CountPictureSlots(length, 0.5f, passes, videoFraction_, averageCut_);
  cutPointSelector_->SelectCutPoints(cuts, slots > 0 ? static_cast<unsigned>(slots) : 0u);

  std::vector<float> factors;
  cutPointSelector_->ComputeSpeedFactors(cuts, factors);
  if (factors.size() < cuts.size()) throw std::runtime_error("fewer speed factors than cuts");
  media.reserve(media.size() + cuts.size());
  for (size_t i = 0; i < cuts.size(); ++i) media.emplace_back(0.0f, cuts[i].GetLength() * factors[i], -1);
}

void GenericStyle::SelectMedia(WorkLists& lists, double videoFraction, ULONG* preferenceFlags) {
  RequireStrategies();
  mediaSelector_->SelectMedia(lists.cuts, lists.media, videoFraction, naturalDuration_, averageCut_, *preferenceFlags);
  // A temporary folder that keeps the names of scratch files fills with empty ones, run after run.
  if (const std::string& kept = mediaSelector_->ScratchFolderNotice(); !kept.empty()) Remark(kept);
  // The host's check of a picture reads its header only; the choice decoded it, so the user
  // learns here of a picture whose data is cut short or damaged.
  for (const constr::UndecodedPicture& p : mediaSelector_->UndecodedPictures())
    Remark("the picture '" + p.fileName + "' could not be decoded (" + p.reason +
           "): it was taken for a black picture when the pictures to show were chosen");
}

void GenericStyle::SelectTransitions(constr::MusicData* music, constr::VideoData* video, WorkLists& lists) {
  RequireStrategies();
  transitionSelector_->SetData(*music, *video, 0);
  transitionSelector_->AssignTransitions(lists.cuts, lists.media, lists.transitions);
}

void GenericStyle::ComposeEffects(IVXAppInfo* appInfo, WorkLists& lists) {
  RequireStrategies();
  imageComp_->SetPictureMode(mediaSelector_->GetStillFrameMode());
  effects::Compositor* const compositors[] = {imageComp_.get(), flatComp_.get(), decayComp_.get(), oneOffComp_.get(),
                                              globalComp_.get()};
  for (effects::Compositor* c : compositors) c->Compose(appInfo, lists);
}

void GenericStyle::ComputeMakeStatus(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video,
                                     const WorkLists& lists, LONG* makeStatus) {
  const Segments& media = lists.media;
  LONG status = 0;
  const int items = video->GetItemCount();
  const int pictures = video->GetPictureCount();
  const int passes = PassCount(musicDuration_, naturalDuration_);

  // Every pass runs over the same items, so comparing one pass's sums with one pass's totals
  // answers the same as comparing the sums of all passes.
  long long usedPictures = 0, highlightsInside = 0, highlightsTotal = 0;
  for (int j = 0; j < items; ++j) {
    CheckCancel();
    video->SelectItem(j);
    if (video->IsVideo(j)) {
      // Each highlight counts once, and only a segment of its own clip can hold it.
      for (const auto& [start, end] : video->GetHighlights()) {
        ++highlightsTotal;
        const bool inside = std::any_of(media.begin(), media.end(), [&, s = start, e = end](const auto& m) {
          return !m.picture && m.itemIndex == j && s >= m.start - 0.0001f && e <= m.stop + 0.0001f;
        });
        if (inside) ++highlightsInside;
      }
    } else {
      const bool used = std::any_of(media.begin(), media.end(), [j](const auto& m) { return m.itemIndex == j; });
      if (used) ++usedPictures;
    }
  }
  if (highlightsInside != highlightsTotal) status |= VX_MAKE_NOT_ALL_HL;
  if (usedPictures != pictures) status |= VX_MAKE_NOT_ALL_IMAGES;
  if (passes > 1) status |= VX_MAKE_HAD2REPEAT;

  if (ComPtr<IVXSourceList> list = SourceListOf(appInfo)) {
    LONG musicSources = 0;
    if (SUCCEEDED(list->GetCount(VX_SOURCE_TYPE_MUSIC, &musicSources)) && musicSources != 0 &&
        music->GetTrackCount() > musicSources)
      status |= VX_MAKE_HAD2REPEATMUSIC;
  }

  *makeStatus = status;
  effectCount_ = static_cast<int>(lists.effects.size());
  transitionCount_ = static_cast<int>(lists.transitions.size());
}

// ---- The timeline of a construction ---------------------------------------------------------

void GenericStyle::BuildTimeline(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video,
                                 WorkLists& lists, MusicSections& musicSections, destl::TimeLine* timeline,
                                 ULONG*) {
  const bool soundEffects = SoundEffectsOn();
  const std::vector<ItemSound> itemSound = ItemsWithSound(appInfo, *video);
  TimelineNodes nodes;
  LayMusic(*music, musicSections, nodes);

  const TimelineSpan span = SpanOf(lists);
  LayClips(lists, span, *video, itemSound, nodes);
  std::vector<destl::SrcClip> sounds;
  LayTransitions(lists, span, soundEffects, nodes, sounds);
  LayWholeProductionEffects(lists.effects, nodes.videoComp);
  nodes.videoComp.AddTrack(nodes.videoTrack);
  timeline->AddVideoComposition(nodes.videoComp);

  nodes.clipSoundTrack.SetVolume(1.0);
  nodes.clipSoundComp.AddTrack(nodes.clipSoundTrack);
  nodes.clipSoundComp.RemoveEmptyTracks();
  if (soundEffects) {
    for (const constr::PlacedEffect& e : lists.effects) {
      CheckCancel();
      PlaceSounds(e.effect.get(), e.start, e.end, span.end, sounds);
    }
  }

  timeline->AddAudioComposition(nodes.clipSoundComp);
  timeline->AddAudioComposition(nodes.musicComp);
  if (soundEffects) {
    std::stable_sort(sounds.begin(), sounds.end());
    nodes.soundEffectComp.PlaceClips(sounds, destl::TrackKind::Sound);
    timeline->AddAudioComposition(nodes.soundEffectComp);
  }

  timeline->Prepare();
}

// ---- Sound of a video clip --------------------------------------------------------------------

bool GenericStyle::FitAudioClip(destl::SrcClip& clip) {
  float mediaStart = 0.0f, mediaStop = 0.0f, start = 0.0f, stop = 0.0f;
  clip.GetMediaStart(&mediaStart);
  clip.GetMediaStop(&mediaStop);
  clip.GetStart(&start);
  clip.GetStop(&stop);
  const float t = stop - start;
  const float m = mediaStop - mediaStart;
  if (std::fabs(static_cast<double>(t) - static_cast<double>(m)) < 0.001) {
    PadAudioClip(clip);
    return true;
  }
  // Times that give no finite ratio (no media, or not numbers) have no sound to fit.
  const double ratio = static_cast<double>(t) / static_cast<double>(m);
  if (!std::isfinite(ratio)) return false;

  clip.SetMediaStop(mediaStart + t);
  PadAudioClip(clip);
  if (t > m) {
    // A ratio that is not a positive speed comes from a clip whose media runs backwards.
    if (!(ratio > 0.0) || ratio > kMaxSoundStretch) return false;
    clip.SetRate(static_cast<float>(ratio));
  }
  return true;
}

void GenericStyle::PadAudioClip(destl::SrcClip& clip) {
  float mediaStart = 0.0f, mediaStop = 0.0f, start = 0.0f, stop = 0.0f;
  clip.GetMediaStart(&mediaStart);
  clip.GetMediaStop(&mediaStop);
  clip.GetStart(&start);
  clip.GetStop(&stop);
  if (mediaStart > kAudioPad && start > kAudioPad) {
    clip.SetMediaStart(mediaStart - kAudioPad);
    clip.SetStart(start - kAudioPad);
  }
  clip.SetMediaStop(mediaStop + kAudioPad);
  clip.SetStop(stop + kAudioPad);
}

bool GenericStyle::LimitAudioClip(destl::SrcClip& clip, float mediaLength, float end) {
  float mediaStart = 0.0f, mediaStop = 0.0f, start = 0.0f, stop = 0.0f;
  clip.GetMediaStart(&mediaStart);
  clip.GetMediaStop(&mediaStop);
  clip.GetStart(&start);
  clip.GetStop(&stop);
  // A slowed clip's sound asks for as much media as the clip lasts on the timeline, and the
  // widening adds 0.1 s to both stops: either can reach past the file or past the movie.
  float excess = 0.0f;
  const bool mediaBound = mediaLength > 0.0f;
  if (mediaBound && mediaStop > mediaLength) excess = mediaStop - mediaLength;
  if (stop > end) excess = std::max(excess, stop - end);
  if (excess > 0.0f) {
    mediaStop -= excess;
    stop -= excess;
    // The bound that decided is met exactly, whatever the rounding of the subtraction.
    if (mediaBound) mediaStop = std::min(mediaStop, mediaLength);
    stop = std::min(stop, end);
    clip.SetMediaStop(mediaStop);
    clip.SetStop(stop);
  }
  return stop > start && mediaStop > mediaStart;
}

}  // namespace style
