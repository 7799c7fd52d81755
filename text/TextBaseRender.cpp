// TextBase: building one card as a timeline model and rendering it for the host.
//
// A card is one video composition with one track carrying, from bottom to top, the background,
// the text effect, an optional foreground clip and the foreground effects; a sound, when there
// is one, lies in an audio composition of its own. Every layer spans 0 to the card's length T.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "effects/ClipPlayer.h"
#include "effects/ClsidConstants.h"
#include "effects/MPEffectParam.h"
#include "effects/TransformProperties.h"
#include "effects/XMLEffectSpecs.h"
#include "framework/ComMethod.h"
#include "framework/EngineFailure.h"
#include "support/DataFiles.h"
#include "support/DataPath.h"
#include "support/LogFontA.h"
#include "support/RegKey.h"
#include "support/StringUtil.h"
#include "text/TextBase.h"
#include "timeline/Composition.h"
#include "timeline/RenderHelpers.h"
#include "timeline/SrcClip.h"
#include "timeline/TimeLine.h"
#include "timeline/Track.h"
#include "timeline/VideoEffect.h"

namespace {

constexpr char kSoundEffectsDisable[] = "SoundEffectsDisable";

// A name the host gave (a picture or video of the user's): an absolute path is taken as it is,
// any other name is looked for in the data folder.
std::wstring HostMediaPath(const std::wstring& folder, const std::wstring& name) {
  if (!name.empty() && name.front() == L'/') return name;
  return folder + name;
}

// A name from a text-style file, resolved inside the data folder; a name that would leave the
// folder is refused.
std::optional<std::wstring> DataFilePath(const std::wstring& folder, const std::wstring& name) {
  std::wstring path;
  if (name.empty() || !ResolveDataPath(folder, name, &path)) return std::nullopt;
  return path;
}

// An effect over the whole card.
destl::VideoEffect CardEffect(float length, const destl::EffectParam& param) {
  destl::VideoEffect effect;
  effect.SetStart(0.0f);
  effect.SetStop(length);
  effect.SetParam(&param);
  return effect;
}

// The escaped form of the first `count` characters of `text`.
Bstr EscapedPrefix(std::wstring_view text, std::size_t count) {
  return EscapeTextString(text.substr(0, count));
}

// "<what> (-2.5 s)": a time of the card for a message.
std::string Seconds(const char* what, float seconds) {
  char text[64];
  std::snprintf(text, sizeof text, " (%g s)", static_cast<double>(seconds));
  return what + std::string(text);
}

int RedOf(ULONG color) { return static_cast<int>((color >> 16) & 0xFF); }
int GreenOf(ULONG color) { return static_cast<int>((color >> 8) & 0xFF); }
int BlueOf(ULONG color) { return static_cast<int>(color & 0xFF); }

}  // namespace

// ---- RenderText --------------------------------------------------------------------------------

HRESULT TextBase::RenderText(IAMTimeline** ppTimeline, LONG bPreview) {
  // What an earlier call left is not this call's.
  SetErrorInfo(0, nullptr);
  remarks_.clear();
  failure_.clear();
  if (ppTimeline) *ppTimeline = nullptr;
  const HRESULT result = RunComMethod(kOutOfMemoryElseUnexpected, [&] {
    try {
      const HRESULT built = BuildCard(ppTimeline, bPreview != 0);
      if (const std::string& key = DataFileKeyProblem(); !key.empty()) Remark(key);
      return built;
    } catch (const OutOfMemoryIn& e) {
      // The step that ran short names itself (a data file it read, say); the card is never made
      // from what was read before, nor said to lack what it could not read.
      failure_ = e.what();
      throw;
    } catch (const std::bad_alloc&) {
      failure_ = std::string("out of memory while the ") + (IsTitle() ? "title" : "credits") + " card was made";
      throw;
    }
  });
  // A timeline, whole or half-made, is not handed over with a failure.
  if (FAILED(result) && ppTimeline && *ppTimeline) {
    (*ppTimeline)->Release();
    *ppTimeline = nullptr;
  }
  LeaveErrorInfo(FAILED(result) ? failure_ : std::string());
  return result;
}

