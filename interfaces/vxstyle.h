// The type library every deliverable carries: the interfaces the host calls on a style and on a
// text object, the host interfaces a style calls, and the records and enumerations they share.
// Method order is the vtable order the host relies on; every method returns HRESULT.
#pragma once

#include "platform/com/Com.h"

// Editing-services interfaces are defined by the editing-services layer; the type library only
// passes them through.
struct IAMTimeline;

// ---- Records (4-byte fields, packed one after the other) -------------------------------------

struct _VX_TIME_RANGE {
  // Two 4-byte floats with no padding between them, so a range passed by value, or an array of
  // ranges, has the layout the host expects.
  float ctStart;  // seconds
  float ctEnd;    // seconds
};
// Padding or an added field would shift every range passed by value through the vtables and every
// array of ranges, such as IVXMediaData::GetShots fills; the build stops instead.
static_assert(sizeof(_VX_TIME_RANGE) == 8);
using VX_TIME_RANGE = _VX_TIME_RANGE;

// Passed by value to SetTimelineFormat of both IVXStyle and IVXText: nine 4-byte fields, of which
// only keyFrame and compression are signed.
struct VX_VIDEO_FORMAT {
  ULONG bitRate;
  float frameRate;
  ULONG pixelDepth;
  ULONG width;
  ULONG height;
  INT keyFrame;
  float quality;
  ULONG asfProfile;
  LONG compression;
};
// Nine fields of 4 bytes each give 36; any other size means padding or a changed field type.
static_assert(sizeof(VX_VIDEO_FORMAT) == 36);

// Three unsigned 4-byte fields, passed by value next to VX_VIDEO_FORMAT.
struct VX_AUDIO_FORMAT {
  ULONG sampleRate;
  ULONG channel;
  ULONG sampleSize;
};
static_assert(sizeof(VX_AUDIO_FORMAT) == 12);

// Nine 4-byte floats handed to IVXText::SetTextDurations by value in one record.
struct _VX_TEXT_DURATION {
  float ctIntroStart;
  float ctIntroDuration;
  float ctIntroLogoDuration;
  float ctLogoFadeIn;
  float ctIntroDissolveDuration;
  float ctClosingDuration;
  float ctLogoFadeOut;
  float ctClosingLogoDuration;
  float ctClosingDissolveDuration;
};
static_assert(sizeof(_VX_TEXT_DURATION) == 36);
using VX_TEXT_DURATION = _VX_TEXT_DURATION;

// ---- Enumerations (values are bits) ------------------------------------------------------------

enum _VX_SOURCE_TYPE : INT {
  // Bits, so a mask can name several kinds at once: VIDEO | IMAGE = 3, which is how vxhost.h
  // builds VX_SOURCE_TYPE_VISUAL.
  VX_SOURCE_TYPE_VIDEO = 1,
  VX_SOURCE_TYPE_IMAGE = 2,
  VX_SOURCE_TYPE_MUSIC = 4,
  VX_SOURCE_TYPE_AUDIO = 8,
  VX_SOURCE_TYPE_UNKNOWN = 16,
};
using VX_SOURCE_TYPE = _VX_SOURCE_TYPE;

// Bits that can be combined into one status: NOT_ALL_IMAGES | HAD2REPEAT = 2 | 8 = 10 reports
// both.
enum _VX_VEXAL_MAKE_STATUS : INT {
  VX_MAKE_ALL_OK = 1,
  VX_MAKE_NOT_ALL_IMAGES = 2,
  VX_MAKE_NOT_ALL_HL = 4,
  VX_MAKE_HAD2REPEAT = 8,
  VX_MAKE_HAD2REPEATMUSIC = 16,
};
using VX_VEXAL_MAKE_STATUS = _VX_VEXAL_MAKE_STATUS;

// Bits of the mask given by IVXStyle::GetCapabilities; GetCapabilityParam takes one of them at a
// time. The values 2, 32, 128 and 256 have no name here.
enum _VX_STYLE_CAPABILITY : INT {
  VX_STYLE_CAN_RANDOMIZE = 1,
  VX_STYLE_CAN_USE_ALL_SHOTS = 4,
  VX_STYLE_CAN_DO_SMART_JOIN = 8,
  VX_STYLE_CAN_SCALE_MUSIC = 16,
  VX_STYLE_CAN_INTERLEAVE_IMAGES = 64,
  VX_STYLE_CAN_REPEAT_VIDPIX = 512,
  VX_STYLE_CAN_REPEAT_MUSIC = 1024,
};
using VX_STYLE_CAPABILITY = _VX_STYLE_CAPABILITY;

