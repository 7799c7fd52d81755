// TextBase: reading a text-style file onto a preset.
//
//   <textstyle>
//     <durations total="4.5" dissolve="1"/>
//     <audioclip value="chime.wav" gaindb="-3" fadein="0.5" fadeout="1"/>
//     <background type="color|image|video|zeb|fx" value="..." color="#336699" red=".." .../>
//     <foreground type="zeb|fx" value="..."/>
//     <text>
//       <color red="255" green="200" blue="0"/> <font value="-29,...,Arial"/>
//       <layout x0="0.1" y0="0.1" x1="0.9" y1="0.9"/> <anim type="fadein" duration="1"/>
//       <effect type="softshadow" dx="2" dy="2" size="1"/> <alignment horizontal="left"/>
//       <param name="..." value="..."/>
//     </text>
//   </textstyle>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "effects/SoundFX.h"
#include "effects/ZebReader.h"
#include "framework/DataFileError.h"
#include "platform/des/Des.h"
#include "support/DataFiles.h"
#include "support/DataPath.h"
#include "support/XmlDocument.h"
#include "text/TextBase.h"

namespace {

constexpr float kDefaultFade = 1.5f;
constexpr float kDefaultDissolve = 1.0f;
constexpr float kTitleLength = 4.5f;
constexpr float kCreditsLength = 7.0f;

// A number of the file that is no finite float (1e999, say) reads as the default, so no NaN or
// infinity reaches a property of the card. Times are not read here: a card refuses those.
float FiniteFloat(const XmlNode& node, float defaultValue) {
  const float value = node.GetFloat(defaultValue);
  return std::isfinite(value) ? value : defaultValue;
}

// A share (of the frame for the layout box, of full opacity for a fade) must lie in [0, 1]: one
// outside it, or no number, reads as the default.
float Fraction(const XmlNode& node, float defaultValue) {
  const float value = node.GetFloat(defaultValue);
  return value >= 0.0f && value <= 1.0f ? value : defaultValue;
}

// Shadow offsets and sizes are written in pixels of a 320 x 240 frame.
constexpr double kPerPixelX = 0.003125;
constexpr double kPerPixelY = 0.004166667;

// One colour component: default 255, limited to 0..255.
ULONG Component(const XmlNode& element, const char* attribute) {
  return static_cast<ULONG>(std::clamp(element.Select(attribute).GetLong(255), 0, 255));
}

// The text of the "value" attribute as a BSTR (empty when absent).
Bstr ValueText(const XmlNode& element) {
  Bstr text(element.Select("@value").GetText(L""));
  if (text.Get() == nullptr) throw std::bad_alloc();
  return text;
}

// A code of the media detector as text.
std::string DetectorCode(HRESULT hr) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
  return text;
}

// What the media detector's failure says of the file.
std::string DetectorProblem(HRESULT hr) {
  if (hr == HResultFromWin32(2u)) return "it is missing";
  if (hr == HResultFromWin32(5u)) return "it may not be read (access denied)";
  if (hr == HResultFromWin32(4u)) return "too many open files";
  if (hr == HResultFromWin32(30u)) return "a read of it failed";
  if (hr == E_OUTOFMEMORY) return "out of memory while it was read";
  if (hr == VFW_E_INVALID_FILE_FORMAT) return "it is damaged or not a media file";
  return "the media detector answers " + DetectorCode(hr);
}

}  // namespace

ULONG ReadRGB(const XmlNode& element) {
  return Component(element, "@red") * 65536u + Component(element, "@green") * 256u + Component(element, "@blue");
}

