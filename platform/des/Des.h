// The editing services: the timeline object and its nodes (groups, compositions, tracks, sources,
// transitions, effects), the property setter that carries timed property values to a node's
// transform, the media-type records that describe a group's output format, and the media
// detector. Identifiers, method signatures and record layouts are the platform's; only the
// methods the system calls (and their natural getters) are declared.
//
// Every class registers itself in the in-process class table when libvxdes is loaded;
// `DesRegisterClasses` does it again on demand (for example after a test revoked a class).
#pragma once

#include "platform/com/Com.h"

// ---------------------------------------------------------------------------------------------
// Media types

#pragma pack(push, 1)
// Audio format block (FORMAT_WaveFormatEx). Byte-packed: 18 bytes.
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18);

inline constexpr WORD WAVE_FORMAT_PCM = 1;

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
static_assert(sizeof(RECT) == 16);

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

inline constexpr DWORD BI_RGB = 0;

// Video format block (FORMAT_VideoInfo): 88 bytes.
struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);
static_assert(offsetof(VIDEOINFOHEADER, AvgTimePerFrame) == 40);
static_assert(offsetof(VIDEOINFOHEADER, bmiHeader) == 48);

// A media type. The format block (cbFormat bytes at pbFormat) is allocated with CoTaskMemAlloc and
// owned by the record's holder; FreeMediaType releases it.
struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;
};
static_assert(offsetof(AM_MEDIA_TYPE, formattype) == 44);
static_assert(sizeof(AM_MEDIA_TYPE) == (sizeof(void*) == 8 ? 88 : 72));

