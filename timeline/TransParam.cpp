/*
 * Holds the transition-kind table and turns a TransParam's key-framed tracks into the properties
 * of its transform. The constructor looks up its kind in the table to get a name and a class
 * identifier. SetProperties writes the style track of the kinds that have one, then the properties
 * of the kind itself, then the progress track, and commits the builder once at the end. COMPOSITOR
 * geometry goes through SetCompositorProperties, which scales copies of its tracks to the output
 * frame.
 */
#include "timeline/TransParam.h"

#include <cstdint>

#include "timeline/GetOutputFrameSize.h"
#include "timeline/TrackWriters.h"

namespace destl {

namespace {

// Indexed by kind. The identifier texts keep their mixed letter case: they are compared as text.
constexpr TransitionKindInfo kTransitionKindTable[TransitionKinds::kCount] = {
    {"CUT", nullptr},
    {"TRANSITION", nullptr},
    {"BLINDS", L"{00C429C0-0BA9-11d2-A484-00C04F8EFB69}"},
    {"COMPOSITOR", L"{BB44391D-6ABD-422f-9E2E-385C9DFF51FC}"},
    {"FADE", L"{16B280C5-EE70-11D1-9066-00C04FD9189D}"},
    {"IRIS", L"{3F69F351-0379-11D2-A484-00C04F8EFB69}"},
    {"KEY", L"{C5B19592-145E-11D3-9F04-006008039E37}"},
    {"PIXELATE", L"{4CCEA634-FBE0-11d1-906A-00C04FD9189D}"},
    {"RADIAL_WIPE", L"{424B71AF-0695-11D2-A484-00C04F8EFB69}"},
    {"SLIDE", L"{810E402F-056B-11D2-A484-00C04F8EFB69}"},
    {"SPIRAL", L"{ACA97E00-0C7D-11D2-A484-00C04F8EFB69}"},
    {"STRETCH", L"{7658F2A2-0A83-11d2-A484-00C04F8EFB69}"},
    {"WHEEL", L"{5AE1DAE0-1461-11D2-A484-00C04F8EFB69}"},
    {"WIPE", L"{DE75D012-7A65-11D2-8CEA-00A0C9441E20}"},
    {"ZIGZAG", L"{E6E73D20-0C8A-11D2-A484-00C04F8EFB69}"},
    {"BARN", L"{C3BDF740-0B58-11d2-A484-00C04F8EFB69}"},
    {"INSET", L"{93073C40-0BA5-11D2-A484-00C04F8EFB69}"},
};

// The style property of the kinds that have one, with the transform's default.
struct StyleProperty {
  const char* name;
  const wchar_t* defaultValue;
};

// Only IRIS, RADIAL_WIPE, SLIDE and STRETCH have a style. Every other kind gets null and writes no
// style track.
const StyleProperty* StyleOf(TransitionKind kind) {
  static constexpr StyleProperty kIris{"irisStyle", L"PLUS"};
  static constexpr StyleProperty kRadialWipe{"wipeStyle", L"CLOCK"};
  static constexpr StyleProperty kSlide{"slideStyle", L"HIDE"};
  static constexpr StyleProperty kStretch{"stretchStyle", L"SPIN"};
  switch (kind) {
    case TransitionKinds::IRIS:
      return &kIris;
    case TransitionKinds::RADIAL_WIPE:
      return &kRadialWipe;
    case TransitionKinds::SLIDE:
      return &kSlide;
    case TransitionKinds::STRETCH:
      return &kStretch;
    default:
      return nullptr;
  }
}

// value x size / reference in 32-bit integer arithmetic, truncating toward zero.
int ScaleTo(int value, int size, int reference) {
  // The product is formed in unsigned arithmetic, read back as 32-bit signed, then divided. A
  // width of 160 on a 320 frame, scaled to 640, gives 160 x 640 / 320 = 320. An offset of -10
  // comes back as -6400 / 320 = -20.
  const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) * static_cast<std::uint32_t>(size));
  return product / reference;
}