// The underlying type INT fixes each enumeration at 4 bytes, the size the host reads when one is
// passed by value or written through a pointer.
static_assert(sizeof(_VX_SOURCE_TYPE) == 4 && sizeof(_VX_VEXAL_MAKE_STATUS) == 4 && sizeof(_VX_STYLE_CAPABILITY) == 4);

// ---- Host interfaces -----------------------------------------------------------------------------

struct IVXMediaSource : IUnknown {
  static constexpr IID iid = MakeGuid("{EE83A5C6-EAE2-4D64-8D3F-A14943B06777}");
  using Base = IUnknown;
  virtual HRESULT SetType(_VX_SOURCE_TYPE srcType) = 0;
  virtual HRESULT GetType(_VX_SOURCE_TYPE* pSrcType) = 0;
  virtual HRESULT SetPath(BSTR descPath) = 0;
  virtual HRESULT SetFile(BSTR name) = 0;
  // The range is passed by value as the 8-byte record, not through a pointer.
  virtual HRESULT SetClip(BSTR name, _VX_TIME_RANGE range) = 0;
  virtual HRESULT GetName(BSTR* pName, BSTR* pDescName) = 0;
  virtual HRESULT SetIndex(LONG lIndex) = 0;
  virtual HRESULT GetIndex(LONG* pIndex) = 0;
  // Highlights, exclusions and inclusions follow one pattern: a Set taking a range, a count, a
  // read by index, and a removal by index that hands the range back through its pointer.
  virtual HRESULT SetHighlight(_VX_TIME_RANGE range) = 0;
  virtual HRESULT GetCountHighlights(LONG* pCountHL) = 0;
  virtual HRESULT GetShotBoundCount(LONG* pCount) = 0;
  virtual HRESULT GetShotBoundAt(LONG index, float* retVal) = 0;
  virtual HRESULT GetHighlightAt(LONG index, _VX_TIME_RANGE* pHLTime) = 0;
  virtual HRESULT RemoveHighlightAt(LONG index, _VX_TIME_RANGE* pHLTime) = 0;
  virtual HRESULT SetExclusion(_VX_TIME_RANGE range) = 0;
  virtual HRESULT GetCountExclusions(LONG* pCountExc) = 0;
  virtual HRESULT GetExclusionAt(LONG index, _VX_TIME_RANGE* pExcTime) = 0;
  virtual HRESULT RemoveExclusionAt(LONG index, _VX_TIME_RANGE* pHLTime) = 0;
  virtual HRESULT SetInclusion(_VX_TIME_RANGE range) = 0;
  virtual HRESULT GetCountInclusions(LONG* pCountIn) = 0;
  virtual HRESULT GetInclusionAt(LONG index, _VX_TIME_RANGE* pInTime) = 0;
  virtual HRESULT RemoveInclusionAt(LONG index, _VX_TIME_RANGE* pHLTime) = 0;
  // A LONG used as a flag, as are GetHasSync and GetNeedToAnalyse.
  virtual HRESULT SetHasSync(LONG bHasSync) = 0;
  virtual HRESULT GetHasSync(LONG* pHasSync) = 0;
  virtual HRESULT GetNeedToAnalyse(LONG* pNeedToAnalyse) = 0;
  virtual HRESULT SetDuration(float duration) = 0;
  virtual HRESULT GetDuration(float* pDuration) = 0;
  virtual HRESULT GetNonExcludeDur(float* pNonExcludeDur) = 0;
  virtual HRESULT GetEstAnalysisDur(float* pEstAnalysisDur) = 0;

 protected:
  ~IVXMediaSource() = default;
};