HRESULT TextBase::BuildCard(IAMTimeline** ppTimeline, bool preview) {
  preview_ = preview;
  timeline_.reset();
  timeline_ = std::make_shared<destl::TimeLine>();
  // The host's output format reaches every card: without it a full-quality card has no frame
  // size, and every parameter mapped to the frame would render as 0.
  if (formatKept_) timeline_->SetFormat(videoFormat_, audioFormat_);

  TextParams params;
  if (HRESULT hr = GetEffectiveTextParams(&params); FAILED(hr)) return hr;
  if (params.text.Empty()) return S_FALSE;

  // A card whose video or clip could not be measured has no length to span; one longer than the
  // bound, or a time of the card beyond it or below 0 (a fade that would put its keys after the
  // card's end), would reach the timeline as if it were fine.
  const float length = params.durations.ctIntroDuration;
  if (!(length > 0.0f && length <= kMaxCardSeconds)) {
    failure_ = !lengthProblem_.empty() ? lengthProblem_
                                       : Seconds("the card's length", length) + " is not above 0 s and at most " +
                                             std::to_string(static_cast<int>(kMaxCardSeconds)) + " s";
    return E_FAIL;
  }
  const std::pair<const char*, float> times[] = {
      {"the card's dissolve into the production", params.durations.ctIntroDissolveDuration},
      {"the text's fade-in", params.durations.ctLogoFadeIn},
      {"the text's fade-out", params.durations.ctLogoFadeOut},
      {"the sound's fade-in", params.audioFadeIn},
      {"the sound's fade-out", params.audioFadeOut},
  };
  for (const auto& [what, t] : times) {
    if (!(t >= 0.0f && t <= kMaxCardSeconds)) {
      failure_ =
          Seconds(what, t) + " is not between 0 s and " + std::to_string(static_cast<int>(kMaxCardSeconds)) + " s";
      return E_FAIL;
    }
  }

  destl::Composition composition;
  destl::Track track;
  foregroundEffects_.clear();
  AddBackground(params, track);
  AddTextLayer(params, track);
  if (!params.foregroundZeb.Empty())
    AddZebLayer(length, std::wstring(params.foregroundZeb.View()).c_str(), track);
  AddForegroundEffects(params, track);
  composition.AddTrack(track);
  timeline_->AddVideoComposition(composition);
  AddAudioClip(params);
  timeline_->Prepare();

  if (!ppTimeline) return E_POINTER;
  const HRESULT rendered = timeline_->Render(ppTimeline, preview);
  if (!*ppTimeline) return FAILED(rendered) ? rendered : E_FAIL;
  if (FAILED(rendered)) {
    // A timeline whose group could not be made is not handed over as a card.
    (*ppTimeline)->Release();
    *ppTimeline = nullptr;
    return rendered;
  }
  return S_OK;
}

// ---- Background --------------------------------------------------------------------------------

void TextBase::AddBackground(const TextParams& params, destl::Track& track) {
  const float length = params.durations.ctIntroDuration;
  switch (params.backgroundType) {
    case kTextBackgroundColor:
      AddColorClip(length, params.backgroundColor, track);
      break;
    case kTextBackgroundImage:
      AddImageBackground(length, std::wstring(params.backgroundImage.View()).c_str(), track, params.backgroundColor);
      break;
    case kTextBackgroundVideo:
      AddVideoBackground(length, std::wstring(params.backgroundVideo.View()).c_str(), track);
      break;
    case kTextBackgroundZeb:
      AddZebBackground(length, std::wstring(params.backgroundZeb.View()).c_str(), track, params.backgroundColor);
      break;
    case kTextBackgroundEffects:
      AddEffectBackground(params, track);
      break;
    default:
      break;
  }
}

void TextBase::AddColorClip(float length, ULONG color, destl::Track& track) {
  destl::SrcClip clip(L"Color", 0.0f, length, 0.0f, length);
  clip.SetKind(destl::ClipKind::Color);
  clip.SetColor(static_cast<int>(color));
  track.AddClip(clip);
}

