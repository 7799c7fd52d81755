#include "styles/kovrid/Kovrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "effects/ClsidConstants.h"
#include "effects/KeyframedParams.h"
#include "effects/TransformProperties.h"
#include "framework/DataFileError.h"
#include "framework/ProgressState.h"
#include "platform/crt/Crt.h"
#include "platform/win32/CodePage.h"
#include "style/UnusableClipFiles.h"
#include "styles/kovrid/ClipFit.h"
#include "styles/kovrid/FlashParam.h"
#include "styles/kovrid/KovridTexts.h"
#include "styles/kovrid/ZebSequencer.h"
#include "timeline/TransParam.h"

namespace style {

namespace {

// The sequence: clip name and the stretch factors (span / natural length) each clip allows.
struct SequenceClip {
  const char* name;
  float low;
  float high;
};

constexpr SequenceClip kSequence[Kovrid::kSequenceClips] = {
    {"000", 0.6f, 1.1f},  {"001", 0.8f, 1.1f},  {"002", 0.75f, 1.1f}, {"003", 0.8f, 1.1f}, {"004", 0.8f, 1.1f},
    {"005", 0.5f, 1.1f},  {"006", 0.1f, 10.0f}, {"007", 0.8f, 1.1f},  {"008", 0.7f, 1.1f}, {"009", 0.1f, 10.0f},
    {"010", 0.8f, 1.1f},  {"011", 0.1f, 10.0f}, {"012", 0.1f, 10.0f}, {"013", 0.1f, 10.0f}, {"014", 0.85f, 1.1f},
    {"015", 0.85f, 1.1f}, {"016", 0.1f, 10.0f}};

// The transition clip that leads out of each sequence clip; the last clip uses the one before.
constexpr const char* kTransitionClips[Kovrid::kSequenceClips] = {
    "000t", "001t", "002t", "003t", "004t", "005t", "006t", "007t", "008t",
    "009t", "010t", "011t", "012t", "013t", "014t", "015t", "015t"};

// The last clip of the sequence, which always plays just before the ending clip.
constexpr int kLastSequenceRow = Kovrid::kSequenceClips - 1;

// A number as the data files write one: after blanks and a sign, a digit, or a point and a digit.
bool LooksNumeric(const std::wstring& text) {
  std::size_t i = 0;
  while (i < text.size() && std::iswspace(text[i])) ++i;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) ++i;
  if (i < text.size() && text[i] == L'.') ++i;
  return i < text.size() && text[i] >= L'0' && text[i] <= L'9';
}

// A value that must be a number of at least 0: anything else reads as the default. GetFloat alone
// would give 0 for a text that is no number, so the text is looked at first.
float ReadNonNegative(const XmlNode& parent, const char* name, float defaultValue) {
  const XmlNode node = parent.Select(name);
  if (!node.IsValid()) return defaultValue;
  if (!LooksNumeric(node.GetText())) return defaultValue;
  const float value = node.GetFloat(defaultValue);
  return std::isfinite(value) && value >= 0.0f ? value : defaultValue;
}

// A share (of the ending clip) must lie in [0, 1]; anything else, or a text that is no number,
// reads as the default.
float ReadFraction(const XmlNode& parent, const char* name, float defaultValue) {
  const float value = ReadNonNegative(parent, name, defaultValue);
  return value <= 1.0f ? value : defaultValue;
}

// A number that is no finite float (1e999, say) reads as the default.
float ReadFinite(const XmlNode& parent, const char* name, float defaultValue) {
  const XmlNode node = parent.Select(name);
  if (!node.IsValid() || !LooksNumeric(node.GetText())) return defaultValue;
  const float value = node.GetFloat(defaultValue);
  return std::isfinite(value) ? value : defaultValue;
}

// The style's own effects belong to no single cut: they are laid over the whole composition.
void Append(std::shared_ptr<destl::EffectParam> effect, float start, float end, constr::PlacedEffects& effects) {
  effects.push_back({std::move(effect), start, end, -1});
}

bool HasLength(float duration) { return duration > 0.0f && std::isfinite(duration); }

// The clip files of the sequence as the data folder holds them. Every clip file is read once, the
// transition clips and the ending clip included, before any effect is made.
struct SequenceClips {
  explicit SequenceClips(const std::wstring& folder) : sequencer(folder.c_str()) {
    for (int r = 0; r < Kovrid::kSequenceClips; ++r)
      clips[r] = ClipFit::Make(sequencer.GetClipDuration(kSequence[r].name), kSequence[r].low, kSequence[r].high);
    for (const char* t : kTransitionClips) sequencer.GetClipDuration(t);
    endDuration = sequencer.GetClipDuration(Kovrid::kEndingClip);
  }