struct IVXMediaData : IUnknown {
  static constexpr IID iid = MakeGuid("{4FA19B92-4649-4F45-B9DA-911270795356}");
  using Base = IUnknown;
  virtual HRESULT SetSource(IVXMediaSource* source) = 0;
  virtual HRESULT SetUserPref(ULONG userPref) = 0;
  virtual HRESULT GetShots(_VX_TIME_RANGE* shots, LONG* cActual) = 0;
  virtual HRESULT GetCountOfShots(LONG* pCount) = 0;
  virtual HRESULT RemoveSource(_VX_SOURCE_TYPE type, LONG index) = 0;
  virtual HRESULT ArrangeSource(_VX_SOURCE_TYPE type, LONG src, LONG tgt) = 0;
  // Two arrays, each with its own element count: the ranges first, then the highlight ranges.
  virtual HRESULT FinalizeSource(_VX_SOURCE_TYPE type, _VX_TIME_RANGE* pRange, LONG numRange,
                                 _VX_TIME_RANGE* pRangeHL, LONG numRangeHL) = 0;
  // The last three hand back the address of a host object that is not a COM object; the
  // platform passed it in a ULONG, here it is pointer-sized.
  virtual HRESULT GetVideoDPHandle(ULONG_PTR* ppIVideoData) = 0;
  virtual HRESULT GetMusicDPHandle(ULONG_PTR* ppIMusicData) = 0;
  // The value is the address of the IVXInterfaceObjectFactory declared in vxhost.h; the objects it
  // creates are released one by one, as that file states.
  virtual HRESULT GetInterfaceObjectFactory(ULONG_PTR* ppIVXInterfaceObjectFactory) = 0;

 protected:
  ~IVXMediaData() = default;
};

// Besides these methods, this object answers QueryInterface for IVXUserPrefs and IVXSourceList,
// declared in vxhost.h.
struct IVXAppInfo : IUnknown {
  static constexpr IID iid = MakeGuid("{0A849838-8CB2-43E2-89F7-482FEE1A87AA}");
  using Base = IUnknown;
  virtual HRESULT GetDataDllVersion(LONG* pVersion) = 0;
  virtual HRESULT SetupMediaData() = 0;
  virtual HRESULT ResetCache() = 0;
  virtual HRESULT GetRefMusicDuration(float* musicDur) = 0;
  virtual HRESULT GetRefVideoDuration(float* videoDur) = 0;
  virtual HRESULT GetMediaData(IVXMediaData** ppMediaData) = 0;
  virtual HRESULT GetVideoVXRQVersion(LONG* pVersion) = 0;
  virtual HRESULT GetMusicVXRQVersion(LONG* pVersion) = 0;

 protected:
  ~IVXAppInfo() = default;
};

// Progress events: the style passes the current progress first and the total second.
struct IVXStyleEvent : IUnknown {
  static constexpr IID iid = MakeGuid("{BD15D0EC-941D-4F3F-B283-EDDAE02E8983}");
  using Base = IUnknown;
  virtual HRESULT Fire(LONG eventID, LONG progress) = 0;

 protected:
  ~IVXStyleEvent() = default;
};

// ---- Interfaces a deliverable implements ----------------------------------------------------------

struct IVXStyle : IUnknown {
  static constexpr IID iid = MakeGuid("{28122E12-6C9A-46DF-BE10-940E21A12237}");
  using Base = IUnknown;
  virtual HRESULT Initialize() = 0;
  virtual HRESULT UpdateStyleData(IVXAppInfo* pAppInfo) = 0;
  virtual HRESULT GetDurations(float* pMinDur, float* pMaxDur, float* pDefaultDur) = 0;
  // IAMTimeline is only forward-declared, so a style can pass the pointer on but cannot call it
  // through this header.
  virtual HRESULT ConstructVexal(IVXAppInfo* pAppInfo, IAMTimeline* pTimeline) = 0;
  virtual HRESULT SetTimelineFormat(VX_VIDEO_FORMAT videoFormat, VX_AUDIO_FORMAT audioFormat) = 0;
  // The timeline comes back through a double pointer, and the preview flag through a LONG pointer.
  virtual HRESULT ProcessVexalTimeLine(IVXAppInfo* pAppInfo, IAMTimeline** ppTimeline, LONG* pPreview) = 0;
  virtual HRESULT GetPostMakeStatus(_VX_VEXAL_MAKE_STATUS* pVXStat) = 0;
  virtual HRESULT SetLocale(ULONG locale) = 0;
  virtual HRESULT GetLocale(ULONG* pLocale) = 0;
  virtual HRESULT GetLocaleList(ULONG* pLocales, UINT* pCount) = 0;
  virtual HRESULT GetStyleDetails(UINT* pStyleID, BSTR* pInternalName, BSTR* pLocName, BSTR* pLocDesc,
                                  BSTR* pIconPath, BSTR* pSampleVexalPath) = 0;
  virtual HRESULT GetDefaultText(BSTR* pTitleIntName, BSTR* pCreditsIntName) = 0;
  virtual HRESULT GetCapabilities(ULONG* pCapabilities) = 0;
  virtual HRESULT GetCapabilityParam(_VX_STYLE_CAPABILITY capability, double* pParam1, double* pParam2) = 0;
  virtual HRESULT GetDataDllVersion(LONG* pVersion) = 0;
  virtual HRESULT GetShuffle(double* pShuffle) = 0;
  // The cookie written here is the value UnAdvise takes to drop the same sink.
  virtual HRESULT Advise(IVXStyleEvent* sink, ULONG* dwCookie) = 0;
  virtual HRESULT UnAdvise(ULONG dwCookie) = 0;
  virtual HRESULT CancelConstruction() = 0;