// Major types ('vids', 'auds'), subtypes and format types.
inline constexpr GUID MEDIATYPE_Video = MakeGuid("{73646976-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIATYPE_Audio = MakeGuid("{73647561-0000-0010-8000-00AA00389B71}");
inline constexpr GUID MEDIASUBTYPE_RGB8 = MakeGuid("{E436EB7A-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_RGB565 = MakeGuid("{E436EB7B-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_RGB555 = MakeGuid("{E436EB7C-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_RGB24 = MakeGuid("{E436EB7D-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_RGB32 = MakeGuid("{E436EB7E-524F-11CE-9F53-0020AF0BA770}");
inline constexpr GUID MEDIASUBTYPE_ARGB32 = MakeGuid("{773C9AC0-3274-11D0-B724-00AA006C1A01}");
inline constexpr GUID MEDIASUBTYPE_PCM = MakeGuid("{00000001-0000-0010-8000-00AA00389B71}");
inline constexpr GUID FORMAT_VideoInfo = MakeGuid("{05589F80-C356-11CE-BF01-00AA0055595A}");
inline constexpr GUID FORMAT_WaveFormatEx = MakeGuid("{05589F81-C356-11CE-BF01-00AA0055595A}");
inline constexpr GUID FORMAT_None = MakeGuid("{0F6417D6-C318-11D0-A43F-00A0C9223196}");

// Media-type helpers. FreeMediaType releases the format block and the pUnk reference and zeroes
// those fields; CopyMediaType makes a deep copy into an uninitialised record (E_OUTOFMEMORY leaves
// it without a format block); CreateMediaType / DeleteMediaType allocate and free a record on the
// task heap together with its block.
void FreeMediaType(AM_MEDIA_TYPE& mt);
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
void DeleteMediaType(AM_MEDIA_TYPE* mt);

// Error codes of the media services.
inline constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = MakeHResult(0x8004022Fu);
inline constexpr HRESULT VFW_E_NOT_FOUND = MakeHResult(0x80040216u);

// ---------------------------------------------------------------------------------------------
// Timeline

using REFTIME = double;  // seconds

enum TIMELINE_MAJOR_TYPE : LONG {
  TIMELINE_MAJOR_TYPE_COMPOSITE = 1,
  TIMELINE_MAJOR_TYPE_TRACK = 2,
  TIMELINE_MAJOR_TYPE_SOURCE = 4,
  TIMELINE_MAJOR_TYPE_TRANSITION = 8,
  TIMELINE_MAJOR_TYPE_EFFECT = 16,
  TIMELINE_MAJOR_TYPE_GROUP = 128,
};

// One property handed to a property setter: its name, dispatch id and the number of values that
// follow in the DEXTER_VALUE array.
struct DEXTER_PARAM {
  BSTR Name;
  LONG dispID;
  LONG nValues;
};
static_assert(sizeof(DEXTER_PARAM) == sizeof(void*) + 8);

// One timed value: reached at rt (100 ns, relative to the node's start) by a jump or by linear
// interpolation from the previous value.
struct DEXTER_VALUE {
  VARIANT v;
  REFERENCE_TIME rt;
  DWORD dwInterp;
};
static_assert(offsetof(DEXTER_VALUE, rt) == sizeof(VARIANT));
static_assert(sizeof(DEXTER_VALUE) == sizeof(VARIANT) + 16);

inline constexpr DWORD DEXTERF_JUMP = 0;
inline constexpr DWORD DEXTERF_INTERPOLATE = 1;

struct IAMTimelineObj;
struct IPropertySetter;

struct IPropertySetter : IUnknown {
  static constexpr IID iid = MakeGuid("{AE9472BD-B0C3-11D2-8D24-00A0C9441E20}");
  using Base = IUnknown;
  // Appends one property with Param.nValues values. The setter copies the name and the values;
  // the caller keeps (and frees) its own. Properties of the same name are kept, in call order;
  // the transform applies them in that order, so the later one wins.
  virtual HRESULT AddProp(DEXTER_PARAM Param, DEXTER_VALUE* paValue) = 0;
  // Hands out copies of every property (nValues of each are laid out one after the other in
  // *paValue); release them with FreeProps.
  virtual HRESULT GetProps(LONG* pcParams, DEXTER_PARAM** paParam, DEXTER_VALUE** paValue) = 0;
  virtual HRESULT FreeProps(LONG cParams, DEXTER_PARAM* paParam, DEXTER_VALUE* paValue) = 0;
  virtual HRESULT ClearProps() = 0;

 protected:
  ~IPropertySetter() = default;
};
inline constexpr IID IID_IPropertySetter = IPropertySetter::iid;

struct IAMTimelineObj : IUnknown {
  static constexpr IID iid = MakeGuid("{78530B77-61F9-11D2-8CAD-00A024580902}");
  using Base = IUnknown;
  virtual HRESULT GetStartStop(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) = 0;
  virtual HRESULT GetStartStop2(REFTIME* pStart, REFTIME* pStop) = 0;
  virtual HRESULT SetStartStop(REFERENCE_TIME Start, REFERENCE_TIME Stop) = 0;
  virtual HRESULT SetStartStop2(REFTIME Start, REFTIME Stop) = 0;
  virtual HRESULT GetPropertySetter(IPropertySetter** pVal) = 0;
  virtual HRESULT SetPropertySetter(IPropertySetter* newVal) = 0;
  virtual HRESULT GetSubObjectGUID(GUID* pVal) = 0;
  virtual HRESULT SetSubObjectGUID(GUID newVal) = 0;
  virtual HRESULT SetSubObjectGUIDB(BSTR newVal) = 0;
  virtual HRESULT GetSubObjectGUIDB(BSTR* pVal) = 0;
  virtual HRESULT GetTimelineType(TIMELINE_MAJOR_TYPE* pVal) = 0;
  virtual HRESULT GetUserID(LONG* pVal) = 0;
  virtual HRESULT SetUserID(LONG newVal) = 0;
  // The node this one was inserted into (S_FALSE and null when none).
  virtual HRESULT GetParent(IAMTimelineObj** ppResult) = 0;

 protected:
  ~IAMTimelineObj() = default;
};
inline constexpr IID IID_IAMTimelineObj = IAMTimelineObj::iid;

struct IAMTimeline : IUnknown {
  static constexpr IID iid = MakeGuid("{78530B74-61F9-11D2-8CAD-00A024580902}");
  using Base = IUnknown;
  virtual HRESULT CreateEmptyNode(IAMTimelineObj** ppObj, TIMELINE_MAJOR_TYPE Type) = 0;
  virtual HRESULT AddGroup(IAMTimelineObj* pGroup) = 0;
  virtual HRESULT GetGroup(IAMTimelineObj** ppGroup, LONG WhichGroup) = 0;
  virtual HRESULT GetGroupCount(LONG* pCount) = 0;
  virtual HRESULT SetDefaultFPS(double FPS) = 0;
  virtual HRESULT GetDefaultFPS(double* pFPS) = 0;

 protected:
  ~IAMTimeline() = default;
};
inline constexpr IID IID_IAMTimeline = IAMTimeline::iid;

struct IAMTimelineGroup : IUnknown {
  static constexpr IID iid = MakeGuid("{9EED4F00-B8A6-11D2-8023-00C0DF10D434}");
  using Base = IUnknown;
  // The caller frees the format block of *pVal with FreeMediaType.
  virtual HRESULT GetMediaType(AM_MEDIA_TYPE* pVal) = 0;
  virtual HRESULT SetMediaType(AM_MEDIA_TYPE* pVal) = 0;
  virtual HRESULT SetOutputFPS(double FPS) = 0;
  virtual HRESULT GetOutputFPS(double* pFPS) = 0;
  virtual HRESULT SetPreviewMode(BOOL fPreview) = 0;
  virtual HRESULT GetPreviewMode(BOOL* pfPreview) = 0;
  virtual HRESULT GetOutputBuffering(int* pnBuffer) = 0;
  virtual HRESULT SetOutputBuffering(int nBuffer) = 0;

 protected:
  ~IAMTimelineGroup() = default;
};
inline constexpr IID IID_IAMTimelineGroup = IAMTimelineGroup::iid;

// A composition (and a group, which is the top composition of its media type): an ordered list of
// layers, each a track or a composition.
struct IAMTimelineComp : IUnknown {
  static constexpr IID iid = MakeGuid("{EAE58536-622E-11D2-8CAD-00A024580902}");
  using Base = IUnknown;
  // Inserts a track or composition at Priority (0 first); -1, or any priority beyond the last
  // layer, appends it.
  virtual HRESULT VTrackInsBefore(IAMTimelineObj* pVirtualTrack, LONG Priority) = 0;
  virtual HRESULT VTrackGetCount(LONG* pVal) = 0;
  virtual HRESULT GetVTrack(IAMTimelineObj** ppVirtualTrack, LONG Which) = 0;
  // Counts, below and including this composition, the nodes of a type (pVal) and the layers of
  // that enumeration, compositions included (pValWithComps).
  virtual HRESULT GetCountOfType(LONG* pVal, LONG* pValWithComps, TIMELINE_MAJOR_TYPE majortype) = 0;
  // The WhichLayer-th layer of the recursive enumeration counted by pValWithComps.
  virtual HRESULT GetRecursiveLayerOfType(IAMTimelineObj** ppVirtualTrack, LONG WhichLayer,
                                          TIMELINE_MAJOR_TYPE Type) = 0;
  // The direct layer after pVirtualTrack (the first one for null); S_FALSE and null at the end.
  virtual HRESULT GetNextVTrack(IAMTimelineObj* pVirtualTrack, IAMTimelineObj** ppNextVirtualTrack) = 0;

 protected:
  ~IAMTimelineComp() = default;
};
inline constexpr IID IID_IAMTimelineComp = IAMTimelineComp::iid;

struct IAMTimelineVirtualTrack : IUnknown {
  static constexpr IID iid = MakeGuid("{A8ED5F80-C2C7-11D2-8D39-00A0C9441E20}");
  using Base = IUnknown;
  virtual HRESULT TrackGetPriority(LONG* pPriority) = 0;

 protected:
  ~IAMTimelineVirtualTrack() = default;
};
inline constexpr IID IID_IAMTimelineVirtualTrack = IAMTimelineVirtualTrack::iid;

struct IAMTimelineTrack : IUnknown {
  static constexpr IID iid = MakeGuid("{EAE58538-622E-11D2-8CAD-00A024580902}");
  using Base = IUnknown;
  // Adds a source; sources are kept in the order added, overlapping ones included.
  virtual HRESULT SrcAdd(IAMTimelineObj* pSource) = 0;
  virtual HRESULT GetSourcesCount(LONG* pVal) = 0;

 protected:
  ~IAMTimelineTrack() = default;
};
inline constexpr IID IID_IAMTimelineTrack = IAMTimelineTrack::iid;

struct IAMTimelineSrc : IUnknown {
  static constexpr IID iid = MakeGuid("{78530B79-61F9-11D2-8CAD-00A024580902}");
  using Base = IUnknown;
  virtual HRESULT GetMediaTimes(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) = 0;
  virtual HRESULT SetMediaTimes(REFERENCE_TIME Start, REFERENCE_TIME Stop) = 0;
  virtual HRESULT GetMediaName(BSTR* pVal) = 0;
  virtual HRESULT SetMediaName(BSTR newVal) = 0;

 protected:
  ~IAMTimelineSrc() = default;
};
inline constexpr IID IID_IAMTimelineSrc = IAMTimelineSrc::iid;

struct IAMTimelineEffectable : IUnknown {
  static constexpr IID iid = MakeGuid("{EAE58537-622E-11D2-8CAD-00A024580902}");
  using Base = IUnknown;
  // Inserts an effect at priority (0 first); -1, or any priority beyond the last, appends it.
  virtual HRESULT EffectInsBefore(IAMTimelineObj* pFX, LONG priority) = 0;
  virtual HRESULT EffectGetCount(LONG* pCount) = 0;
  virtual HRESULT GetEffect(IAMTimelineObj** ppFx, LONG Which) = 0;

 protected:
  ~IAMTimelineEffectable() = default;
};
inline constexpr IID IID_IAMTimelineEffectable = IAMTimelineEffectable::iid;

struct IAMTimelineEffect : IUnknown {
  static constexpr IID iid = MakeGuid("{BCE0C264-622D-11D2-8CAD-00A024580902}");
  using Base = IUnknown;
  virtual HRESULT EffectGetPriority(LONG* pVal) = 0;

 protected:
  ~IAMTimelineEffect() = default;
};
inline constexpr IID IID_IAMTimelineEffect = IAMTimelineEffect::iid;

struct IAMTimelineTransable : IUnknown {
  static constexpr IID iid = MakeGuid("{378FA386-622E-11D2-8CAD-00A024580902}");
  using Base = IUnknown;
  // Adds a transition; transitions are kept in the order added.
  virtual HRESULT TransAdd(IAMTimelineObj* pTrans) = 0;
  virtual HRESULT TransGetCount(LONG* pCount) = 0;

 protected:
  ~IAMTimelineTransable() = default;
};
inline constexpr IID IID_IAMTimelineTransable = IAMTimelineTransable::iid;

struct IAMTimelineTrans : IUnknown {
  static constexpr IID iid = MakeGuid("{BCE0C265-622D-11D2-8CAD-00A024580902}");
  using Base = IUnknown;
  virtual HRESULT GetSwapInputs(BOOL* pVal) = 0;
  virtual HRESULT SetSwapInputs(BOOL pVal) = 0;

 protected:
  ~IAMTimelineTrans() = default;
};
inline constexpr IID IID_IAMTimelineTrans = IAMTimelineTrans::iid;

// ---------------------------------------------------------------------------------------------
// Media detector

struct IMediaDet : IUnknown {
  static constexpr IID iid = MakeGuid("{65BD0710-24D2-4FF7-9324-ED2E5D3ABAFA}");
  using Base = IUnknown;
  // Number of audio and video streams of the file (E_INVALIDARG when no file is open).
  virtual HRESULT get_OutputStreams(LONG* pVal) = 0;
  virtual HRESULT get_CurrentStream(LONG* pVal) = 0;
  virtual HRESULT put_CurrentStream(LONG newVal) = 0;
  // MEDIATYPE_Video or MEDIATYPE_Audio of the current stream.
  virtual HRESULT get_StreamType(GUID* pVal) = 0;
  // Length of the current stream in seconds.
  virtual HRESULT get_StreamLength(double* pVal) = 0;
  virtual HRESULT get_Filename(BSTR* pVal) = 0;
  // Opens the file: HRESULT of ERROR_FILE_NOT_FOUND for a missing file, VFW_E_INVALID_FILE_FORMAT
  // for one that is not a media file.
  virtual HRESULT put_Filename(BSTR newVal) = 0;
  // Frames per second of the current (video) stream.
  virtual HRESULT get_FrameRate(double* pVal) = 0;

 protected:
  ~IMediaDet() = default;
};
inline constexpr IID IID_IMediaDet = IMediaDet::iid;

// ---------------------------------------------------------------------------------------------
// Classes

inline constexpr CLSID CLSID_AMTimeline = MakeGuid("{78530B75-61F9-11D2-8CAD-00A024580902}");
inline constexpr CLSID CLSID_PropertySetter = MakeGuid("{ADF95821-DED7-11D2-ACBE-0080C75E246E}");
inline constexpr CLSID CLSID_ColorSource = MakeGuid("{0CFDD070-581A-11D2-9EE6-006008039E37}");
inline constexpr CLSID CLSID_AudMixer = MakeGuid("{036A9790-C153-11D2-9EF7-006008039E37}");
inline constexpr CLSID CLSID_MediaDet = MakeGuid("{65BD0711-24D2-4FF7-9324-ED2E5D3ABAFA}");

// Registers (again) the timeline, property setter, colour source, audio mixer and media detector
// classes in the in-process class table.
void DesRegisterClasses();
