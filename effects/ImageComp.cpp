/*
 * Composes a pan-and-zoom picture effect for each picture cut, or for every cut in picture mode.
 * Compose first analyses every visual source once for rotation, orientation and pixel size,
 * keeping the sizes in widths_ and heights_ for ItemOf. For each cut it then reseeds the C runtime
 * generator and asks MarkedEffect for an effect from the host's key frames or region of interest.
 * When that gives nothing, DefaultEffect clones a prototype and AddZoomCodes adds a random pan and
 * zoom. Both marked paths end in KeyFrameEffect, and the order of rand calls within one cut
 * decides which pair, plan or simple zoom is drawn.
 */
#include "effects/ImageComp.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "construction/InterfaceFactory.h"
#include "construction/PictureReads.h"
#include "effects/ClsidConstants.h"
#include "effects/TransformProperties.h"
#include "framework/ProgressState.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/crt/Crt.h"
#include "platform/imaging/Imaging.h"
#include "platform/win32/CodePage.h"

namespace effects {

namespace {

// Asks the object for interface T; a null object or a failed query gives an empty pointer.
template <class T>
ComPtr<T> Query(IUnknown* object) {
  ComPtr<T> out;
  if (!object || FAILED(object->QueryInterface(out.ReleaseAndGetAddressOf()))) return {};
  return out;
}

// A null list or a failed call gives an empty pointer; otherwise the returned source is wrapped
// with Adopt.
ComPtr<IVXMediaSource> GetVisualSource(IVXSourceList* list, int index) {
  IVXMediaSource* source = nullptr;
  if (!list || FAILED(list->GetSource(VX_SOURCE_TYPE_VISUAL, index, &source))) return {};
  return ComPtr<IVXMediaSource>::Adopt(source);
}

// The picture's file path, empty when the host gives none.
std::wstring SourcePath(IVXMediaSource* source) {
  BSTR name = nullptr;
  // Copied by the string's stored length, then freed here, since the out parameter's string
  // belongs to the caller.
  if (FAILED(source->GetName(&name, nullptr)) || !name) return {};
  std::wstring path(name, SysStringLen(name));
  SysFreeString(name);
  return path;
}

// An odd number of quarter turns: k = trunc((rotation + 45) / 90), negative odd values included,
// so -90 gives k = 0.
bool QuarterTurned(double rotation) {
  // A rotation that is infinite or not a number counts as unturned.
  if (!std::isfinite(rotation)) return false;
  // Examples: 270 gives trunc(315 / 90) = 3, so it is turned; 180 gives 2, so it is not; -135
  // gives trunc(-90 / 90) = -1, and fmod(-1, 2) = -1 is nonzero, so it is turned.
  const double k = std::trunc((rotation + 45.0) / 90.0);
  return std::fmod(k, 2.0) != 0.0;
}

// Key type that asks for nothing: the default effect.
constexpr LONG kKeyTypeNone = 1;

// The key rectangles of one type, in index order. A rectangle the host fails to give is empty
// (degenerate), so it is never shown.
std::vector<KeyRect> ReadKeys(IVXImageKeyFrames* keys, LONG type) {
  LONG count = 0;
  // A failed or negative count reads as no keys, so reserve is never given a negative count cast
  // to a huge size.
  if (FAILED(keys->GetKeyCount(type, &count)) || count < 0) count = 0;
  std::vector<KeyRect> rects;
  rects.reserve(static_cast<std::size_t>(count));
  for (LONG k = 0; k < count; ++k) {
    KeyRect r;
    LONGLONG time = 0;  // not used
    // A failed entry is still pushed, so every rectangle stays at its key index.
    if (FAILED(keys->GetKey(k, &r.left, &r.top, &r.right, &r.bottom, &time, type))) r = KeyRect{};
    rects.push_back(r);
  }
  return rects;
}

// The host's key frames of visual source `index`; null for none, and for index -1.
ComPtr<IVXImageKeyFrames> KeyFramesOf(IVXSourceList* sources, int index) {
  if (index < 0) return {};
  return constr::GetImageKeyFrames(sources, index);
}

std::string ItemName(constr::VideoData& video, int item) {
  // Selecting the item changes the selection of `video`, which later name lookups rely on.
  video.SelectItem(item);
  return video.GetItemName();
}

std::shared_ptr<MPEffectParam> NewPictureEffect() {
  return std::make_shared<MPEffectParam>(&CLSID_PictureEffect, EffectKind_Effect, false, false);
}

}  // namespace

ImageComp::ImageComp() = default;
ImageComp::~ImageComp() = default;

void ImageComp::Compose(IVXAppInfo* appInfo, constr::WorkLists& lists) {
  // Fetched once for all cuts; each name lookup moves its selected item.
  constr::VideoData video = constr::GetVideoData(appInfo);
  std::vector<double> rotations;
  std::vector<char> portrait;
  // Fills the rotation and orientation of every visual source, and the members widths_ and
  // heights_ that ItemOf reads. When knownSizes_ is set, the headers are read through it.
  AnalyseImages(appInfo, rotations, portrait, &widths_, &heights_, knownSizes_, &CheckCancel);
  ComPtr<IVXSourceList> sources = Query<IVXSourceList>(appInfo);
  // Unsigned, so that a large seed plus the index wraps instead of overflowing.
  const unsigned int seed = static_cast<unsigned int>(constr::GetHostSeed(appInfo));

  const std::vector<constr::TimeSegment>& cuts = lists.cuts;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    CheckCancel();
    const float start = cuts[i].start, stop = cuts[i].stop;
    // Reseeding per cut makes each cut's draws independent of earlier cuts. With seed 100, cut 3
    // always starts from srand(103).
    crt::srand(seed + static_cast<unsigned int>(i));
    crt::rand();  // thrown away

    // A cut beyond the media list gets a default-constructed segment instead of reading out of
    // range.
    const constr::TimeSegment segment = i < lists.media.size() ? lists.media[i] : constr::TimeSegment{};
    if (!segment.picture && !pictureMode_) continue;

    // An index of -1, or one beyond the analysed lists, gives an item with no size that counts as
    // landscape.
    const Item item = ItemOf(segment.itemIndex, rotations, portrait);
    ComPtr<IVXImageKeyFrames> keys = KeyFramesOf(sources.Get(), item.index);
    bool codesPortrait = item.portrait;  // the orientation of the default effect's zoom codes
    std::shared_ptr<MPEffectParam> effect;
    if (keys && segment.picture) effect = MarkedEffect(*keys.Get(), cuts, i, item, video, segment, codesPortrait);
    // Without an effect from the host's marks (always so for a segment that is no picture), the
    // default effect with its zoom codes.
    if (!effect) {
      effect = DefaultEffect(codesPortrait, item, video, segment);
      // The cut's length in music time, which the portrait pan uses for its travel bounds.
      AddZoomCodes(*effect, codesPortrait, item, stop - start);
    }
    // Tied to segment i, so the effect is laid on that cut's clip.
    lists.effects.push_back({effect, start, stop, static_cast<int>(i)});
  }
}

