#include "effects/MPEffectParam.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "effects/ClsidConstants.h"
#include "platform/win32/CodePage.h"
#include "support/SecondsToRefTime.h"
#include "timeline/GetOutputFrameSize.h"
#include "timeline/ParamProperties.h"
#include "timeline/RenderHelpers.h"

namespace {

constexpr double kUnitsPerSecond = 10000000.0;

// A mapped value sent as a long: truncated toward zero, saturated at the 32-bit range, 0 for a
// value that is not a number (a rule with an empty input range maps to one).
LONG TruncToLong(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<LONG>(v);
}

// A time in 100-ns units, truncated toward zero; false for a time that is not finite or does not
// fit in 64 bits.
bool TruncToRefTime(double v, REFERENCE_TIME* out) {
  if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18) return false;
  *out = static_cast<REFERENCE_TIME>(v);
  return true;
}

Bstr Widen(const std::string& text) {
  auto wide = MultiByteToWide(text, CP_ACP);
  return Bstr(wide ? std::wstring_view(*wide) : std::wstring_view());
}

bool IsPictureEffect(const Bstr& clsidText) {
  static const Bstr picture = Widen(CLSID_PictureEffect_Text);
  return clsidText.View() == picture.View();
}

// The time of every key frame in 100-ns units (the first is 0). False when a time cannot be
// placed: a time that is not finite, or fractions of an effect that has no length.
bool KeyTimes(const KeyframedParams& group, REFERENCE_TIME effectLength, std::vector<REFERENCE_TIME>* times) {
  if (!group.timesInSeconds && effectLength <= 0) return false;
  times->assign(group.keyframes.size(), 0);
  for (std::size_t k = 1; k < group.keyframes.size(); ++k) {
    const float t = group.keyframes[k].time;
    if (!std::isfinite(t)) return false;
    if (group.timesInSeconds) {
      (*times)[k] = SecondsToRefTime(t);
    } else if (!TruncToRefTime(static_cast<double>(t) * static_cast<double>(effectLength), &(*times)[k])) {
      return false;
    }
  }
  return true;
}

// The i-th long column. Each column starts with the first key frame's value; a later key frame
// without a value for the column adds no key.
void WriteLongColumn(destl::ParamProperties& props, const KeyframedParams& group,
                     const std::vector<REFERENCE_TIME>& times, std::size_t i, const char* name) {
  const auto& first = group.keyframes[0].longs;
  if (i >= first.size()) return;
  props.BeginInt(name, first[i]);
  for (std::size_t k = 1; k < group.keyframes.size(); ++k) {
    const ParamKeyframe& kf = group.keyframes[k];
    if (i < kf.longs.size()) props.AddInt(times[k], kf.longs[i], kf.interpolation != 0);
  }
}

// The value of the i-th float (or double) column of a key frame; false when it has none.
bool NumberValue(const ParamKeyframe& kf, bool isFloat, std::size_t i, double* v) {
  const std::size_t count = isFloat ? kf.floats.size() : kf.doubles.size();
  if (i >= count) return false;
  *v = isFloat ? static_cast<double>(kf.floats[i]) : kf.doubles[i];
  return true;
}

// The i-th float or double column, mapped by the column's scaling rule; a rule that maps to
// pixels sends integers.
void WriteNumberColumn(destl::ParamProperties& props, const KeyframedParams& group,
                       const std::vector<REFERENCE_TIME>& times, std::size_t i, bool isFloat,
                       const ParamScaling& rule, const char* name) {
  const bool integral = rule.IsIntegral();
  double v = 0.0;
  if (!NumberValue(group.keyframes[0], isFloat, i, &v)) return;
  const double m0 = rule.Map(v);
  if (integral)
    props.BeginInt(name, TruncToLong(m0));
  else if (isFloat)
    props.BeginFloat(name, static_cast<float>(m0));
  else
    props.BeginDouble(name, m0);
  for (std::size_t k = 1; k < group.keyframes.size(); ++k) {
    const ParamKeyframe& kf = group.keyframes[k];
    if (!NumberValue(kf, isFloat, i, &v)) continue;
    const double m = rule.Map(v);
    const bool interpolate = kf.interpolation != 0;
    if (integral)
      props.AddInt(times[k], TruncToLong(m), interpolate);
    else if (isFloat)
      props.AddFloat(times[k], static_cast<float>(m), interpolate);
    else
      props.AddDouble(times[k], m, interpolate);
  }
}

