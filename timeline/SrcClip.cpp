#include "timeline/SrcClip.h"

#include <cstdint>
#include <string>

#include "interfaces/EffectClassIds.h"
#include "platform/des/MediaType.h"
#include "platform/des/Des.h"
#include "platform/win32/CodePage.h"
#include "support/SecondsToRefTime.h"
#include "timeline/RenderParams.h"

namespace destl {

namespace {

// A narrow media name is in the ANSI code page. A name that is not valid text there is widened
// byte by byte rather than dropped, so the clip keeps a name and is not silently refused.
Bstr WidenName(const char* name) {
  if (!name) return Bstr();
  std::string_view text(name);
  if (auto wide = MultiByteToWide(text, CP_ACP)) return Bstr(std::wstring_view(*wide));
  std::wstring bytes;
  bytes.reserve(text.size());
  for (unsigned char c : text) bytes.push_back(static_cast<wchar_t>(c));
  return Bstr(std::wstring_view(bytes));
}

Bstr CopyName(const OLECHAR* name) { return name ? Bstr(name) : Bstr(); }

constexpr wchar_t kColorName[] = L"Color";
// The solid-colour transform's property setter value.
constexpr LONG kDeinterlaceEffectType = 17;

// One value of a property, in force from the start of the object (a jump at time 0).
void AddJumpProperty(IPropertySetter* setter, const wchar_t* name, const Variant& value) {
  Bstr propertyName(name);
  DEXTER_PARAM param{};
  param.Name = propertyName.Get();
  param.dispID = 0;
  param.nValues = 1;
  DEXTER_VALUE entry{};
  entry.v = value.Get();  // the setter keeps its own copy
  entry.rt = 0;
  entry.dwInterp = DEXTERF_JUMP;
  setter->AddProp(param, &entry);
}

}  // namespace

SrcClip::SrcClip() = default;

SrcClip::SrcClip(const OLECHAR* name) : name_(CopyName(name)) {}

SrcClip::SrcClip(const char* name) : name_(WidenName(name)) {}

SrcClip::SrcClip(const OLECHAR* name, float mediaStart, float mediaStop, float start, float stop)
    : name_(CopyName(name)), mediaStart_(mediaStart), mediaStop_(mediaStop), start_(start), stop_(stop) {}

SrcClip::SrcClip(const char* name, float mediaStart, float mediaStop, float start, float stop)
    : name_(WidenName(name)), mediaStart_(mediaStart), mediaStop_(mediaStop), start_(start), stop_(stop) {}

SrcClip::SrcClip(const SrcClip& other) = default;

SrcClip::SrcClip(SrcClip&& other) noexcept = default;
// Copy first, then move in: a copy that fails leaves this object as it was.
SrcClip& SrcClip::operator=(const SrcClip& other) {
  if (this != &other) *this = SrcClip(other);
  return *this;
}
SrcClip& SrcClip::operator=(SrcClip&& other) noexcept = default;
SrcClip::~SrcClip() = default;

void SrcClip::SetName(std::wstring_view name) { name_ = Bstr(name); }

bool SrcClip::AddEffect(const VideoEffect& effect) {
  effects_.push_back(effect);
  return true;
}

bool SrcClip::GetEffect(VideoEffect& out, unsigned index) const {
  if (index < 1 || index > effects_.size()) return false;
  out = effects_[index - 1];
  return true;
}

// ---- Rendering -----------------------------------------------------------------------------

// What a clip's rendering needs to know of the timeline's first group.
struct SrcClip::FirstGroup {
  bool video = false;                // a video group
  double fps = 0.0;                  // its output frame rate, for a video group
  bool interlacedCandidate = false;  // 576- or 480-line video output
};

HRESULT SrcClip::Render(IAMTimeline* timeline, IAMTimelineTrack* track, const RenderParams* params) {
  if (!timeline || !track) return E_POINTER;

  ComPtr<IAMTimelineObj> node;
  HRESULT hr = timeline->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_SOURCE);
  if (FAILED(hr)) return hr;
  hr = node->SetStartStop(SecondsToRefTime(start_), SecondsToRefTime(stop_));
  if (FAILED(hr)) return hr;
  ComPtr<IAMTimelineSrc> source;
  hr = node->QueryInterface(source.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;

  if (userID_ > 0 && kind_ != ClipKind::Sound) {
    hr = node->SetUserID(userID_);
    if (FAILED(hr)) return hr;
  }

  FirstGroup group;
  float mediaStop = mediaStop_;
  if (name_.View() == kColorName) {
    SetColorSource(node.Get());
  } else {
    hr = SetMediaSource(timeline, source.Get(), group, mediaStop);
    if (FAILED(hr)) return hr;
  }

  hr = track->SrcAdd(node.Get());
  if (group.video && group.interlacedCandidate && !(params && params->preview)) {
    AddDeinterlaceEffect(mediaStart_, mediaStop, start_, stop_, 10000000u, timeline, track);
  }
  return hr;
}

void SrcClip::SetColorSource(IAMTimelineObj* node) const {
  // A solid-colour source: the colour travels as a property, there is no media to name.
  node->SetSubObjectGUID(CLSID_ColorSource);
  ComPtr<IPropertySetter> setter;
  if (SUCCEEDED(CoCreateInstance(CLSID_PropertySetter, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertySetter,
                                 reinterpret_cast<void**>(setter.ReleaseAndGetAddressOf()))) &&
      setter) {
    AddJumpProperty(setter.Get(), L"Color", Variant(LONG(color_)));
    node->SetPropertySetter(setter.Get());
  }
}

HRESULT SrcClip::SetMediaSource(IAMTimeline* timeline, IAMTimelineSrc* source, FirstGroup& group,
                                float& mediaStop) const {
  HRESULT hr = source->SetMediaName(name_.Get());
  if (FAILED(hr)) return hr;
  if (kind_ != ClipKind::Music && kind_ != ClipKind::Sound) {
    // Checked against the first group: a span shorter than one output frame would give the
    // editing services an empty media range, and 576- or 480-line output is interlaced.
    hr = ReadFirstGroup(timeline, group);
    if (FAILED(hr)) return hr;
    if (group.video && mediaStop_ - mediaStart_ < 1.0 / group.fps) mediaStop = mediaStart_ + 0.001f;
  }
  return source->SetMediaTimes(SecondsToRefTime(mediaStart_), SecondsToRefTime(mediaStop));
}

HRESULT SrcClip::ReadFirstGroup(IAMTimeline* timeline, FirstGroup& out) {
  ComPtr<IAMTimelineObj> groupObj;
  HRESULT hr = timeline->GetGroup(groupObj.ReleaseAndGetAddressOf(), 0);
  if (FAILED(hr)) return hr;
  if (!groupObj) return E_POINTER;
  ComPtr<IAMTimelineGroup> group;
  hr = groupObj->QueryInterface(group.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  MediaType owned;
  hr = group->GetMediaType(owned.Out());
  if (FAILED(hr)) return hr;
  const AM_MEDIA_TYPE& type = owned.Get();
  if (type.majortype != MEDIATYPE_Video) return S_OK;
  out.video = true;
  hr = group->GetOutputFPS(&out.fps);
  if (FAILED(hr)) return hr;
  if (type.cbFormat >= sizeof(VIDEOINFOHEADER) && type.pbFormat && type.formattype == FORMAT_VideoInfo) {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    out.interlacedCandidate = info->bmiHeader.biHeight == 576 || info->bmiHeader.biHeight == 480;
  }
  return S_OK;
}

HRESULT SrcClip::RenderEffects(IAMTimeline* timeline, IAMTimelineTrack* track, const RenderParams* params) {
  if (!timeline || !track) return E_POINTER;
  if (kind_ == ClipKind::Music || kind_ == ClipKind::Sound) return S_OK;
  for (VideoEffect& effect : effects_) effect.RenderOnTrack(timeline, track, params);
  return S_OK;
}

HRESULT SrcClip::AddDeinterlaceEffect(double mediaStart, double mediaStop, double start, double stop,
                                      unsigned unitsPerSecond, IAMTimeline* timeline, IAMTimelineTrack* track) {
  const double mediaSpan = mediaStop - mediaStart;
  const double span = stop - start;
  if (mediaSpan >= 0.99999 * span) return S_OK;
  if (!timeline || !track) return E_POINTER;

  ComPtr<IAMTimelineObj> node;
  HRESULT hr = timeline->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_EFFECT);
  if (FAILED(hr)) return hr;
  {
    // The slow-motion effect is the multi-effect transform, named by its text form.
    const std::string_view text(CLSID_TypedEffect_Text);
    Bstr clsid(std::wstring_view(std::wstring(text.begin(), text.end())));
    node->SetSubObjectGUIDB(clsid.Get());
  }
  hr = node->SetStartStop(static_cast<REFERENCE_TIME>(start * unitsPerSecond),
                          static_cast<REFERENCE_TIME>(stop * unitsPerSecond));
  if (FAILED(hr)) return hr;

  ComPtr<IPropertySetter> setter;
  if (SUCCEEDED(CoCreateInstance(CLSID_PropertySetter, nullptr, CLSCTX_INPROC_SERVER, IID_IPropertySetter,
                                 reinterpret_cast<void**>(setter.ReleaseAndGetAddressOf()))) &&
      setter) {
    AddJumpProperty(setter.Get(), L"EffectType", Variant(LONG(kDeinterlaceEffectType)));
    AddJumpProperty(setter.Get(), L"SloMoFactor", Variant(DOUBLE(span / mediaSpan)));

    node->SetPropertySetter(setter.Get());
  }

  ComPtr<IAMTimelineEffectable> effectable;
  hr = track->QueryInterface(effectable.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return hr;
  return effectable->EffectInsBefore(node.Get(), 10000);
}

}  // namespace destl
