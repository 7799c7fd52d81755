/*
 * Implements TextBase's construction, the IVXText and IVXText2 getters and setters, and the
 * merging of one card's parameters. The constructor fills a default preset and copies it into the
 * title, credits and host blocks. It then derives the names and the data folder from the module's
 * own file path. Setters write only hostParams_, and paramType_ bits decide, for each getter and
 * for GetEffectiveTextParams, whether the host's value or a preset wins. Remarks gathered while a
 * card is built reach the host through LeaveErrorInfo.
 */
#include "text/TextBase.h"

#include <unistd.h>

#include <filesystem>
#include <new>

#include "effects/XMLEffectSpecs.h"
#include "framework/ComMethod.h"
#include "framework/ErrorText.h"
#include "platform/crt/Mbcp.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Module.h"
#include "support/DataFiles.h"
#include "support/StringUtil.h"
#include "text/TextTables.h"
#include "timeline/TimeLine.h"

namespace {

// Any address inside this module names the module's own file (not the host's executable).
const char kModuleAnchor = 0;

// Used both to end the module's folder and to end the data folder, so dataFolder_ always ends with
// it.
constexpr char kSeparator = '/';

constexpr wchar_t kDefaultFont[] = L"-29,0,0,0,400,0,0,0,0,3,2,1,34,Arial";
// Replaces the font in creditsPreset_ alone; the title, host and default blocks keep kDefaultFont.
constexpr wchar_t kCreditsFont[] = L"-16,0,0,0,400,0,0,0,0,3,2,1,34,Arial";
constexpr wchar_t kTitleFileSuffix[] = L"_Title.xml";
constexpr wchar_t kCreditsFileSuffix[] = L"_Credits.xml";

// ctIntroStart .. ctClosingDissolveDuration of the default preset.
constexpr _VX_TEXT_DURATION kDefaultDurations{0.0f, 4.5f, 2.0f, 1.5f, 1.0f, 7.0f, 1.5f, 4.0f, 1.0f};
// Overrides ctIntroDuration of the credits preset only, after the copy from the default preset.
constexpr float kCreditsLength = 7.0f;

// The Windows locale of a system whose multibyte code page is `codePage`.
ULONG LocaleOfCodePage(int codePage) {
  // Any code page not listed falls back to 1033, which is also localeId_'s initial value.
  switch (codePage) {
    case 932: return 1041;
    case 936: return 2052;
    case 949: return 1042;
    case 950: return 1028;
    default: return 1033;
  }
}

// A new BSTR with the text of `text` (empty for null); null only when out of memory.
BSTR CopyText(const Bstr& text) {
  std::wstring_view v = text.View();
  // The length comes from the view rather than from scanning for a terminator, so embedded null
  // characters are kept.
  return SysAllocStringLen(v.data(), static_cast<UINT>(v.size()));
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------------

TextBase::TextBase() {
  // Bound to no table, so GetInfo hands the host empty local-name and description texts.
  localName_.SetTable(nullptr);
  description_.SetTable(nullptr);
  defaultTitleText_.SetTable(DefaultTitleTexts);
  defaultCreditsText_.SetTable(DefaultCreditsTexts);

  defaultPreset_.text = Bstr(L"");
  defaultPreset_.font = Bstr(kDefaultFont);
  defaultPreset_.textColor = 0xFFFFFF;
  defaultPreset_.backgroundType = kTextBackgroundColor;
  defaultPreset_.backgroundColor = 0xFF000000;
  defaultPreset_.durations = kDefaultDurations;
  // The three copies must follow the default preset's setup, and the credits overrides must follow
  // the copies, or they would leak into the other blocks.
  creditsPreset_ = defaultPreset_;
  titlePreset_ = defaultPreset_;
  hostParams_ = defaultPreset_;
  creditsPreset_.font = Bstr(kCreditsFont);
  creditsPreset_.durations.ctIntroDuration = kCreditsLength;
  paramType_ = kTextHostText;

  // SetLocale also makes the locale current, so constructing an object changes the locale that
  // later LocalizedText lookups use.
  SetLocale(LocaleOfCodePage(crt::_getmbcp()));

  // The module's full path, however long: <folder>/<name>.so gives the data folder
  // <folder>/<name>/ and the names <name> and T<name without its first character>Text.
  std::filesystem::path module(ModulePathOf(&kModuleAnchor));
  // Example: "/opt/fx/Sample.so" gives folder "/opt/fx/", dataFolder_ "/opt/fx/Sample/",
  // moduleName_ "Sample" and internalName_ "TampleText". A bare file name with no parent gives a
  // relative data folder "Sample/".
  std::string folder = module.has_parent_path() ? module.parent_path().string() : std::string();
  if (!folder.empty() && folder.back() != kSeparator) folder += kSeparator;
  const std::string fileName = module.stem().string();
  StringUtil convert;
  dataFolder_ = convert.ToWide(folder + fileName + kSeparator);
  moduleName_ = Bstr(convert.ToWide(fileName));
  std::string internal(1, 'T');
  // The guard matters: append from position 1 of an empty string would throw out_of_range. An
  // empty stem gives "TText".
  if (!fileName.empty()) internal.append(fileName, 1, std::string::npos);
  internalName_ = Bstr(convert.ToWide(internal) + L"Text");

  effectSpecs_ = std::make_shared<XMLEffectSpecs>(dataFolder_, false);
}

TextBase::~TextBase() = default;

// ---- IVXText: the host's values ----------------------------------------------------------------

HRESULT TextBase::SetTextDurations(_VX_TEXT_DURATION durations) {
  // Stored unchecked; GetDuration and BuildCard refuse out-of-range values when they read them.
  hostParams_.durations = durations;
  return S_OK;
}

HRESULT TextBase::GetInfo(BSTR* pInternalName, BSTR* pLocalName, BSTR* pDescription) {
  return RunComMethod(kOutOfMemoryElseUnexpected, [&] {
    // Each null out-pointer is skipped, so a caller may ask for any subset of the three.
    if (pInternalName) *pInternalName = internalName_.Copy();
    if (pLocalName) localName_.GetText(pLocalName);
    if (pDescription) description_.GetText(pDescription);
  });
}

HRESULT TextBase::SetString(BSTR textString) {
  // Only hostParams_ changes; the text reaches a card only while kTextHostText is set in
  // paramType_.
  hostParams_.text = textString ? Bstr(BstrView(textString)) : Bstr();
  return S_OK;
}

HRESULT TextBase::SetFont(BSTR textFont) {
  hostParams_.font = textFont ? Bstr(BstrView(textFont)) : Bstr();
  return S_OK;
}

HRESULT TextBase::SetColor(ULONG color) {
  hostParams_.textColor = color;
  return S_OK;
}

HRESULT TextBase::SetBkColor(ULONG bkColor) {
  hostParams_.backgroundColor = bkColor;
  return S_OK;
}

HRESULT TextBase::SetImage(BSTR imageFileName) {
  hostParams_.backgroundImage = imageFileName ? Bstr(BstrView(imageFileName)) : Bstr();
  return S_OK;
}

HRESULT TextBase::SetVideo(BSTR videoFileName) {
  hostParams_.backgroundVideo = videoFileName ? Bstr(BstrView(videoFileName)) : Bstr();
  return S_OK;
}

HRESULT TextBase::SetParamType(ULONG dwType) {
  // kTextParamTypeMask is the OR of every TextParamType bit. Example: 0x10001 (host text plus
  // title preset) passes, while 0x2 fails and leaves paramType_ unchanged.
  if (dwType & ~kTextParamTypeMask) return E_INVALIDARG;
  paramType_ = dwType;
  return S_OK;
}

HRESULT TextBase::GetParamType(ULONG* pdwType) {
  if (!pdwType) return E_POINTER;
  *pdwType = paramType_;
  return S_OK;
}

// No work is done here; the card is built in RenderText.
HRESULT TextBase::ConstructText() { return S_OK; }

// ---- IVXText: the getters ----------------------------------------------------------------------

const TextParams& TextBase::GetterBlock(ULONG hostBit) const {
  // The host bit wins first, then the title bit, then the credits bit. These read the preset as
  // last loaded, with no text-style file reloaded and no default-text lookup.
  if (paramType_ & hostBit) return hostParams_;
  if (paramType_ & kTextTitlePreset) return titlePreset_;
  if (paramType_ & kTextCreditsPreset) return creditsPreset_;
  return defaultPreset_;
}

HRESULT TextBase::GetString(BSTR* pTextString) {
  if (!pTextString) return E_POINTER;
  *pTextString = CopyText(GetterBlock(kTextHostText).text);
  return *pTextString ? S_OK : E_OUTOFMEMORY;
}

HRESULT TextBase::GetFont(BSTR* pTextFont) {
  if (!pTextFont) return E_POINTER;
  *pTextFont = nullptr;
  return RunComMethod(kOutOfMemoryElseUnexpected, [&] {
    TextParams params;
    // Unlike the other getters, this reloads the text-style file and applies the locale's font
    // row. With neither preset bit set, it reads the credits file rather than the default preset.
    if (HRESULT hr = GetEffectiveTextParams(&params); FAILED(hr)) return hr;
    *pTextFont = CopyText(params.font);
    return *pTextFont ? S_OK : E_OUTOFMEMORY;
  });
}

HRESULT TextBase::GetColor(ULONG* pColor) {
  if (!pColor) return E_POINTER;
  *pColor = GetterBlock(kTextHostColor).textColor;
  return S_OK;
}

HRESULT TextBase::GetBkColor(ULONG* pBkColor) {
  if (!pBkColor) return E_POINTER;
  *pBkColor = GetterBlock(kTextHostBackgroundColor).backgroundColor;
  return S_OK;
}

HRESULT TextBase::GetDuration(float* pTextDur) {
  if (!pTextDur) return E_POINTER;
  // Example: an intro length of 4.5 and a dissolve of 1.5 give 3.0. A NaN length fails the first
  // comparison and is refused.
  const _VX_TEXT_DURATION& d = GetterBlock(kTextHostDurations).durations;
  // A length beyond the longest card (or no number) is refused like a negative one.
  if (!(d.ctIntroDuration >= 0.0f && d.ctIntroDuration <= kMaxCardSeconds) || d.ctIntroDissolveDuration < 0.0f)
    return E_FAIL;
  *pTextDur = d.ctIntroDuration - d.ctIntroDissolveDuration;
  return S_OK;
}

// ---- IVXText: format ---------------------------------------------------------------------------

HRESULT TextBase::SetTimelineFormat(VX_VIDEO_FORMAT videoFormat, VX_AUDIO_FORMAT audioFormat) {
  videoFormat_ = videoFormat;
  audioFormat_ = audioFormat;
  // The format is kept before the timeline check, so a call made before any card still reaches
  // every later card through BuildCard. E_POINTER then only reports that there is no current
  // timeline.
  formatKept_ = true;
  if (!timeline_) return E_POINTER;
  return RunComMethod(kOutOfMemoryElseUnexpected, [&] { timeline_->SetFormat(videoFormat, audioFormat); });
}

// ---- IVXText2 ----------------------------------------------------------------------------------

HRESULT TextBase::SetLocale(ULONG locale) {
  localeId_ = locale;
  // The value is not validated; an unknown locale reaches SetCurrentLocale as given.
  SetCurrentLocale(&locale);
  return S_OK;
}

HRESULT TextBase::GetLocale(ULONG* pLocale) {
  if (!pLocale) return E_POINTER;
  *pLocale = localeId_;
  return S_OK;
}

// The out-parameters are left untouched.
HRESULT TextBase::GetLocaleList(ULONG*, UINT*) { return E_NOTIMPL; }

// ---- The host's word -----------------------------------------------------------------------------

HRESULT TextBase::InterfaceSupportsErrorInfo(REFIID riid) {
  // Any other interface, ISupportErrorInfo included, gets S_FALSE.
  return riid == IID_IVXText || riid == IID_IVXText2 ? S_OK : S_FALSE;
}

void TextBase::Remark(const std::string& line) {
  // A linear search keeps the lines in first-seen order without duplicates; RenderText clears the
  // list at each start.
  for (const std::string& r : remarks_)
    if (r == line) return;
  remarks_.push_back(line);
}

void TextBase::LeaveErrorInfo(const std::string& failure) const noexcept {
  try {
    // A non-empty failure replaces all remarks. Otherwise every remark is left, even when the list
    // is empty.
    LeaveErrorText(failure.empty() ? remarks_ : std::vector<std::string>{failure}, std::wstring(internalName_.View()),
                   IID_IVXText);
  } catch (const std::bad_alloc&) {
    // No memory for the text: the host is left the result code alone.
  }
}

// ---- The parameters of a card ------------------------------------------------------------------

std::wstring TextBase::GetDataPath(const wchar_t* fileName) const {
  // fileName is appended as given, so a name containing separators reaches into subfolders.
  return fileName ? dataFolder_ + fileName : dataFolder_;
}

HRESULT TextBase::GetEffectiveTextParams(TextParams* out) {
  if (!out) return E_POINTER;
  const std::wstring module(moduleName_.View());
  // Only the title bit selects the title file; no preset bit, or the credits bit alone, loads the
  // credits file.
  if (IsTitle()) {
    // The return is ignored: a missing file leaves the preset as an earlier load or the
    // constructor left it.
    LoadTextStyle((module + kTitleFileSuffix).c_str(), titlePreset_);
    *out = CopiedParams(titlePreset_);
  } else {
    LoadTextStyle((module + kCreditsFileSuffix).c_str(), creditsPreset_);
    *out = CopiedParams(creditsPreset_);
  }

  // Only one host background applies: colour over image over video. With none of these bits set,
  // the preset's background stands.
  if (paramType_ & kTextHostBackgroundColor) {
    out->backgroundType = kTextBackgroundColor;
    out->backgroundColor = hostParams_.backgroundColor;
  } else if (paramType_ & kTextHostBackgroundImage) {
    out->backgroundImage = CopiedText(hostParams_.backgroundImage);
    out->backgroundType = kTextBackgroundImage;
  } else if (paramType_ & kTextHostBackgroundVideo) {
    out->backgroundVideo = CopiedText(hostParams_.backgroundVideo);
    out->backgroundType = kTextBackgroundVideo;
  }

  // The card's text never comes from a preset.
  if (paramType_ & kTextHostText) {
    out->text = CopiedText(hostParams_.text);
  } else {
    const LocalizedText& defaults = IsTitle() ? defaultTitleText_ : defaultCreditsText_;
    // The default text is looked up in the current locale's row of the title or credits table.
    defaults.Lookup(*out->text.ReleaseAndGetAddressOf());
  }

  if (paramType_ & kTextHostColor) out->textColor = hostParams_.textColor;

  if (paramType_ & kTextHostFont) {
    out->font = CopiedText(hostParams_.font);
  } else {
    // Only the current locale's own row replaces the font: no fallback to another locale.
    LocalizedText fonts(IsTitle() ? CjkTitleFonts : CjkCreditsFonts);
    Bstr font;
    // The font is replaced only when the lookup succeeds; otherwise the preset's font, possibly
    // set by the file, stays.
    if (fonts.Lookup(*font.ReleaseAndGetAddressOf())) out->font = std::move(font);
  }
  // After the null check, this always succeeds.
  return S_OK;
}

// ---- Free helpers ------------------------------------------------------------------------------

bool FileExists(const wchar_t* path) {
  // The file system's own byte form of the name (UTF-8), so that what exists here is what the
  // readers then open.
  const std::string narrow = NarrowPath(path ? path : L"");
  // F_OK tests existence only, so a folder also counts.
  return ::access(narrow.c_str(), F_OK) == 0;
}

Bstr EscapeTextString(std::wstring_view text) {
  // EscapeText works in place, so it is given a mutable copy and the caller's view stays
  // untouched.
  std::wstring escaped(text);
  EscapeText(escaped);
  return Bstr(std::wstring_view(escaped));
}