void ScaleTrack(IntTrack& track, int size, int reference) {
  for (auto& key : track) key.value = ScaleTo(key.value, size, reference);
}

}  // namespace

const TransitionKindInfo* FindTransitionKind(TransitionKind kind) {
  if (kind < 0 || kind >= TransitionKinds::kCount) return nullptr;
  return &kTransitionKindTable[kind];
}

TransParam::TransParam(TransitionKind kind) : kind_(kind) {
  transition_ = 1;
  if (const TransitionKindInfo* info = FindTransitionKind(kind)) {
    name_ = info->name;
    // CUT and TRANSITION have no class identifier text, and a kind outside the table has no name
    // either; in these cases the fields keep their defaults.
    if (info->clsidText) clsidText_ = Bstr(info->clsidText);
  }
}

TransParam::~TransParam() = default;

EffectParam* TransParam::Clone() const { return new TransParam(*this); }

HRESULT TransParam::SetProperties(IAMTimeline* timeline, IAMTimelineObj* node, bool /*preview*/) {
  ParamProperties props(node);
  if (const StyleProperty* style = StyleOf(kind_)) WriteStringTrack(&props, style->name, style_, style->defaultValue);

  switch (kind_) {
    case TransitionKinds::BLINDS:
      // Each default is what the transform keeps when the property is not written, and a lone key
      // equal to it writes nothing. BLINDS and SLIDE share the bands track but not its default (10
      // and 1).
      WriteIntTrack(&props, "Bands", bands_, 10);
      break;
    case TransitionKinds::COMPOSITOR:
      SetCompositorProperties(timeline, &props);
      break;
    case TransitionKinds::FADE:
      WriteFloatTrack(&props, "Overlap", overlap_, 1.0f);
      break;
    case TransitionKinds::KEY:
      // KeyType and the fixed Progress of 1 are written as plain values, not tracks. The key
      // colour is written only for key type 0.
      props.BeginInt("KeyType", keyType_);
      if (keyType_ == 0) props.BeginInt("RGB", keyColor_);
      props.BeginFloat("Progress", 1.0f);
      break;
    case TransitionKinds::PIXELATE:
      WriteIntTrack(&props, "MaxSquare", maxSquare_, 50);
      break;
    case TransitionKinds::SLIDE:
      WriteIntTrack(&props, "Bands", bands_, 1);
      break;
    case TransitionKinds::SPIRAL:
    case TransitionKinds::ZIGZAG:
      WriteIntTrack(&props, "GridSizeX", gridSizeX_, 16);
      WriteIntTrack(&props, "GridSizeY", gridSizeY_, 16);
      break;
    case TransitionKinds::WHEEL:
      WriteIntTrack(&props, "Spokes", spokes_, 4);
      break;
    default:
      break;
  }

  WriteFloatTrack(&props, "Progress", progress_, 0.0f);
  props.Commit();
  return S_OK;
}

void TransParam::SetCompositorProperties(IAMTimeline* timeline, ParamProperties* properties) {
  // The stored tracks stay in 320 x 240 pixels. Scaling works on copies, so each render scales
  // from the same values.
  IntTrack height = height_;
  IntTrack width = width_;
  IntTrack offsetX = offsetX_;
  IntTrack offsetY = offsetY_;
  int frameWidth = 0, frameHeight = 0;
  // If the output size cannot be read, the geometry is written unscaled. Widths and X offsets
  // scale against 320, heights and Y offsets against 240.
  if (SUCCEEDED(GetOutputFrameSize(timeline, &frameWidth, &frameHeight))) {
    ScaleTrack(width, frameWidth, 320);
    ScaleTrack(offsetX, frameWidth, 320);
    ScaleTrack(height, frameHeight, 240);
    ScaleTrack(offsetY, frameHeight, 240);
  }
  WriteIntTrack(properties, "Height", height, 0);
  WriteIntTrack(properties, "Width", width, 0);
  WriteIntTrack(properties, "OffsetX", offsetX, 0);
  WriteIntTrack(properties, "OffsetY", offsetY, 0);
}

}  // namespace destl