// Only the size of `portrait` is checked. The rotations, widths_ and heights_ are read at the same
// index, so all of them must have been sized together by AnalyseImages.
ImageComp::Item ImageComp::ItemOf(int index, const std::vector<double>& rotations,
                                  const std::vector<char>& portrait) const {
  Item item;
  item.index = index;
  if (index < 0 || static_cast<std::size_t>(index) >= portrait.size()) return item;
  const std::size_t k = static_cast<std::size_t>(index);
  item.portrait = portrait[k] != 0;
  item.rotation = rotations[k];
  item.width = widths_[k];
  item.height = heights_[k];
  return item;
}

std::shared_ptr<MPEffectParam> ImageComp::MarkedEffect(IVXImageKeyFrames& keys,
                                                       const std::vector<constr::TimeSegment>& cuts, std::size_t i,
                                                       const Item& item, constr::VideoData& video,
                                                       const constr::TimeSegment& segment,
                                                       bool& codesPortrait) const {
  LONG type = kKeyTypeNone;
  // A failed type query counts as asking for nothing, which leads to a null return below.
  if (FAILED(keys.GetKeyType(&type))) type = kKeyTypeNone;
  // The transition fractions at both ends of cut i, passed to both key-frame paths.
  const auto [a, b] = panzoom::TransitionFractions(cuts, i);
  std::vector<KeyRect> rects = ReadKeys(&keys, type);
  if (type == VX_KEY_TYPE_HOST) {
    // Each rectangle needs a width and a height. Stretching into the transitions needs two to
    // move between; without it a single rectangle is shown as it stands.
    const bool enough = rects.size() >= 2 || (!fitToTransitions && rects.size() == 1);
    if (!enough || std::any_of(rects.begin(), rects.end(), panzoom::IsDegenerate)) return nullptr;
    // keyFramesAsLandscape makes the host's rectangles scale as landscape whatever the picture's
    // orientation.
    return HostKeyFrameEffect(std::move(rects), keyFramesAsLandscape ? false : item.portrait, item, video, segment,
                              a, b);
  }
  if (type != VX_KEY_TYPE_REGION) return nullptr;
  // Only the first region rectangle is used. One covering the whole picture asks for nothing, so
  // the default effect follows.
  if (rects.empty() || panzoom::IsWholePicture(rects[0]) || panzoom::IsDegenerate(rects[0])) return nullptr;
  if (item.width > 0 && item.height > 0)
    return RegionEffect(rects[0], item, video, segment, cuts[i].stop - cuts[i].start, a, b);
  // A picture that could not be measured has no pixel aspect to plan with.
  codesPortrait = false;
  return nullptr;
}

