// The text object of every deliverable: renders the opening title and the closing credits as
// editing-services timelines of their own. A deliverable's text class derives from TextBase and
// adds nothing; the module creates it as ModuleObject<Class> (framework/module/ComModule.h).
//
// The parameters of one card come from a preset, overlaid by the style's text-style file
// (<module>_Title.xml or <module>_Credits.xml in the data folder), then by what the host set,
// as the paramType bits say. IVXText and IVXText2 share one interface table.
//
// The object never writes to the host's console: RenderText leaves its word for the host as the
// thread's error information (ISupportErrorInfo for IVXText and IVXText2), one line each: why
// the card failed when it fails, else what the card's data lacked (a text-style file missing or
// damaged, a key file not taken) while the card was made without it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/LocalizedText.h"
#include "interfaces/vxstyle.h"
#include "platform/com/Com.h"
#include "platform/com/ErrorInfo.h"
#include "support/XmlNode.h"
#include "text/TextParams.h"

class XMLEffectSpecs;

namespace destl {
class EffectParam;
class TimeLine;
class Track;
}  // namespace destl

// paramType bits (SetParamType accepts these and no others).
enum TextParamType : ULONG {
  kTextHostText = 0x1,
  kTextHostFont = 0x10,
  kTextHostColor = 0x100,
  kTextHostBackgroundColor = 0x1000,
  kTextHostBackgroundImage = 0x2000,
  kTextHostBackgroundVideo = 0x4000,
  kTextTitlePreset = 0x10000,
  kTextCreditsPreset = 0x20000,
  kTextHostDurations = 0x100000,
};
inline constexpr ULONG kTextParamTypeMask = 0x137111;

class TextBase : public ComObject<TextBase, IVXText2, ISupportErrorInfo> {
 public:
  // The longest card: a title or credits card of more than an hour comes from a damaged file or
  // host value, and is refused like a card of no length. The other times of a card (its overlap
  // with the production, the text and sound fades) may not exceed it either.
  static constexpr float kMaxCardSeconds = 3600.0f;

  // ---- IVXText ----
  HRESULT SetTextDurations(_VX_TEXT_DURATION durations) override;
  HRESULT GetInfo(BSTR* pInternalName, BSTR* pLocalName, BSTR* pDescription) override;
  HRESULT SetString(BSTR textString) override;
  HRESULT GetString(BSTR* pTextString) override;
  HRESULT SetFont(BSTR textFont) override;
  HRESULT GetFont(BSTR* pTextFont) override;
  HRESULT SetColor(ULONG color) override;
  HRESULT GetColor(ULONG* pColor) override;
  HRESULT SetBkColor(ULONG bkColor) override;
  HRESULT GetBkColor(ULONG* pBkColor) override;
  HRESULT SetImage(BSTR imageFileName) override;
  HRESULT SetVideo(BSTR videoFileName) override;
  HRESULT SetParamType(ULONG dwType) override;
  HRESULT GetParamType(ULONG* pdwType) override;
  HRESULT GetDuration(float* pTextDur) override;
  HRESULT ConstructText() override;
  HRESULT SetTimelineFormat(VX_VIDEO_FORMAT videoFormat, VX_AUDIO_FORMAT audioFormat) override;
  HRESULT RenderText(IAMTimeline** ppTimeline, LONG bPreview) override;
  // ---- IVXText2 ----
  HRESULT SetLocale(ULONG locale) override;
  HRESULT GetLocale(ULONG* pLocale) override;
  HRESULT GetLocaleList(ULONG* pLocales, UINT* pCount) override;
  // ---- ISupportErrorInfo ----
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- Operations of a card ----
  // The parameters of the next card: the preset with its text-style file loaded onto it, then
  // the host's background, text, colour and font as paramType says. E_POINTER for null.
  HRESULT GetEffectiveTextParams(TextParams* out);
  // The data folder followed by the name; the folder alone for null.
  std::wstring GetDataPath(const wchar_t* fileName) const;

  // Loads the text-style file `fileName` (in the data folder) onto `preset`. False, with the
  // preset untouched, when the file does not exist. A file missing from a data folder that is
  // there, or one that cannot be read or parsed, is remarked (Remarks).
  bool LoadTextStyle(const wchar_t* fileName, TextParams& preset);
  // Seconds of the first video stream of the data folder's file, or -1; then, with `problem`,
  // why, as one line naming the file ("the background video '...' cannot be used: it is
  // missing").
  float GetVideoDuration(const wchar_t* fileName, std::string* problem = nullptr) const;
  // Seconds of the animation clip in the data folder, or -1.
  float GetZebFileDuration(const wchar_t* fileName) const;

  // What the tests and the host look at.
  const std::wstring& DataFolder() const { return dataFolder_; }
  const Bstr& ModuleName() const { return moduleName_; }
  const TextParams& HostParams() const { return hostParams_; }
  const TextParams& TitlePreset() const { return titlePreset_; }
  const TextParams& CreditsPreset() const { return creditsPreset_; }
  const TextParams& DefaultPreset() const { return defaultPreset_; }
  const destl::TimeLine* Timeline() const { return timeline_.get(); }
  const XmlNode& TextNode() const { return textNode_; }
  const XmlNode& ForegroundNode() const { return foregroundNode_; }
  const XmlNode& BackgroundNode() const { return backgroundNode_; }
  bool Preview() const { return preview_; }
  // What the card's data lacked since the last RenderText began, one line each.
  const std::vector<std::string>& Remarks() const { return remarks_; }