bool TextBase::LoadTextStyle(const wchar_t* fileName, TextParams& preset) {
  // Elements left by an earlier load (of the other card's file, say) never reach this card.
  textNode_ = XmlNode();
  backgroundNode_ = XmlNode();
  foregroundNode_ = XmlNode();

  lengthProblem_.clear();

  const std::wstring path = GetDataPath(fileName);
  const std::string card = IsTitle() ? "the title card" : "the credits card";
  const std::string look = ": " + card + " is rendered in a plain default look, not in the style's own text style";
  if (!FileExists(path.c_str())) {
    // Without its data folder every file of it is missing: the host says so of the folder, as it
    // finds the folder from the module's path before it makes the card.
    if (FileExists(dataFolder_.c_str()))
      Remark("the text-style file '" + NarrowPath(path.c_str()) + "' is missing" + look);
    return false;
  }

  // A file that does not parse leaves an empty root: the readers below then reset the durations
  // and the animations and leave everything else as it was. Memory running out while the file is
  // read is no fault of the file: it ends the card, naming the file, and takes no fallback.
  // The file is read onto a copy, so a preset is never left half-read.
  ReadingDataFile("text-style file", path, [&] {
    TextParams read = CopiedParams(preset);
    XmlDocument document(path, L"textstyle");
    if (!document.IsValid())
      Remark("the text-style file '" + NarrowPath(path.c_str()) + "' is damaged (" + document.Problem() + ")" + look);
    ReadDurations(document.Select("durations"), read);
    ReadAudioClip(document.Select("audioclip"), read);
    ReadBackground(document.Select("background"), read);
    ReadForeground(document.Select("foreground"), read);
    XmlNode text = document.Select("text");
    ReadTextElement(text, read);

    // The card walks exactly the text element's "param" children.
    text.SelectNodes(L"param");
    textNode_ = text;
    preset = std::move(read);
  });
  return true;
}

void TextBase::ReadDurations(const XmlNode& element, TextParams& preset) const {
  _VX_TEXT_DURATION& d = preset.durations;
  d.ctIntroStart = 0.0f;
  d.ctLogoFadeIn = kDefaultFade;
  d.ctLogoFadeOut = kDefaultFade;
  d.ctIntroDissolveDuration = element.Select("@dissolve").GetFloat(kDefaultDissolve);
  d.ctIntroDuration = element.Select("@total").GetFloat(IsTitle() ? kTitleLength : kCreditsLength);
}

void TextBase::ReadAudioClip(const XmlNode& element, TextParams& preset) const {
  if (!element.IsValid()) return;
  preset.audioFile = element.Select("@value").GetText(L"");
  // A level beyond what a float holds (over about 385 dB) is no gain: the default, 0 dB.
  const float gain = DecibelsToGain(element.Select("@gaindb").GetFloat(0.0f));
  preset.audioGain = std::isfinite(gain) ? gain : DecibelsToGain(0.0f);
  preset.audioFadeIn = element.Select("@fadein").GetFloat(0.0f);
  preset.audioFadeOut = element.Select("@fadeout").GetFloat(0.0f);
}

void TextBase::ReadBackground(const XmlNode& element, TextParams& preset) {
  if (!element.IsValid()) return;
  if (XmlNode color = element.Select("@color"); color.IsValid())
    preset.backgroundColor = static_cast<ULONG>(color.GetLong(0)) | 0xFF000000u;

  const std::wstring type = element.Select("@type").GetText(L"");
  if (type == L"color") {
    ReadColorBackground(element, preset);
  } else if (type == L"image") {
    ReadImageBackground(element, preset);
  } else if (type == L"video") {
    ReadVideoBackground(element, preset);
  } else if (type == L"zeb") {
    ReadZebBackground(element, preset);
  } else if (type == L"fx") {
    preset.backgroundType = kTextBackgroundEffects;
    backgroundNode_ = element;
  }
}

void TextBase::ReadColorBackground(const XmlNode& element, TextParams& preset) const {
  preset.backgroundType = kTextBackgroundColor;
  preset.backgroundColor = 0xFF000000u | ReadRGB(element);
}

void TextBase::ReadImageBackground(const XmlNode& element, TextParams& preset) const {
  preset.backgroundType = kTextBackgroundImage;
  preset.backgroundImage = ValueText(element);
}

void TextBase::ReadVideoBackground(const XmlNode& element, TextParams& preset) {
  preset.backgroundType = kTextBackgroundVideo;
  preset.backgroundVideo = ValueText(element);
  lengthProblem_.clear();
  preset.durations.ctIntroDuration =
      GetVideoDuration(std::wstring(preset.backgroundVideo.View()).c_str(), &lengthProblem_);
}