void ImageComp::AddZoomCodes(MPEffectParam& effect, bool portrait, const Item& item, float length) const {
  // An effect of any other class is left without pan and zoom.
  if (effect.GetClsid() != CLSID_PictureEffect) return;
  if (portrait) {
    // One of the two portrait pairs, drawn from the cut's seeded generator.
    const int* pair = kPortraitPairs[crt::rand() % 2];
    // Width over height after any quarter-turn swap; for example, 600 x 800 gives 0.75.
    const float aspect = static_cast<float>(item.width) / static_cast<float>(item.height);
    PortraitPanZoom(effect, pair[0], pair[1], length, aspect);
    return;
  }
  // One of the five landscape pairs, drawn from the cut's seeded generator.
  const int* pair = kLandscapePairs[crt::rand() % 5];
  LandscapePanZoom(effect, pair[0], pair[1]);
}

std::shared_ptr<MPEffectParam> ImageComp::DefaultEffect(bool portrait, const Item& item, constr::VideoData& video,
                                                        const constr::TimeSegment& segment) {
  // One prototype per orientation is created on first use, and every later call clones that same
  // one.
  auto& prototypes = portrait ? portraitPrototypes_ : landscapePrototypes_;
  if (prototypes.empty()) prototypes.push_back(NewPictureEffect());
  // A clone, so the per-cut file name, rotation and pan-zoom never touch the prototype.
  std::shared_ptr<MPEffectParam> effect(prototypes.front()->Clone());
  if (segment.picture) {
    // The narrow item name is widened with the ANSI code page; a failed conversion gives an empty
    // file name.
    const std::optional<std::wstring> name = MultiByteToWide(ItemName(video, item.index), CP_ACP);
    const Bstr file(name ? std::wstring_view(*name) : std::wstring_view());
    effect->SetFileName(file.Get());
  }
  // A zero rotation is left unset here, unlike in KeyFrameEffect.
  if (item.rotation != 0.0) effect->SetDouble(props::RotationDegrees, item.rotation);
  return effect;
}

std::shared_ptr<MPEffectParam> ImageComp::HostKeyFrameEffect(std::vector<KeyRect> rects, bool portrait,
                                                             const Item& item, constr::VideoData& video,
                                                             const constr::TimeSegment& segment, float a,
                                                             float b) const {
  return KeyFrameEffect(std::move(rects), portrait, item, video, segment, a, b);
}