  // ---- The layers of a card (each spans 0 to the card's length) ----
  void AddBackground(const TextParams& params, destl::Track& track);
  void AddColorClip(float length, ULONG color, destl::Track& track);
  void AddImageBackground(float length, const wchar_t* imageName, destl::Track& track, ULONG color);
  void AddVideoBackground(float length, const wchar_t* videoName, destl::Track& track);
  void AddZebBackground(float length, const wchar_t* zebName, destl::Track& track, ULONG color);
  void AddZebLayer(float length, const wchar_t* zebName, destl::Track& track);
  void AddEffectBackground(const TextParams& params, destl::Track& track);
  void AddTextLayer(const TextParams& params, destl::Track& track);
  void AddForegroundEffects(const TextParams& params, destl::Track& track);
  void AddAudioClip(const TextParams& params);

 protected:
  // Names and the data folder from the module's own file; the locale from the C library's
  // multibyte code page (which also sets the process-wide locale).
  TextBase();
  ~TextBase() override;

 private:
  friend class ComObjectBase<TextBase, IVXText2, ISupportErrorInfo>;  // deletes the object at its last release

  bool IsTitle() const { return (paramType_ & kTextTitlePreset) != 0; }
  // The block the getters read: the host's when `hostBit` is set, else the title preset, the
  // credits preset or the default preset.
  const TextParams& GetterBlock(ULONG hostBit) const;
  HRESULT BuildCard(IAMTimeline** ppTimeline, bool preview);
  // Adds a line to the remarks (once).
  void Remark(const std::string& line);
  // Leaves `failure` (when not empty), else the remarks, as the thread's error information;
  // nothing when memory runs short for it.
  void LeaveErrorInfo(const std::string& failure) const noexcept;

  // ---- Readers of the text-style file's elements; each writes only its own fields ----
  void ReadDurations(const XmlNode& element, TextParams& preset) const;
  void ReadAudioClip(const XmlNode& element, TextParams& preset) const;
  void ReadBackground(const XmlNode& element, TextParams& preset);
  void ReadColorBackground(const XmlNode& element, TextParams& preset) const;
  void ReadImageBackground(const XmlNode& element, TextParams& preset) const;
  void ReadVideoBackground(const XmlNode& element, TextParams& preset);
  void ReadZebBackground(const XmlNode& element, TextParams& preset);
  void ReadForeground(const XmlNode& element, TextParams& preset);
  void ReadTextElement(const XmlNode& element, TextParams& preset) const;
  void ReadTextColor(const XmlNode& element, TextParams& preset) const;
  void ReadFont(const XmlNode& element, TextParams& preset) const;
  void ReadLayout(const XmlNode& element, TextParams& preset) const;
  void ReadAnimation(const XmlNode& element, TextParams& preset) const;
  void ReadEffect(const XmlNode& element, TextParams& preset) const;
  void ReadShadow(const XmlNode& element, int shadowType, TextParams& preset) const;
  void ReadAlignment(const XmlNode& element, TextParams& preset) const;
  // GetVideoDuration's work: the length, or -1 with `why` (words that follow the file's name).
  float MeasureVideo(const std::wstring& fileName, std::string* why) const;
  // Why a clip layer (the "background" or "foreground") gave the card no length; empty when
  // `length` is one.
  std::string ClipLengthProblem(const char* layer, const Bstr& fileName, float length) const;

  Bstr internalName_;  // T<module name without its first character>Text
  Bstr moduleName_;    // the module's file name without folder and extension
  ULONG localeId_ = 1033;
  LocalizedText localName_;    // bound to no table: ""
  LocalizedText description_;  // bound to no table: ""
  LocalizedText defaultTitleText_;
  LocalizedText defaultCreditsText_;
  TextParams hostParams_;     // what the host set
  TextParams defaultPreset_;  // constructor values, read only by the getters
  TextParams titlePreset_;    // overlaid by the title text-style file
  TextParams creditsPreset_;  // overlaid by the credits text-style file
  ULONG paramType_ = kTextHostText;
  std::shared_ptr<destl::TimeLine> timeline_;  // the last card's model
  std::vector<std::shared_ptr<destl::EffectParam>> foregroundEffects_;
  std::shared_ptr<XMLEffectSpecs> effectSpecs_;
  // Elements of the last loaded text-style file, consumed (emptied) by the next card.
  XmlNode textNode_;
  XmlNode foregroundNode_;
  XmlNode backgroundNode_;
  // Why the card's length, as the last text-style file set it, is no length (empty when it is
  // one or no file set it): the reader of the background or foreground that set it says.
  std::string lengthProblem_;
  std::vector<std::string> remarks_;
  // Why the card being built failed, when it is known.
  std::string failure_;
  std::wstring dataFolder_;  // ends with the path separator
  VX_VIDEO_FORMAT videoFormat_{};
  VX_AUDIO_FORMAT audioFormat_{};
  bool preview_ = false;
  // SetTimelineFormat has been called: every new card timeline takes the kept format.
  bool formatKept_ = false;
};

// True when the path names an existing file or folder (converted to the C library's multibyte
// code page). A null path counts as empty.
bool FileExists(const wchar_t* path);
// 0x00RRGGBB from the element's "red", "green" and "blue" attributes, each default 255 and
// limited to 0..255.
ULONG ReadRGB(const XmlNode& element);
// The text escaped for the text effect.
Bstr EscapeTextString(std::wstring_view text);