  bool IsPresent(const char* clip) { return HasLength(sequencer.GetClipDuration(clip)); }

  // The first clip of the sequence from `row` on (wrapping) whose file is there; -1 for none. A
  // missing clip never fits, so it is passed over.
  int NextPresent(int row) const {
    for (int step = 0; step < Kovrid::kSequenceClips; ++step) {
      const int r = (row + step) % Kovrid::kSequenceClips;
      if (clips[r].IsPresent()) return r;
    }
    return -1;
  }

  // Every clip of the sequence, its transitions and its ending, each once, in that order.
  template <typename Fn>
  static void ForEachClip(Fn&& fn) {
    std::vector<const char*> seen;
    auto once = [&](const char* clip) {
      if (std::none_of(seen.begin(), seen.end(), [clip](const char* s) { return std::strcmp(s, clip) == 0; })) {
        seen.push_back(clip);
        fn(clip);
      }
    };
    for (const SequenceClip& c : kSequence) once(c.name);
    for (const char* t : kTransitionClips) once(t);
    once(Kovrid::kEndingClip);
  }

  // Every clip whose file is missing, or is there and gives no length (with what is wrong with
  // it), in the order of ForEachClip.
  UnusableClipFiles Unusable() {
    UnusableClipFiles files;
    ForEachClip([&](const char* clip) {
      if (IsPresent(clip)) return;
      const ZebClipInfo& info = sequencer.GetClip(clip);
      if (info.missing) {
        files.Missing(std::string(clip) + ".zeb");
      } else {
        files.Unusable(std::string(clip) + ".zeb", info.problem);
      }
    });
    return files;
  }

  ZebSequencer sequencer;
  ClipFit clips[Kovrid::kSequenceClips];
  float endDuration = -1.0f;
};

// Where the ending clip starts, and the last cut the sequence clips cover (-1 for none).
struct EndingPlace {
  float start = 0.0f;
  int lastCovered = -1;
};

// The ending clip covers the last cuts, at least 0.8 of its own length where the cuts allow; it
// is laid when its file is there.
EndingPlace LayEndingClip(const GenericStyle::Segments& cuts, SequenceClips& files, constr::PlacedEffects& effects) {
  EndingPlace place;
  const int n = static_cast<int>(cuts.size());
  if (n == 0) return place;
  const float endStop = cuts[static_cast<std::size_t>(n - 1)].stop;
  if (n == 1) {
    place.start = cuts[0].start;
  } else {
    int last = n - 2;
    place.start = cuts[static_cast<std::size_t>(last)].stop;
    while (last > 0 && endStop - place.start < 0.8f * files.endDuration) {
      --last;
      place.start = cuts[static_cast<std::size_t>(last)].stop;
    }
    place.lastCovered = last;
  }
  if (HasLength(files.endDuration))
    Append(files.sequencer.MakeClipEffect(Kovrid::kEndingClip, ZebSequencer::kUseEffect), place.start, endStop,
           effects);
  return place;
}

// A clip plays on across boundary `at`: the overlap of cut `at` and the next shrinks to a quarter,
// or to a plain cut at the midpoint when that quarter is too short to show (the transition there
// is then dropped). Footage moves with the cuts; a picture shows no source time.
void PlayOnAcross(std::size_t at, GenericStyle::Segments& cuts, GenericStyle::Segments& media,
                  GenericStyle::Effects& transitions) {
  constr::TimeSegment& cut = cuts[at];
  constr::TimeSegment& next = cuts[at + 1];
  const double keep = QuarterOverlap(cut.stop - next.start);
  if (at + 1 < media.size()) {
    constr::TimeSegment& m = media[at];
    constr::TimeSegment& nextM = media[at + 1];
    const double ratio = m.GetLength() / cut.GetLength();
    const double nextRatio = nextM.GetLength() / next.GetLength();
    float mediaStop = m.stop, nextMediaStart = nextM.start;
    TrimSegmentOverlap(&next.start, &cut.stop, &mediaStop, &nextMediaStart, ratio, nextRatio, keep);
    if (!m.picture) m.stop = mediaStop;
    if (!nextM.picture) nextM.start = nextMediaStart;
  } else {
    float mediaStop = 0.0f, nextMediaStart = 0.0f;
    TrimSegmentOverlap(&next.start, &cut.stop, &mediaStop, &nextMediaStart, 0.0, 0.0, keep);
  }
  if (keep < 0.05 && at < transitions.size()) transitions[at] = nullptr;
}

// The sequence clips over cuts 0 to `last`, each over a group of consecutive cuts, taking in the
// next cut as long as that fits the clip at least about as well. A group that ends on an overlap
// gets its clip's transition clip there; the last group always shows the last clip of the
// sequence.
void LaySequenceClips(int last, SequenceClips& files, constr::WorkLists& lists) {
  GenericStyle::Segments& cuts = lists.cuts;
  int row = cuts.size() >= 2 ? files.NextPresent(0) : -1;
  if (row < 0) return;
  float groupStart = cuts[0].start;
  for (int k = 0; k <= last; ++k) {
    CheckCancel();
    const std::size_t at = static_cast<std::size_t>(k);
    if (k < last) {
      const float score1 = StretchFitScore(files.clips[row], cuts[at + 1].start - groupStart);
      const float score2 = StretchFitScore(files.clips[row], cuts[at + 2].start - groupStart);
      if (score2 + 0.01 > score1) {
        PlayOnAcross(at, cuts, lists.media, lists.transitions);
        continue;
      }
    }
    const int shown = k == last ? kLastSequenceRow : row;
    const float groupEnd = cuts[at + 1].start;
    if (cuts[at].stop > groupEnd && at < lists.transitions.size() && files.IsPresent(kTransitionClips[shown]))
      lists.transitions[at] = files.sequencer.MakeClipEffect(kTransitionClips[shown], ZebSequencer::kUseTransition);
    if (files.clips[shown].IsPresent())
      Append(files.sequencer.MakeClipEffect(kSequence[shown].name, ZebSequencer::kUseEffect), groupStart, groupEnd,
             lists.effects);
    row = files.NextPresent((row + 1) % Kovrid::kSequenceClips);
    groupStart = cuts[at].stop;
  }
}

}  // namespace