void TextBase::ReadZebBackground(const XmlNode& element, TextParams& preset) {
  preset.backgroundType = kTextBackgroundZeb;
  preset.backgroundZeb = ValueText(element);
  preset.durations.ctIntroDuration = GetZebFileDuration(std::wstring(preset.backgroundZeb.View()).c_str());
  lengthProblem_ = ClipLengthProblem("background", preset.backgroundZeb, preset.durations.ctIntroDuration);
}

void TextBase::ReadForeground(const XmlNode& element, TextParams& preset) {
  if (!element.IsValid()) return;
  const std::string type = element.Select("@type").GetTextA("");
  if (type == "zeb") {
    preset.foregroundZeb = ValueText(element);
    preset.durations.ctIntroDuration = GetZebFileDuration(std::wstring(preset.foregroundZeb.View()).c_str());
    lengthProblem_ = ClipLengthProblem("foreground", preset.foregroundZeb, preset.durations.ctIntroDuration);
    foregroundNode_ = element;
  } else if (type == "fx") {
    foregroundNode_ = element;
  }
}

void TextBase::ReadTextElement(const XmlNode& element, TextParams& preset) const {
  if (XmlNode color = element.Select("color"); color.IsValid()) ReadTextColor(color, preset);
  if (XmlNode font = element.Select("font"); font.IsValid()) ReadFont(font, preset);
  if (XmlNode layout = element.Select("layout"); layout.IsValid()) ReadLayout(layout, preset);
  // Read whether or not there is any: no "anim" child means no animation.
  ReadAnimation(element, preset);
  if (XmlNode effect = element.Select("effect"); effect.IsValid()) ReadEffect(effect, preset);
  if (XmlNode alignment = element.Select("alignment"); alignment.IsValid()) ReadAlignment(alignment, preset);
}

void TextBase::ReadTextColor(const XmlNode& element, TextParams& preset) const { preset.textColor = ReadRGB(element); }

void TextBase::ReadFont(const XmlNode& element, TextParams& preset) const { preset.font = ValueText(element); }

void TextBase::ReadLayout(const XmlNode& element, TextParams& preset) const {
  preset.layoutX0 = Fraction(element.Select("@x0"), 0.1f);
  preset.layoutY0 = Fraction(element.Select("@y0"), 0.1f);
  preset.layoutX1 = Fraction(element.Select("@x1"), 0.9f);
  preset.layoutY1 = Fraction(element.Select("@y1"), 0.9f);
}

void TextBase::ReadAnimation(const XmlNode& textElement, TextParams& preset) const {
  int flags = 0;
  XmlNode anims = textElement;  // a copy: selecting does not change the caller's child list
  anims.SelectNodes(L"anim");
  const int count = anims.GetChildCount();
  for (int i = 0; i < count; ++i) {
    const XmlNode anim = anims.GetChild(i);
    const std::wstring type = anim.Select("@type").GetText(L"");
    if (type == L"fadein") {
      flags |= kTextAnimFadeIn;
      preset.durations.ctLogoFadeIn = anim.Select("@duration").GetFloat(kDefaultFade);
      preset.fadeInInitial = Fraction(anim.Select("@initial"), 0.0f);
      preset.fadeInFinal = Fraction(anim.Select("@final"), 1.0f);
    } else if (type == L"fadeout") {
      flags |= kTextAnimFadeOut;
      preset.durations.ctLogoFadeOut = anim.Select("@duration").GetFloat(kDefaultFade);
      preset.fadeOutInitial = Fraction(anim.Select("@initial"), 1.0f);
      preset.fadeOutFinal = Fraction(anim.Select("@final"), 0.0f);
    } else if (type == L"zoomin") {
      flags |= kTextAnimZoomIn;
    } else if (type == L"zoomout") {
      flags |= kTextAnimZoomOut;
    } else if (type == L"typewriter") {
      flags |= kTextAnimTypewriter;
    } else if (type == L"colorreverse") {
      flags |= kTextAnimColorReverse;
    }
  }
  preset.animFlags = flags;
}

void TextBase::ReadEffect(const XmlNode& element, TextParams& preset) const {
  const std::wstring type = element.Select("@type").GetText(L"");
  if (type == L"hardshadow") {
    ReadShadow(element, kTextShadowHard, preset);
  } else if (type == L"softshadow") {
    ReadShadow(element, kTextShadowSoft, preset);
  } else if (type == L"innershadow") {
    ReadShadow(element, kTextShadowInner, preset);
  }
}