// The i-th text column ('s' and 'S' share the text values).
void WriteTextColumn(destl::ParamProperties& props, const KeyframedParams& group,
                     const std::vector<REFERENCE_TIME>& times, std::size_t i, const char* name) {
  const auto& first = group.keyframes[0].texts;
  if (i >= first.size()) return;
  props.BeginString(name, first[i].Get());
  // Text cannot be interpolated: every further value is a jump.
  for (std::size_t k = 1; k < group.keyframes.size(); ++k) {
    const ParamKeyframe& kf = group.keyframes[k];
    if (i < kf.texts.size()) props.AddString(times[k], kf.texts[i].Get(), false);
  }
}

// Writes the group's columns, one property per column. Nothing is written when a key time
// cannot be placed (KeyTimes).
void WriteGroup(destl::ParamProperties& props, const KeyframedParams& group, REFERENCE_TIME effectLength,
                const MPEffectParam& effect, int width, int height, double rootArea) {
  // The first key frame gives the starting values; a group without one has nothing to write.
  if (group.keyframes.empty()) return;
  std::vector<REFERENCE_TIME> times;
  if (!KeyTimes(group, effectLength, &times)) return;

  // Each type's values are numbered apart, in column order.
  std::size_t longs = 0, floats = 0, doubles = 0, texts = 0;
  for (std::size_t c = 0; c < group.types.size(); ++c) {
    const char type = group.types[c];
    const char* name = c < group.names.size() ? group.names[c].c_str() : "";
    switch (type) {
      case 'l':
        WriteLongColumn(props, group, times, longs++, name);
        break;
      case 'f':
      case 'd': {
        const bool isFloat = type == 'f';
        ParamScaling rule = effect.GetScaling(name);
        rule.ScaleToFrame(width, height, rootArea);
        WriteNumberColumn(props, group, times, isFloat ? floats++ : doubles++, isFloat, rule, name);
        break;
      }
      case 's':
      case 'S':
        WriteTextColumn(props, group, times, texts++, name);
        break;
      default:
        break;  // a column of another letter writes nothing
    }
  }
}

// The transition flag of a kind.
int TransitionFlag(EffectKind kind) {
  return (kind == EffectKind_Transition || kind == EffectKind_PlainTransition) ? 1 : 0;
}

}  // namespace

MPEffectParam::MPEffectParam(const GUID* clsid, EffectKind kind) {
  const bool automatic = kind == EffectKind_Effect || kind == EffectKind_Transition;
  SetEffect(clsid, TransitionFlag(kind), automatic, false, automatic);
}

MPEffectParam::MPEffectParam(const GUID* clsid) { SetEffect(clsid, 0, false, false, false); }

MPEffectParam::MPEffectParam(const GUID* clsid, EffectKind kind, bool automaticProgress, bool automaticDuration) {
  SetEffect(clsid, TransitionFlag(kind), automaticProgress, false, automaticDuration);
}

MPEffectParam::MPEffectParam(const MPEffectParam& other) = default;
MPEffectParam& MPEffectParam::operator=(const MPEffectParam& other) = default;
MPEffectParam::~MPEffectParam() = default;

MPEffectParam* MPEffectParam::Clone() const { return new MPEffectParam(*this); }

void MPEffectParam::SetEffect(const GUID* clsid, int transitionFlag, bool automaticProgress,
                              bool automaticProgressStep, bool automaticDuration) {
  clsid_ = clsid ? *clsid : GUID_NULL;
  const std::string text = ClsidToString(clsid_);
  clsidText_ = Widen(text);
  name_ = text;
  transition_ = transitionFlag;
  autoProgress_ = automaticProgress;
  autoProgressStep_ = automaticProgressStep;
  autoDuration_ = automaticDuration;
  rangeStart_ = 0.0;
  rangeEnd_ = 1.0;
}

void MPEffectParam::SetLong(const char* name, LONG value) { longs_[name ? name : ""] = value; }
void MPEffectParam::SetFloat(const char* name, float value) { floats_[name ? name : ""] = value; }
void MPEffectParam::SetDouble(const char* name, double value) { doubles_[name ? name : ""] = value; }

void MPEffectParam::SetString(const char* name, const char* value) {
  texts_[name ? name : ""] = Widen(value ? value : "");
}

void MPEffectParam::SetWideString(const char* name, const wchar_t* value) {
  texts_[name ? name : ""] = Bstr(std::wstring_view(value ? value : L""));
}

void MPEffectParam::AddKeyframedParams(const KeyframedParams& group) { groups_.push_back(group); }

void MPEffectParam::AddSubEffect(const MPEffectParam& effect) { subEffects_.push_back(effect); }

void MPEffectParam::SetScalings(const std::map<std::string, ParamScaling>& scalings) {
  for (const auto& [name, rule] : scalings) scalings_.emplace(name, rule);
}