void TextBase::AddImageBackground(float length, const wchar_t* imageName, destl::Track& track, ULONG color) {
  AddColorClip(length, color, track);
  const std::wstring name = imageName ? imageName : L"";
  if (name.empty()) return;
  const bool fromHost = (paramType_ & (kTextHostBackgroundColor | kTextHostBackgroundImage)) == kTextHostBackgroundImage;
  const std::optional<std::wstring> path =
      fromHost ? std::optional<std::wstring>(HostMediaPath(dataFolder_, name)) : DataFilePath(dataFolder_, name);
  if (!path || !FileExists(path->c_str())) return;

  MPEffectParam picture(&CLSID_PictureEffect, EffectKind_Effect, false, false);
  picture.SetWideString(effects::props::PictureFile, path->c_str());
  picture.SetString(effects::props::ResizeMode, "zoomfill");
  track.AddEffect(CardEffect(length, picture));
}

void TextBase::AddVideoBackground(float length, const wchar_t* videoName, destl::Track& track) {
  const std::wstring name = videoName ? videoName : L"";
  const bool fromHost = (paramType_ & (kTextHostBackgroundColor | kTextHostBackgroundImage |
                                       kTextHostBackgroundVideo)) == kTextHostBackgroundVideo;
  std::wstring path;
  if (!name.empty()) {
    if (fromHost) {
      path = HostMediaPath(dataFolder_, name);
    } else if (std::optional<std::wstring> inFolder = DataFilePath(dataFolder_, name)) {
      path = *inFolder;
    }
  }
  // A 25-frame production plays the 25-frame cut of a clip made at 30 frames, when there is one.
  const float rate = videoFormat_.frameRate;
  if (!preview_ && rate >= 24.0f && rate <= 26.0f && !path.empty()) {
    std::wstring candidate = path;
    ReplaceAll(candidate, L"_30", L"_25");
    if (FileExists(candidate.c_str())) path = candidate;
  }
  if (!path.empty() && FileExists(path.c_str())) {
    destl::SrcClip clip(path.c_str(), 0.0f, length, 0.0f, length);
    clip.SetKind(destl::ClipKind::Media);
    track.AddClip(clip);
  } else {
    AddColorClip(length, 0, track);
  }
}

void TextBase::AddZebBackground(float length, const wchar_t* zebName, destl::Track& track, ULONG color) {
  AddColorClip(length, color, track);
  AddZebLayer(length, zebName, track);
}

void TextBase::AddZebLayer(float length, const wchar_t* zebName, destl::Track& track) {
  const MPEffectParam clip = effects::MakeClipPlayer(EffectKind_Effect, dataFolder_, zebName ? zebName : L"",
                                                     effects::ClipTiming::PlayerDefault);
  track.AddEffect(CardEffect(length, clip));
}

void TextBase::AddEffectBackground(const TextParams& params, destl::Track& track) {
  const float length = params.durations.ctIntroDuration;
  AddColorClip(length, params.backgroundColor, track);
  if (!backgroundNode_.IsValid()) return;
  XmlNode element = backgroundNode_;
  backgroundNode_ = XmlNode();
  if (std::shared_ptr<MPEffectParam> effect = effectSpecs_->ParseStack(element, nullptr))
    track.AddEffect(CardEffect(length, *effect));
}

// ---- Text --------------------------------------------------------------------------------------