void TextBase::ReadShadow(const XmlNode& element, int shadowType, TextParams& preset) const {
  preset.shadowType = shadowType;
  preset.shadowDx = static_cast<float>(FiniteFloat(element.Select("@dx"), 0.0f) * kPerPixelX);
  preset.shadowDy = static_cast<float>(FiniteFloat(element.Select("@dy"), 0.0f) * kPerPixelY);
  preset.shadowSize = static_cast<float>(FiniteFloat(element.Select("@size"), 0.0f) * kPerPixelX);
}

void TextBase::ReadAlignment(const XmlNode& element, TextParams& preset) const {
  const std::wstring horizontal = element.Select("@horizontal").GetText(L"");
  if (horizontal == L"left") {
    preset.horizAlign = 0;
  } else if (horizontal == L"center") {
    preset.horizAlign = 1;
  } else if (horizontal == L"right") {
    preset.horizAlign = 2;
  }
  const std::wstring vertical = element.Select("@vertical").GetText(L"");
  if (vertical == L"top") {
    preset.vertAlign = 0;
  } else if (vertical == L"center") {
    preset.vertAlign = 1;
  } else if (vertical == L"bottom") {
    preset.vertAlign = 2;
  }
}

// ---- Lengths of background media ---------------------------------------------------------------

float TextBase::GetVideoDuration(const wchar_t* fileName, std::string* problem) const {
  const std::wstring name = fileName ? fileName : L"";
  std::string why;
  const float length = MeasureVideo(name, &why);
  if (problem) {
    problem->clear();
    if (length < 0.0f)
      *problem = "the background video '" + NarrowPath(GetDataPath(name.c_str()).c_str()) + "' cannot be used: " + why;
  }
  return length;
}

float TextBase::MeasureVideo(const std::wstring& fileName, std::string* why) const {
  // The name comes from a text-style file: it is looked for inside the data folder only.
  std::wstring path;
  if (fileName.empty()) {
    *why = "the text-style file names no video";
    return -1.0f;
  }
  if (!ResolveDataPath(dataFolder_, fileName, &path)) {
    *why = "it lies outside the data folder";
    return -1.0f;
  }
  ComPtr<IMediaDet> detector;
  if (HRESULT hr = CoCreateInstance(CLSID_MediaDet, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaDet,
                                    reinterpret_cast<void**>(detector.ReleaseAndGetAddressOf()));
      FAILED(hr) || !detector) {
    *why = "no media detector can be made (" + DetectorCode(FAILED(hr) ? hr : E_POINTER) + ")";
    return -1.0f;
  }
  Bstr name(path);
  if (HRESULT hr = detector->put_Filename(name.Get()); FAILED(hr)) {
    *why = DetectorProblem(hr);
    return -1.0f;
  }
  LONG streams = 0;
  if (HRESULT hr = detector->get_OutputStreams(&streams); FAILED(hr)) {
    *why = DetectorProblem(hr);
    return -1.0f;
  }
  for (LONG i = 0; i < streams; ++i) {
    GUID type{};
    if (FAILED(detector->put_CurrentStream(i)) || FAILED(detector->get_StreamType(&type))) continue;
    if (type == MEDIATYPE_Video) {
      double length = 0.0;
      if (HRESULT hr = detector->get_StreamLength(&length); FAILED(hr)) {
        *why = hr == VFW_E_NOT_FOUND ? "it does not give its video's length" : DetectorProblem(hr);
        return -1.0f;
      }
      return static_cast<float>(length);
    }
  }
  *why = "it has no video stream";
  return -1.0f;
}

std::string TextBase::ClipLengthProblem(const char* layer, const Bstr& fileName, float length) const {
  if (length >= 0.0f) return "";
  const std::wstring name(fileName.View());
  return std::string("the ") + layer + " clip '" + NarrowPath(GetDataPath(name.c_str()).c_str()) +
         "' gives the card no length: it is missing or unreadable, or lies outside the data folder";
}

float TextBase::GetZebFileDuration(const wchar_t* fileName) const {
  return GetZebDuration(dataFolder_, fileName ? std::wstring(fileName) : std::wstring());
}