std::shared_ptr<MPEffectParam> ImageComp::RegionEffect(KeyRect region, const Item& item, constr::VideoData& video,
                                                       const constr::TimeSegment& segment, float length, float a,
                                                       float b) const {
  // Room above the region: faces and heads look better with some space over them.
  region.top = static_cast<float>(std::max(0.0, region.top - 0.2 * (static_cast<double>(region.bottom) - region.top)));
  // Refitted to the picture's pixel size before the plan is drawn.
  region = panzoom::FitRegionTo43(region, item.width, item.height);
  // One draw from the cut's seeded generator picks the plan.
  const int draw = crt::rand();
  std::vector<KeyRect> plan =
      panzoom::PlanRegion(region, item.portrait, item.width, item.height, length, draw);
  return KeyFrameEffect(std::move(plan), item.portrait, item, video, segment, a, b);
}

std::shared_ptr<MPEffectParam> ImageComp::KeyFrameEffect(std::vector<KeyRect> rects, bool portrait,
                                                         const Item& item, constr::VideoData& video,
                                                         const constr::TimeSegment& segment, float a,
                                                         float b) const {
  // Fitting runs before the degenerate check, so a rectangle that fitting collapses also rejects
  // the effect.
  if (fitToTransitions) panzoom::FitToTransitions(rects, a, b);
  // A rectangle without width or height would need an infinite scale.
  if (rects.empty() || std::any_of(rects.begin(), rects.end(), panzoom::IsDegenerate)) return nullptr;

  std::shared_ptr<MPEffectParam> effect = NewPictureEffect();
  // The position stays centred; the key frames below move the anchor and scale instead.
  effect->SetString(props::ResizeMode, "stretchfit");
  effect->SetString(props::FlushCoordinates, "none");
  effect->SetFloat(props::PosX, 0.5f);
  effect->SetFloat(props::PosY, 0.5f);

  KeyframedParams group('f', {props::AnchorX, props::AnchorY, props::ScaleX, props::ScaleY});
  // One scale correction, computed over all the rectangles, is applied to every key.
  const float fix = panzoom::ScaleFix(rects, portrait, simpleZoom);
  for (const AnchorScaleKey& k : panzoom::AnchorScaleKeys(rects, fix)) {
    group.AddKeyframe(k.time, k.interpolate ? 1 : 0, {k.anchorX, k.anchorY, k.scaleX, k.scaleY});
  }
  effect->AddKeyframedParams(group);
  // Written even when zero.
  effect->SetDouble(props::RotationDegrees, item.rotation);
  // The file is the item's narrow name as read from `video`.
  if (segment.picture) effect->SetString(props::PictureFile, ItemName(video, item.index).c_str());
  return effect;
}

void ImageComp::PortraitPanZoom(MPEffectParam& effect, int startCode, int endCode, float length,
                                float aspect) const {
  float startScale = panzoom::ZoomScale(startCode), endScale = panzoom::ZoomScale(endCode);
  // Simple zoom replaces the codes' scales with a fixed 1.375 zoom. One more draw from the cut's
  // generator chooses whether it zooms out or in.
  if (simpleZoom) {
    if (crt::rand() % 2 == 1) {
      startScale = 1.375f, endScale = 1.0f;
    } else {
      startScale = 1.0f, endScale = 1.375f;
    }
  }
  KeyframedParams scale('f', {props::ScaleX, props::ScaleY});
  // The scale jumps to the start value at time 0 and is interpolated to the end value at time 1.
  scale.AddJumpKeyframe(0.0f, {startScale, startScale}).AddInterpolatedKeyframe(1.0f, {endScale, endScale});

  KeyframedParams posY('f', {props::PosY});
  if (simpleZoom) {
    // Simple zoom keeps the picture centred vertically.
    posY.AddJumpKeyframe(0.0f, {0.5f});
  } else {
    const panzoom::PortraitTravel travel = panzoom::PortraitBounds(aspect, length);
    // A code may give no vertical position, and its key is then left out. A track left empty is
    // not added at all.
    if (auto y = panzoom::PortraitPosY(startCode, travel)) posY.AddJumpKeyframe(0.0f, {*y});
    if (auto y = panzoom::PortraitPosY(endCode, travel)) posY.AddInterpolatedKeyframe(1.0f, {*y});
  }

  effect.SetLong(props::Quality, 1);
  effect.SetString(props::FlushCoordinates, "none");
  // Code-driven zoom fills the frame; simple zoom uses stretch-fit.
  effect.SetString(props::ResizeMode, simpleZoom ? "stretchfit" : "zoomfill");
  effect.SetFloat(props::AnchorX, 0.5f);
  effect.SetFloat(props::AnchorY, 0.5f);
  if (!posY.keyframes.empty()) effect.AddKeyframedParams(posY);
  effect.AddKeyframedParams(scale);
}