namespace {

// The text's animation times on a card of `length` seconds: the end of the fade-in A (at most
// 0.4 of the card) and the start of the fade-out B (at least 0.6 of it).
struct TextTimes {
  float length;
  float fadeInEnd;
  float fadeOutStart;
};

// The text and its constant properties: font, colour, layout box, alignment and shadow.
void SetTextProperties(const TextParams& params, MPEffectParam& text) {
  namespace p = effects::props;
  if (destl::ClassHasProperty(CLSID_TextEffect, L"AutoResize")) text.SetLong(p::AutoResize, 0);
  const std::wstring textString(params.text.View());
  text.SetLong(p::Normalised, 1);
  text.SetWideString(p::FontSetting, std::wstring(params.font.View()).c_str());
  text.SetLong(p::TextColor, static_cast<LONG>(params.textColor));
  text.SetWideString(p::TextString, EscapedPrefix(textString, textString.size()).Get());
  text.SetFloat(p::LayoutX0, params.layoutX0);
  text.SetFloat(p::LayoutX1, params.layoutX1);
  text.SetFloat(p::LayoutY0, params.layoutY0);
  text.SetFloat(p::LayoutY1, params.layoutY1);
  text.SetLong(p::HorizAlign, params.horizAlign);
  text.SetLong(p::VertAlign, params.vertAlign);
  text.SetLong(p::ShadowType, params.shadowType);
  text.SetFloat(p::HorizShadow, params.shadowDx);
  text.SetFloat(p::VertShadow, params.shadowDy);
  text.SetFloat(p::ShadowSize, params.shadowSize);
}

// The opacity of the text over the card.
KeyframedParams TextFade(const TextParams& params, TextTimes& times) {
  const int flags = params.animFlags;
  float first = (flags & kTextAnimFadeIn) ? params.fadeInInitial : params.fadeInFinal;
  float last = (flags & kTextAnimFadeOut) ? params.fadeOutFinal : params.fadeOutInitial;
  // A fade-in of less than a millisecond starts at its final opacity, and a fade-out that would
  // start within a millisecond of the end ends at its initial one.
  if (times.fadeInEnd < 0.001f) {
    first = params.fadeInFinal;
    times.fadeInEnd = 0.0f;
  }
  if (times.fadeOutStart + 0.001f > times.length) {
    times.fadeOutStart = times.length;
    last = params.fadeOutInitial;
  }
  KeyframedParams fade({{effects::props::TextFade, 'f'}});
  fade.timesInSeconds = true;
  fade.AddJumpKeyframe(0.0f, {first});
  if (times.fadeInEnd > 0.0f) fade.AddInterpolatedKeyframe(times.fadeInEnd, {params.fadeInFinal});
  if (times.fadeOutStart < times.length) fade.AddInterpolatedKeyframe(times.fadeOutStart, {params.fadeOutInitial});
  fade.AddInterpolatedKeyframe(times.length, {last});
  return fade;
}

// The character height: from nothing to the font's height over the fade-in, back over the fade-out.
KeyframedParams TextZoom(const TextParams& params, const TextTimes& times) {
  LOGFONTA font{};
  ParseFontSetting(font, std::wstring(params.font.View()));
  const float height = static_cast<float>(font.lfHeight);
  const int flags = params.animFlags;
  KeyframedParams zoom({{effects::props::CharHeight, 'f'}});
  zoom.timesInSeconds = true;
  zoom.AddJumpKeyframe(0.0f, {(flags & kTextAnimZoomIn) ? -1.0f : height});
  zoom.AddInterpolatedKeyframe(times.fadeInEnd, {height});
  zoom.AddInterpolatedKeyframe(times.fadeOutStart, {height});
  zoom.AddInterpolatedKeyframe(times.length, {(flags & kTextAnimZoomOut) ? -1.0f : height});
  return zoom;
}

// The text appearing one character at a time, complete at n x W / (n + 1).
KeyframedParams Typewriter(const TextParams& params) {
  const std::wstring textString(params.text.View());
  const std::size_t count = textString.size();
  const float length = params.durations.ctIntroDuration;
  const float span = length - params.durations.ctLogoFadeOut - params.durations.ctIntroDissolveDuration;  // W
  KeyframedParams typewriter({{effects::props::TextString, 'S'}});
  typewriter.timesInSeconds = true;
  typewriter.AddJumpKeyframe(0.0f, {EscapedPrefix(textString, 0).Str()});
  for (std::size_t k = 1; k <= count; ++k) {
    const float at = static_cast<float>(k) * span / static_cast<float>(count + 1);
    typewriter.AddJumpKeyframe(at, {EscapedPrefix(textString, k).Str()});
  }
  return typewriter;
}

// Text and background colours swapping places between the end of the fade-in and the start of the
// fade-out.
void AddColorReverse(const TextParams& params, const TextTimes& times, MPEffectParam& text) {
  namespace p = effects::props;
  if (params.backgroundType == kTextBackgroundColor) text.SetLong(p::BkgndMode, 2);
  const ULONG fore = params.textColor, back = params.backgroundColor;
  KeyframedParams colors({{p::TextColorR, 'l'},
                          {p::TextColorG, 'l'},
                          {p::TextColorB, 'l'},
                          {p::BkgndColorR, 'l'},
                          {p::BkgndColorG, 'l'},
                          {p::BkgndColorB, 'l'}});
  colors.timesInSeconds = true;
  colors.AddJumpKeyframe(0.0f, {RedOf(fore), GreenOf(fore), BlueOf(fore), RedOf(back), GreenOf(back), BlueOf(back)});
  colors.AddInterpolatedKeyframe(
      times.fadeInEnd, {RedOf(fore), GreenOf(fore), BlueOf(fore), RedOf(back), GreenOf(back), BlueOf(back)});
  // No key at the end: the swapped colours hold to the end of the card.
  colors.AddInterpolatedKeyframe(
      times.fadeOutStart, {RedOf(back), GreenOf(back), BlueOf(back), RedOf(fore), GreenOf(fore), BlueOf(fore)});
  text.AddKeyframedParams(colors);
}

}  // namespace