void MPEffectParam::SetSoundFX(std::shared_ptr<SoundFX> sound) { sound_ = std::move(sound); }

void MPEffectParam::SetRange(double start, double end) {
  rangeStart_ = start;
  rangeEnd_ = end;
}

void MPEffectParam::NarrowRange(double start, double end) {
  // Written so that the ends of the span land exactly on the ends of the part.
  auto at = [start, end](double r) { return (1.0 - r) * start + r * end; };
  rangeStart_ = at(rangeStart_);
  rangeEnd_ = at(rangeEnd_);
  for (MPEffectParam& sub : subEffects_) sub.NarrowRange(start, end);
}

ParamScaling MPEffectParam::GetScaling(const std::string& name) const {
  auto it = scalings_.find(name);
  return it == scalings_.end() ? ParamScaling{} : it->second;
}

HRESULT MPEffectParam::ApplyTo(IAMTimeline* timeline, IAMTimelineObj* parent, IAMTimelineObj* node,
                               const destl::RenderParams* params) {
  if (!node) return S_OK;
  double nodeStart = 0.0, nodeStop = 0.0;
  WriteProperties(timeline, node, params, &nodeStart, &nodeStop);
  if (!parent || subEffects_.empty()) return S_OK;
  ApplySubEffects(timeline, parent, nodeStart, nodeStop, params);
  return S_OK;
}

void MPEffectParam::WriteProperties(IAMTimeline* timeline, IAMTimelineObj* node, const destl::RenderParams* params,
                                    double* nodeStart, double* nodeStop) const {
  const bool preview = params ? params->preview : false;
  const int aspect = params ? params->aspect : -1;

  node->SetSubObjectGUIDB(clsidText_.Get());
  destl::ParamProperties props(node);

  if (IsPictureEffect(clsidText_)) {
    if (texts_.find("PictureFile") == texts_.end()) WriteFileProperty("PictureFile", &props);
    props.BeginInt("Quality", preview ? 0 : 1);
    props.BeginFloat("AspectRatio", aspect == 1 ? 16.0f / 9.0f : 4.0f / 3.0f);
  }

  // The effect occupies its range of the node's span.
  node->GetStartStop2(nodeStart, nodeStop);
  const double start = *nodeStart + (*nodeStop - *nodeStart) * rangeStart_;
  const double end = *nodeStart + (*nodeStop - *nodeStart) * rangeEnd_;
  node->SetStartStop2(start, end);
  const double duration = end - start;
  REFERENCE_TIME length = 0;
  if (!TruncToRefTime(duration * kUnitsPerSecond, &length)) length = 0;

  int width = 0, height = 0;
  if (FAILED(destl::GetOutputFrameSize(timeline, &width, &height))) width = height = 0;
  const double rootArea = std::sqrt(static_cast<double>(width) * static_cast<double>(height));

  if (autoDuration_) props.BeginDouble("Duration", duration);
  if (autoProgress_) {
    props.BeginDouble("Progress", 0.0);
    props.AddDouble(length, 1.0, true);
  }
  if (autoProgressStep_) {
    float frame = 0.0f;
    // An effect without length has no finite step.
    if (duration > 0.0 && GetFrameDuration(timeline, &frame))
      props.BeginFloat("ProgressStep", static_cast<float>(frame / duration));
  }

  WriteConstants(props, width, height, rootArea);
  for (const KeyframedParams& group : groups_) WriteGroup(props, group, length, *this, width, height, rootArea);
  props.Commit();
}

void MPEffectParam::WriteConstants(destl::ParamProperties& props, int width, int height, double rootArea) const {
  for (const auto& [name, value] : longs_) props.BeginInt(name.c_str(), value);
  // A scaled value keeps its own precision unless its rule makes it a whole number.
  auto writeScaled = [&](const std::string& name, auto value) {
    ParamScaling rule = GetScaling(name);
    rule.ScaleToFrame(width, height, rootArea);
    const double mapped = rule.Map(value);
    if (rule.IsIntegral())
      props.BeginInt(name.c_str(), TruncToLong(mapped));
    else if constexpr (std::is_same_v<decltype(value), float>)
      props.BeginFloat(name.c_str(), static_cast<float>(mapped));
    else
      props.BeginDouble(name.c_str(), mapped);
  };
  for (const auto& [name, value] : floats_) writeScaled(name, value);
  for (const auto& [name, value] : doubles_) writeScaled(name, value);
  for (const auto& [name, value] : texts_) props.BeginString(name.c_str(), value.Get());
}