Kovrid::Kovrid() {
  name_.SetTable(KovridNames);
  description_.SetTable(KovridDescriptions);
}

Kovrid::~Kovrid() = default;

void Kovrid::SetupStyle() {
  parameters_ = XmlNode();
  const std::wstring parameterFile = GetDataPath(kParameterFile);
  const bool loaded = ReadingDataFile("data file", parameterFile, [&] {
    if (!document_.Load(parameterFile, L"style")) return false;
    parameters_ = document_.Select("parameters");
    return true;
  });
  if (!loaded && MissingDataFolder(GetDataPath()).empty()) {
    // The style goes on without it; a missing folder ends the construction instead.
    std::string why = UnreadableDataFile(GetDataPath(kParameterFile));
    if (why.empty()) why = "'" + WideToUtf8Lossy(GetDataPath(kParameterFile)) + "' is no parameter file";
    Remark(why + ": no flashes, and the closing fade with its default values");
  }

  styleValue_ = kStyleValue;
  static const float kPattern[] = {6.0f, 4.0f, 4.0f, 3.5f, 6.5f, 4.0f, 6.0f, 8.0f, 2.5f, 3.5f, 4.0f};
  cutPointSelector_->SetPattern(kPattern, 11);
  static const constr::CutPointSelector::LevelFactor kDuration[] = {
      {0.0f, 2.0f}, {0.2f, 2.0f}, {0.8f, 1.0f}, {1.0f, 1.0f}};
  cutPointSelector_->SetDurationCurve(kDuration, 4);
  static const constr::TransitionSelector::LevelName kNames[] = {{0.0f, "TRANSITION"}, {1.0f, "TRANSITION"}};
  transitionSelector_->SetNameCurve(kNames, 2);
  static const constr::TransitionSelector::LevelBeats kBeats[] = {{0.0f, 3.0f}, {1.0f, 2.0f}};
  transitionSelector_->SetDurationCurve(kBeats, 2);
  // The first component of the media target is drawn in [0.8, 1]; the second stays free.
  static const float kRanges[] = {0.8f, -1.0f, 1.0f, -1.0f};
  mediaSelector_->SetRandomRanges(kRanges, 4);
  static const constr::CutPointSelector::LevelFactor kSpeed[] = {
      {0.0f, 0.5f}, {0.4f, 1.0f}, {0.75f, 1.0f}, {1.0f, 1.0f}};
  cutPointSelector_->SetSpeedCurve(kSpeed, 4);
  transitionSelector_->AddTransition(std::make_shared<destl::TransParam>(destl::TransitionKinds::FADE));
  transitionSelector_->SetDurationScale(1.0f);
  transitionSelector_->SetMinDuration(0.0f);
}

