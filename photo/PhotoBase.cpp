/*
 * Turns the data folder's clip list into clip effects laid over a photo movie's cuts.
 * ComputeDurations and Construct keep the app info and set up the cut-point selector;
 * PrepareCutPointSelector reads the portrait and landscape clip lists, marks each picture as
 * portrait or not, and records any failure or remark for Construct to raise or report.
 * ComposeEffects then composes the pictures, lays clips, and lays the optional global effect, in
 * that order. LayClips gives a picture cut one clip, and a video cut a chain of landscape clips
 * sized to it. photoSelector_ is a plain pointer to the selector owned by cutPointSelector_, so
 * the two are always set together.
 */
#include "photo/PhotoBase.h"

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <utility>

#include "construction/InterfaceFactory.h"
#include "effects/ClipPlayer.h"
#include "effects/ImageComp.h"
#include "effects/ZebReader.h"
#include "framework/DataFileError.h"
#include "framework/ProgressState.h"
#include "platform/win32/CodePage.h"
#include "support/XmlDocument.h"

namespace style {

namespace {

constexpr wchar_t kClipListFile[] = L"photo-anims.xml";

}  // namespace

// The effect catalogue is built once from the data folder and is shared by the clip-list reading
// and the global effect.
PhotoBase::PhotoBase() : effectSpecs_(std::make_shared<XMLEffectSpecs>(GetDataPath(), false)) {}

PhotoBase::~PhotoBase() = default;

HRESULT PhotoBase::Initialize() {
  // The selector about to be deleted must not be taken for the next one.
  photoSelector_ = nullptr;
  return GenericStyle::Initialize();
}

// keptAppInfo_ is what PrepareCutPointSelector reads; until it is set, no selector is built.
void PhotoBase::KeepAppInfo(IVXAppInfo* appInfo) { keptAppInfo_ = appInfo; }

HRESULT PhotoBase::ComputeDurations(IVXAppInfo* appInfo, float* minDuration, float* maxDuration,
                                    float* defaultDuration) {
  // The app info is kept before the selector setup, so that setup can read the pictures when
  // durations are asked for before any construction.
  KeepAppInfo(appInfo);
  SetupCutPointSelector();
  return GenericStyle::ComputeDurations(appInfo, minDuration, maxDuration, defaultDuration);
}

void PhotoBase::Construct(IVXAppInfo* appInfo, constr::MusicData* music, constr::VideoData* video,
                          ULONG* preferenceFlags, LONG* makeStatus, destl::TimeLine* timeline) {
  KeepAppInfo(appInfo);
  // A null argument leaves the copy kept by an earlier call in place.
  if (music != nullptr) keptMusic_ = *music;
  if (video != nullptr) keptVideo_ = *video;
  SetupCutPointSelector();
  // The clip list times the cuts and gives every cut its clip: without the folder or the file the
  // movie would only be a poorer one, so the construction ends there.
  RequireDataFolder();
  // clipListFailure_ is filled by PrepareCutPointSelector; a message there ends the construction
  // before the generic construction starts.
  if (!clipListFailure_.empty()) throw DataFileError(clipListFailure_);
  // Remarks about unusable clip files and the composition note are repeated at every construction,
  // not only when the clip list is read.
  for (const std::string& line : clipFileRemarks_) Remark(line);
  if (!compositionNote_.empty()) Remark(compositionNote_);
  GenericStyle::Construct(appInfo, music, video, preferenceFlags, makeStatus, timeline);
}

std::shared_ptr<MPEffectParam> PhotoBase::ClipEffect(const std::wstring& folder, const std::wstring& file) {
  return std::make_shared<MPEffectParam>(effects::MakeClipPlayer(EffectKind_Effect, folder, file));
}

std::shared_ptr<MPEffectParam> PhotoBase::MakeClipEffect(const std::wstring& file) const {
  return ClipEffect(GetDataPath(), file);
}

// An empty list comes back, never null, when the node is null or a comment; callers test the lists
// with empty().
std::shared_ptr<PhotoZebList> PhotoBase::ReadPhotoZebList(const std::wstring& folder, const XmlNode& list,
                                                          XMLEffectSpecs& catalogue, UnusableClipFiles* unusable) {
  auto clips = std::make_shared<PhotoZebList>();
  if (list.IsNullOrComment()) return clips;
  const int count = list.GetChildCount();
  for (int i = 0; i < count; ++i) {
    const XmlNode entry = list.GetChild(i);
    if (entry.IsNullOrComment() || entry.GetName() == L"#text") continue;
    // A missing @name attribute yields the bare name ".zeb", which then goes through the same
    // length check as any other file.
    const std::wstring file = entry.Select(L"@name").GetText(L"") + L".zeb";
    const ZebLength length = ReadZebLength(folder, file);
    const float duration = length.seconds;
    // A clip without a length would give its cut no length, and the cut-point walk could not
    // move on: such a clip is not offered at all, and the next one of the list takes its turns.
    if (!(duration > 0.0f)) {
      if (unusable != nullptr) unusable->Note(WideToUtf8Lossy(file), length);
      continue;
    }
    // A missing, zero, negative, NaN or infinite speed becomes 1: speed="0" and speed="inf" both
    // give 1.
    float speed = entry.Select(L"@speed").GetFloat(0.0f);
    if (!(speed > 0.0f) || !std::isfinite(speed)) speed = 1.0f;

    std::shared_ptr<MPEffectParam> stack = catalogue.ParseStack(entry.Select(L"underfx"), nullptr);
    auto clip = ClipEffect(folder, file);
    if (catalogue.IsDebugCaptionOn()) catalogue.AddDebugCaption(clip.get(), "ZebFile", entry.Select(L"@name"));
    // With under-effects the clip becomes their sub-effect; without them the clip is the base. The
    // over-effects are then parsed on top of that stack.
    if (stack) {
      stack->AddSubEffect(*clip);
    } else {
      stack = clip;
    }
    stack = catalogue.ParseStack(entry.Select(L"overfx"), stack);
    clips->push_back(PhotoZeb{stack, duration, speed});
  }
  return clips;
}

void PhotoBase::PrepareCutPointSelector() {
  // Without kept app info, nothing is rebuilt and any earlier selector and messages stay as they
  // are.
  if (!keptAppInfo_) return;
  // Tested by type: a new selector could reuse the address of one deleted by Initialize.
  if (auto* current = dynamic_cast<PhotoCutPointSelector*>(cutPointSelector_.get())) {
    photoSelector_ = current;
    return;
  }
  photoSelector_ = nullptr;
  cutPointSelector_.reset();

  const std::wstring folder = GetDataPath();
  // A missing folder is reported first; only when the folder exists is the file checked. An empty
  // message means both were found.
  clipListFailure_ = MissingDataFolder(folder);
  if (clipListFailure_.empty()) clipListFailure_ = UnreadableDataFile(GetDataPath(kClipListFile));
  const std::wstring clipList = GetDataPath(kClipListFile);
  UnusableClipFiles unusable;
  // When the document is invalid, both lists are read from an empty node and come back empty.
  const auto [portrait, landscape] = ReadingDataFile("data file", clipList, [&] {
    XmlDocument doc(clipList, L"/photozebs");
    XmlNode none;
    auto portraitClips =
        ReadPhotoZebList(folder, doc.IsValid() ? doc.Select(L"portrait") : none, *effectSpecs_, &unusable);
    return std::make_pair(portraitClips, ReadPhotoZebList(folder, doc.IsValid() ? doc.Select(L"landscape") : none,
                                                          *effectSpecs_, &unusable));
  });
  clipFileRemarks_ = unusable.Remarks(WideToUtf8Lossy(folder));

  // Fills rotations_, portraitFlags_ and pictureSizes_ for the pictures of the media list.
  effects::ImageComp::AnalyseImages(keptAppInfo_.Get(), rotations_, portraitFlags_, nullptr, nullptr, &pictureSizes_);
  // A portrait picture whose key type is the host's own key frames has its flag cleared, so it
  // gets landscape clips.
  for (std::size_t i = 0; i < portraitFlags_.size(); ++i) {
    if (portraitFlags_[i] != 0 && constr::GetImageKeyType(keptAppInfo_.Get(), static_cast<int>(i)) == VX_KEY_TYPE_HOST)
      portraitFlags_[i] = 0;
  }

  compositionNote_.clear();
  // The note is made only when there are pictures and one list is empty; LayClips then lays no
  // clip at all.
  if (!portraitFlags_.empty() && (portrait->empty() || landscape->empty())) {
    compositionNote_ = "'" + WideToUtf8Lossy(GetDataPath(kClipListFile)) + "' offers no " +
                       (portrait->empty() ? "portrait" : "landscape") +
                       " clip: the cuts follow the beat and no clip is laid";
    if (debugStream != nullptr) std::fprintf(debugStream, "%s\n", compositionNote_.c_str());
  }

  // The selector keeps the address of portraitFlags_, so that member must live at least as long as
  // the selector.
  auto selector = std::make_unique<PhotoCutPointSelector>(portrait, landscape, &portraitFlags_);
  photoSelector_ = selector.get();
  cutPointSelector_ = std::move(selector);
}

// Picks clips in turn from k and keeps adding while the sum of their lengths gets closer to
// cutLength. With w = {2, 3, 4}, k = 4 and cutLength 6: a = 1 and the total is 3; adding 4 gives 7
// (off by 1 rather than 3), but adding 2 would give 9 (off by 3), so the walk stops. The result is
// clip 1 over 0 to 3/7 of the cut and clip 2 over 3/7 to 1.
std::vector<PhotoBase::ChainLink> PhotoBase::PlanChain(const std::vector<float>& w, int k, double cutLength) {
  std::vector<ChainLink> links;
  const int count = static_cast<int>(w.size());
  if (count == 0) return links;
  const int a = k % count;
  double total = w[static_cast<std::size_t>(a)];
  int n = 1;
  for (int j = (a + 1) % count;; j = (j + 1) % count) {
    const double next = w[static_cast<std::size_t>(j)];
    // Only a clip with a length can bring the total closer; this also ends the walk.
    if (!(next > 0.0) || !(std::fabs(total + next - cutLength) < std::fabs(total - cutLength))) break;
    total += next;
    ++n;
  }
  // Each clip's share is its length over the total, so the shares add up to 1; the min keeps float
  // rounding from passing 1.
  double end = w[static_cast<std::size_t>(a)] / total;
  links.push_back(ChainLink{a, 0.0, end});
  for (int i = k + 1; i < k + n; ++i) {
    const int c = i % count;
    const double start = end;
    end = std::min(1.0, start + w[static_cast<std::size_t>(c)] / total);
    links.push_back(ChainLink{c, start, end});
  }
  return links;
}

// Pictures are composed first, then the clips are pushed, then the global effect, which is always
// pushed after them.
void PhotoBase::ComposeEffects(IVXAppInfo* appInfo, WorkLists& lists) {
  effects::ImageComp pictures;
  pictures.SetPictureSizes(&pictureSizes_);
  pictures.simpleZoom = true;
  pictures.fitToTransitions = true;
  pictures.keyFramesAsLandscape = true;
  pictures.Compose(appInfo, lists);
  LayClips(lists);
  LayGlobalEffect(lists);
}

void PhotoBase::LayClips(WorkLists& lists) const {
  if (photoSelector_ == nullptr) return;
  const ClipEffects& portrait = photoSelector_->ChosenPortraitEffects();
  const ClipEffects& landscape = photoSelector_->ChosenLandscapeEffects();
  // Clips are laid only when both lists had clips to choose from.
  if (portrait.empty() || landscape.empty()) return;

  int k = 0;  // clips laid so far: the next one to choose in turn
  for (std::size_t t = 0; t < lists.cuts.size(); ++t) {
    // Checked once per cut, so cancelling stops the laying between two cuts.
    CheckCancel();
    const float s = lists.cuts[t].start;
    const float e = lists.cuts[t].stop;
    // Cuts and media segments are matched by index; a cut with no segment gets a single clip with
    // item -1, which reads as landscape.
    const constr::TimeSegment* m = t < lists.media.size() ? &lists.media[t] : nullptr;
    std::shared_ptr<MPEffectParam> effect;
    if (m == nullptr || m->picture || !chainClips) {
      effect = OneClip(m != nullptr ? m->itemIndex : -1, k, portrait, landscape);
      k += 1;
    } else {
      const auto links = PlanChain(photoSelector_->ChosenLandscapeDurations(), k, std::fabs(e - s));
      effect = ClipChain(links, landscape);
      // k moves on by the number of clips in the chain, so the next cut continues the same
      // rotation.
      k += static_cast<int>(links.size());
    }
    // The cut's index goes with the effect; an effect that is null is not pushed.
    if (effect) lists.effects.push_back({effect, s, e, static_cast<int>(t)});
  }
}

std::shared_ptr<MPEffectParam> PhotoBase::OneClip(int item, int k, const ClipEffects& portrait,
                                                  const ClipEffects& landscape) const {
  // A source beyond the flags (the media list grew since they were read) reads as landscape.
  const bool upright = item >= 0 && static_cast<std::size_t>(item) < portraitFlags_.size() &&
                       portraitFlags_[static_cast<std::size_t>(item)] != 0;
  const ClipEffects& clips = upright ? portrait : landscape;
  // The rotation runs over the chosen list: with 3 landscape clips, k = 4 picks clip 1.
  return clips[static_cast<std::size_t>(k % static_cast<int>(clips.size()))];
}

std::shared_ptr<MPEffectParam> PhotoBase::ClipChain(const std::vector<ChainLink>& links,
                                                    const ClipEffects& landscape) {
  std::shared_ptr<MPEffectParam> chain;
  for (const ChainLink& link : links) {
    // A clone is narrowed, never the list's shared entry, so the same clip can appear at full
    // range on other cuts.
    std::shared_ptr<MPEffectParam> clone(landscape[static_cast<std::size_t>(link.chosen)]->Clone());
    // The whole stack of the clip (under-effects, the clip, over-effects) plays in the clip's own
    // share of the cut, so the chain's clips follow one another.
    clone->NarrowRange(link.start, link.end);
    // The first clip is the base of the chain and the others are its sub-effects; an empty link
    // list returns null, which LayClips skips.
    if (!chain) {
      chain = clone;
    } else {
      chain->AddSubEffect(*clone);
    }
  }
  return chain;
}

void PhotoBase::LayGlobalEffect(WorkLists& lists) const {
  const std::wstring clipList = GetDataPath(kClipListFile);
  XmlDocument doc;
  // The clip list is read again here; an invalid document or no cuts lays nothing.
  ReadingDataFile("data file", clipList, [&] { doc.Load(clipList, L"photozebs"); });
  if (!doc.IsValid() || lists.cuts.empty()) return;
  const XmlNode global = doc.Select(L"globalfx");
  if (global.IsNullOrComment()) return;
  if (auto effect = effectSpecs_->ParseStack(global, nullptr))
    lists.effects.push_back({effect, lists.cuts.front().start, lists.cuts.back().stop, -1});
}

// Numbering starts at 1 and stops at the first file with no positive length, so a gap ends the
// list: P001.zeb and P002.zeb present with P003.zeb missing gives two clips. Both outputs are
// cleared first and stay the same length.
void PhotoBase::LoadNumberedClips(const wchar_t* pattern, Effects& effects, std::vector<float>& durations) {
  effects.clear();
  durations.clear();
  const std::wstring folder = GetDataPath();
  for (int i = 1;; ++i) {
    wchar_t name[32];
    std::swprintf(name, 32, pattern, i);
    const float d = GetZebDuration(folder, name);
    if (!(d > 0.0f)) break;
    durations.push_back(d);
    effects.push_back(MakeClipEffect(name));
  }
}

void PhotoBase::LoadPZebClips(Effects& effects, std::vector<float>& durations) {
  LoadNumberedClips(L"P%03d.zeb", effects, durations);
}

void PhotoBase::LoadZebClips(Effects& effects, std::vector<float>& durations) {
  LoadNumberedClips(L"%03d.zeb", effects, durations);
}

}  // namespace style