void MPEffectParam::ApplySubEffects(IAMTimeline* timeline, IAMTimelineObj* parent, double nodeStart,
                                    double nodeStop, const destl::RenderParams* params) {
  // Sub-effects of a transition go on the composition that holds the transition's track.
  ComPtr<IAMTimelineObj> target(parent);
  if (transition_ != 0 && timeline) {
    ComPtr<IAMTimelineObj> group;
    ComPtr<IAMTimelineComp> groupComp;
    if (SUCCEEDED(timeline->GetGroup(group.ReleaseAndGetAddressOf(), 0)) && group &&
        SUCCEEDED(group->QueryInterface(groupComp.ReleaseAndGetAddressOf())) && groupComp) {
      if (ComPtr<IAMTimelineComp> holder = FindCompositionOf(groupComp.Get(), parent)) {
        ComPtr<IAMTimelineObj> holderObj;
        if (SUCCEEDED(holder->QueryInterface(holderObj.ReleaseAndGetAddressOf())) && holderObj) target = holderObj;
      }
    }
  }
  for (MPEffectParam& sub : subEffects_) {
    GUID clsid = GUID_NULL;
    CLSIDFromString(sub.clsidText_.Get() ? sub.clsidText_.Get() : L"", &clsid);
    ComPtr<IAMTimelineObj> subNode;
    destl::AddEffectNode(timeline, target.Get(), nodeStart, nodeStop, clsid, subNode.ReleaseAndGetAddressOf());
    if (!subNode) continue;  // no node to apply the sub-effect to
    sub.ApplyTo(timeline, target.Get(), subNode.Get(), params);
  }
}

bool MPEffectParam::GetFrameDuration(IAMTimeline* timeline, float* seconds) {
  if (!timeline || !seconds) return false;
  ComPtr<IAMTimelineObj> node;
  if (FAILED(timeline->GetGroup(node.ReleaseAndGetAddressOf(), 0)) || !node) return false;
  ComPtr<IAMTimelineGroup> group;
  if (FAILED(node->QueryInterface(group.ReleaseAndGetAddressOf())) || !group) return false;
  AM_MEDIA_TYPE mt{};
  if (FAILED(group->GetMediaType(&mt))) return false;
  const bool video = mt.formattype == FORMAT_VideoInfo && mt.pbFormat && mt.cbFormat >= sizeof(VIDEOINFOHEADER);
  VIDEOINFOHEADER vih{};
  if (video) std::memcpy(&vih, mt.pbFormat, sizeof vih);
  FreeMediaType(mt);
  if (!video) return false;
  *seconds = static_cast<float>(static_cast<double>(vih.AvgTimePerFrame) / kUnitsPerSecond);
  return true;
}

void MPEffectParam::PlaceSoundFX(std::vector<destl::SrcClip>& clips, float start, float end, float limit) const {
  if (sound_) {
    const double span = static_cast<double>(end) - static_cast<double>(start);
    sound_->AddClips(clips, static_cast<float>(start + span * rangeStart_), static_cast<float>(start + span * rangeEnd_),
                     limit);
  }
  // A sub-effect's range is again a share of the whole span.
  for (const MPEffectParam& sub : subEffects_) sub.PlaceSoundFX(clips, start, end, limit);
}

ComPtr<IAMTimelineComp> FindCompositionOf(IAMTimelineComp* composition, IAMTimelineObj* target) {
  if (!composition || !target) return nullptr;
  ComPtr<IAMTimelineObj> layer;
  while (true) {
    ComPtr<IAMTimelineObj> next;
    if (FAILED(composition->GetNextVTrack(layer.Get(), next.ReleaseAndGetAddressOf())) || !next) break;
    if (next.Get() == target) return ComPtr<IAMTimelineComp>(composition);
    layer = next;
  }
  LONG count = 0, withComps = 0;
  if (FAILED(composition->GetCountOfType(&count, &withComps, TIMELINE_MAJOR_TYPE_COMPOSITE))) return nullptr;
  for (LONG i = 0; i < withComps; ++i) {
    ComPtr<IAMTimelineObj> obj;
    if (FAILED(composition->GetRecursiveLayerOfType(obj.ReleaseAndGetAddressOf(), i, TIMELINE_MAJOR_TYPE_COMPOSITE)) ||
        !obj)
      continue;
    ComPtr<IAMTimelineComp> sub;
    if (FAILED(obj->QueryInterface(sub.ReleaseAndGetAddressOf())) || !sub || sub.Get() == composition) continue;
    if (ComPtr<IAMTimelineComp> hit = FindCompositionOf(sub.Get(), target)) return hit;
  }
  return nullptr;
}