void ImageComp::LandscapePanZoom(MPEffectParam& effect, int startCode, int endCode) const {
  const float startScale = panzoom::ZoomScale(startCode), endScale = panzoom::ZoomScale(endCode);
  KeyframedParams scale('f', {props::ScaleX, props::ScaleY});
  scale.AddJumpKeyframe(0.0f, {startScale, startScale}).AddInterpolatedKeyframe(1.0f, {endScale, endScale});

  KeyframedParams posX('f', {props::PosX});
  // As for the portrait track, a code without a horizontal position adds no key, and an empty
  // track is skipped.
  if (auto x = panzoom::LandscapePosX(startCode, startScale)) posX.AddJumpKeyframe(0.0f, {*x});
  if (auto x = panzoom::LandscapePosX(endCode, endScale)) posX.AddInterpolatedKeyframe(1.0f, {*x});

  effect.SetLong(props::Quality, 1);
  effect.SetString(props::FlushCoordinates, "none");
  effect.SetString(props::ResizeMode, "zoomfill");
  effect.SetFloat(props::AnchorX, 0.5f);
  effect.SetFloat(props::AnchorY, 0.5f);
  if (!posX.keyframes.empty()) effect.AddKeyframedParams(posX);
  effect.AddKeyframedParams(scale);
}

void ImageComp::AnalyseImages(IVXAppInfo* appInfo, std::vector<double>& rotations, std::vector<char>& portrait,
                              std::vector<int>* widths, std::vector<int>* heights, PictureSizes* known,
                              void (*checkCancel)()) {
  ComPtr<IVXSourceList> list = Query<IVXSourceList>(appInfo);
  LONG count = 0;
  // No list, a failed count or a negative count leaves every result vector empty.
  if (!list || FAILED(list->GetCount(VX_SOURCE_TYPE_VISUAL, &count)) || count < 0) count = 0;
  const std::size_t n = static_cast<std::size_t>(count);

  rotations.assign(n, 0.0);
  portrait.assign(n, 0);
  const bool sizes = widths && heights;
  if (sizes) {
    // -1 marks a source that is not a measured picture.
    widths->assign(n, -1);
    heights->assign(n, -1);
  }

  for (std::size_t i = 0; i < n; ++i) {
    // Called before each source, so a cancel can stop a long scan of headers.
    if (checkCancel) checkCancel();
    ComPtr<IVXMediaSource> source = GetVisualSource(list.Get(), static_cast<int>(i));
    if (!source) continue;
    _VX_SOURCE_TYPE type{};
    // Clips and sources whose type cannot be read keep their defaults.
    if (FAILED(source->GetType(&type)) || type != VX_SOURCE_TYPE_IMAGE) continue;

    if (ComPtr<IVXMediaSource2> source2 = Query<IVXMediaSource2>(source.Get())) {
      double degrees = 0.0;
      // A failed rotation query keeps 0.
      if (SUCCEEDED(source2->GetRotation(&degrees))) rotations[i] = degrees;
    }

    // The size from the header; nothing is decoded.
    int w = 0, h = 0;
    const std::wstring path = SourcePath(source.Get());
    // An empty path or any status other than Ok measures 0 x 0.
    if (path.empty() || constr::ReadingPictures([&] {
          return known ? known->Read(path, &w, &h) : imaging::ReadPictureSize(path, &w, &h);
        }) != imaging::ImageStatus::Ok)
      w = h = 0;
    // Square and unmeasured pictures count as landscape; for example, 800 x 800 gives false.
    bool upright = h > w;
    // Only a picture that measured has an orientation to turn; one that cannot be read stays
    // landscape.
    if (w > 0 && h > 0 && QuarterTurned(rotations[i])) {
      upright = !upright;
      std::swap(w, h);
    }
    portrait[i] = upright ? 1 : 0;
    if (sizes) {
      (*widths)[i] = w;
      (*heights)[i] = h;
    }
  }
}

}  // namespace effects