Kovrid::FlashSettings Kovrid::ReadFlashSettings() const {
  FlashSettings s;
  const XmlNode flashes = parameters_.Select("Flashes");
  if (!flashes.IsValid()) return s;
  s.present = true;
  s.rate = ReadNonNegative(flashes, "Rate", s.rate);
  s.numVariants = std::min(flashes.Select("NumVariants").GetLong(s.numVariants), kMaxFlashVariants);
  s.size = ReadNonNegative(flashes, "Size", s.size);
  // A band is read as given, also outside [0, 1]: a band wider than the frame puts the keyed
  // positions outside it, where they are ignored and the flash keeps the position it drew.
  const float clear = ReadFinite(flashes, "ClearRegion", 0.6f);
  s.clearRegionX = ReadFinite(flashes, "ClearRegionX", clear);
  s.clearRegionY = ReadFinite(flashes, "ClearRegionY", clear);
  return s;
}

Kovrid::FadeSettings Kovrid::ReadFadeSettings() const {
  FadeSettings s;
  const XmlNode fade = parameters_.Select("FadeToColorEnding");
  s.mixNonlinearity = ReadFinite(fade, "MixNonlinearity", s.mixNonlinearity);
  s.endPoint = ReadFraction(fade, "EndPoint", s.endPoint);
  s.duration = ReadNonNegative(fade, "Duration", s.duration);
  return s;
}

void Kovrid::AddFlashes() {
  // One construction's variants only: a second construction without Initialize must draw from
  // the same set, not from this one and the last one's together.
  oneOffComp_->ClearEffects();
  const FlashSettings s = ReadFlashSettings();
  if (!s.present) return;
  oneOffComp_->SetEventsPerMinute(static_cast<double>(s.rate));
  for (int v = 0; v < s.numVariants; ++v) {
    CheckCancel();
    auto flash = std::make_shared<destl::FlashParam>();
    flash->SetColorFlag(false);
    flash->SetScale(s.size);
    const float ux = static_cast<float>(crt::rand()) * (1.0f / 32767.0f);
    const float uy = static_cast<float>(crt::rand()) * (1.0f / 32767.0f);
    // The position stays for good; size and colour are drawn again at every render.
    flash->AddXKeyframe(destl::OutsideClearBand(ux, s.clearRegionX), 0.0f, false);
    flash->AddYKeyframe(destl::OutsideClearBand(uy, s.clearRegionY), 0.0f, false);
    oneOffComp_->AddEffect(std::move(flash));
  }
}

std::shared_ptr<MPEffectParam> Kovrid::MakeClosingFade(float a, float b, float s, const FadeSettings& fade) {
  const float u = s + (b - s) * fade.endPoint;
  const float v = std::max(a, u - fade.duration);
  auto effect = std::make_shared<MPEffectParam>(&CLSID_TypedEffect);
  effect->SetInt(effects::props::EffectType, 16);
  effect->SetFloat(effects::props::MixNonlinearity, fade.mixNonlinearity);
  KeyframedParams mix('f', {effects::props::Mix});
  mix.timesInSeconds = true;
  mix.AddJumpKeyframe(a, {1.0f});
  if (a + 0.01f < v) mix.AddJumpKeyframe(v, {1.0f});
  mix.AddInterpolatedKeyframe(u, {0.0f});
  mix.AddInterpolatedKeyframe(b, {0.0f});
  effect->AddKeyframedParams(mix);
  return effect;
}

void Kovrid::ComposeEffects(IVXAppInfo* appInfo, WorkLists& lists) { ComposeClipSequence(appInfo, lists); }

void Kovrid::ComposeClipSequence(IVXAppInfo* appInfo, WorkLists& lists) {
  RequireDataFolder();
  SequenceClips files(GetDataPath());
  const std::string folder = WideToUtf8Lossy(GetDataPath());
  for (const std::string& line : files.Unusable().Remarks(folder)) Remark(line);
  const EndingPlace ending = LayEndingClip(lists.cuts, files, lists.effects);
  LaySequenceClips(ending.lastCovered, files, lists);

  // Flashes on strong music events.
  AddFlashes();
  oneOffComp_->Compose(appInfo, lists);

  // The closing fade, over the whole movie, complete inside the ending clip.
  const std::size_t n = lists.cuts.size();
  if (n > 1) {
    const float a = lists.cuts[0].start;
    const float b = lists.cuts[n - 1].stop;
    Append(MakeClosingFade(a, b, ending.start, ReadFadeSettings()), a, b, lists.effects);
  }

  // The generic compositors (picture pan and zoom, and the flashes a second time) go in front of
  // every effect of the list, which is set aside while they run.
  constr::PlacedEffects own = std::move(lists.effects);
  lists.effects.clear();
  GenericStyle::ComposeEffects(appInfo, lists);
  lists.effects.insert(lists.effects.end(), own.begin(), own.end());
}

}  // namespace style