 protected:
  // The destructor is protected and not virtual, so code holding an interface pointer cannot
  // delete through it; the object goes away only through Release.
  ~IVXStyle() = default;
};

// Post-make statistics; `pExtra` is a second output the host passes; it is never written.
struct IVXMakeStat : IUnknown {
  static constexpr IID iid = MakeGuid("{F19E331C-8097-4049-94D1-6F973A89DA4B}");
  using Base = IUnknown;
  // Only the double is an output the style fills; pExtra is never written, as the comment above
  // says.
  virtual HRESULT GetStat(LONG kind, double* pValue, void* pExtra) = 0;

 protected:
  ~IVXMakeStat() = default;
};

struct IVXText : IUnknown {
  static constexpr IID iid = MakeGuid("{F7B7F728-B92A-4196-91B8-BE3A2FA42CA5}");
  using Base = IUnknown;
  // Takes the nine-float duration record by value.
  virtual HRESULT SetTextDurations(_VX_TEXT_DURATION durations) = 0;
  virtual HRESULT GetInfo(BSTR* pInternalName, BSTR* pLocalName, BSTR* pDescription) = 0;
  virtual HRESULT SetString(BSTR textString) = 0;
  virtual HRESULT GetString(BSTR* pTextString) = 0;
  virtual HRESULT SetFont(BSTR textFont) = 0;
  virtual HRESULT GetFont(BSTR* pTextFont) = 0;
  virtual HRESULT SetColor(ULONG color) = 0;
  virtual HRESULT GetColor(ULONG* pColor) = 0;
  virtual HRESULT SetBkColor(ULONG bkColor) = 0;
  virtual HRESULT GetBkColor(ULONG* pBkColor) = 0;
  virtual HRESULT SetImage(BSTR imageFileName) = 0;
  virtual HRESULT SetVideo(BSTR videoFileName) = 0;
  virtual HRESULT SetParamType(ULONG dwType) = 0;
  virtual HRESULT GetParamType(ULONG* pdwType) = 0;
  virtual HRESULT GetDuration(float* pTextDur) = 0;
  virtual HRESULT ConstructText() = 0;
  virtual HRESULT SetTimelineFormat(VX_VIDEO_FORMAT videoFormat, VX_AUDIO_FORMAT audioFormat) = 0;
  virtual HRESULT RenderText(IAMTimeline** ppTimeline, LONG bPreview) = 0;

 protected:
  ~IVXText() = default;
};

// The eighteen methods of IVXText in the same table, then three more.
struct IVXText2 : IVXText {
  static constexpr IID iid = MakeGuid("{45CA8DC3-5317-4A86-8555-378819B2F1E7}");
  using Base = IVXText;
  // The same three locale methods and signatures as IVXStyle, appended after IVXText's eighteen
  // methods.
  virtual HRESULT SetLocale(ULONG locale) = 0;
  virtual HRESULT GetLocale(ULONG* pLocale) = 0;
  virtual HRESULT GetLocaleList(ULONG* pLocales, UINT* pCount) = 0;

 protected:
  ~IVXText2() = default;
};

// Each IID_ constant is the interface's own iid member, so the two names can never differ.
inline constexpr IID IID_IVXStyle = IVXStyle::iid;
inline constexpr IID IID_IVXMakeStat = IVXMakeStat::iid;
inline constexpr IID IID_IVXText = IVXText::iid;
inline constexpr IID IID_IVXText2 = IVXText2::iid;
inline constexpr IID IID_IVXStyleEvent = IVXStyleEvent::iid;
inline constexpr IID IID_IVXAppInfo = IVXAppInfo::iid;
inline constexpr IID IID_IVXMediaData = IVXMediaData::iid;
inline constexpr IID IID_IVXMediaSource = IVXMediaSource::iid;