void TextBase::AddTextLayer(const TextParams& params, destl::Track& track) {
  TextTimes times{params.durations.ctIntroDuration,
                  std::min(params.durations.ctLogoFadeIn, 0.4f * params.durations.ctIntroDuration),
                  std::max(params.durations.ctIntroDuration - params.durations.ctLogoFadeOut,
                           0.6f * params.durations.ctIntroDuration)};

  MPEffectParam text(&CLSID_TextEffect, EffectKind_Effect);
  SetTextProperties(params, text);
  const int flags = params.animFlags;
  // The fade comes first: it snaps the times that the zoom and the colours then use.
  if (flags & (kTextAnimFadeIn | kTextAnimFadeOut)) text.AddKeyframedParams(TextFade(params, times));
  if (flags & (kTextAnimZoomIn | kTextAnimZoomOut)) text.AddKeyframedParams(TextZoom(params, times));
  if (flags & kTextAnimTypewriter) text.AddKeyframedParams(Typewriter(params));
  if (flags & kTextAnimColorReverse) AddColorReverse(params, times, text);

  if (textNode_.IsValid()) {
    XmlNode element = textNode_;
    textNode_ = XmlNode();
    effectSpecs_->ReadParams(element, &text);
  }
  track.AddEffect(CardEffect(times.length, text));
}

// ---- Foreground and sound ----------------------------------------------------------------------

void TextBase::AddForegroundEffects(const TextParams& params, destl::Track& track) {
  if (foregroundNode_.IsValid()) {
    XmlNode element = foregroundNode_;
    foregroundNode_ = XmlNode();
    if (std::shared_ptr<MPEffectParam> effect = effectSpecs_->ParseStack(element, nullptr))
      foregroundEffects_.push_back(effect);
  }
  const float length = params.durations.ctIntroDuration;
  for (const std::shared_ptr<destl::EffectParam>& effect : foregroundEffects_)
    if (effect) track.AddEffect(CardEffect(length, *effect));
}

void TextBase::AddAudioClip(const TextParams& params) {
  {
    RegKey settings;
    if (settings.GetFlag(kSoundEffectsDisable)) return;
  }
  if (params.audioFile.empty()) return;
  const std::optional<std::wstring> path = DataFilePath(dataFolder_, params.audioFile);
  if (!path || !FileExists(path->c_str())) return;

  const float length = params.durations.ctIntroDuration;
  destl::SrcClip clip(path->c_str(), 0.0f, length, 0.0f, length);
  clip.SetKind(destl::ClipKind::Sound);
  clip.SetFadeInStart(0.0f);
  clip.SetFadeInEnd(params.audioFadeIn);
  clip.SetFadeOutStart(length - params.audioFadeOut);
  clip.SetFadeOutEnd(length);
  clip.SetGain(params.audioGain);
  destl::Track sound;
  sound.SetKind(destl::TrackKind::Sound);
  sound.AddClip(clip);
  destl::Composition composition;
  composition.AddTrack(sound);
  timeline_->AddAudioComposition(composition);
}
