// The host application's analysis objects and its further COM interfaces.
//
// The six analysis interfaces are plain abstract classes: no reference counting through IUnknown
// and no result codes. Every object a caller receives from them (or from IVXMediaData's handle
// getters) is the caller's, and is given back by exactly one call of its own `Release`. Lists are
// read as a count first, then a fill of exactly that many elements into the caller's buffer. All
// times are seconds. "The selected item/track" is the one last chosen with SelectItem/SelectTrack.
//
// The four COM interfaces at the end are reached by QueryInterface: IVXUserPrefs and
// IVXSourceList on the IVXAppInfo object, IVXImageKeyFrames and IVXMediaSource2 on a source.
//
// Method order is the vtable order both sides rely on; do not reorder.
#pragma once

#include "interfaces/vxstyle.h"
#include "platform/com/Com.h"

struct IVideoData;
struct IMusicData;
struct ISlice;
struct ITimedData;
struct IAudioInfo;

// Creates new, empty analysis objects; reached through IVXMediaData::GetInterfaceObjectFactory.
struct IVXInterfaceObjectFactory {
  virtual void Release() = 0;
  virtual IVideoData* CreateVideoData() = 0;
  virtual IMusicData* CreateMusicData() = 0;
  virtual ISlice* CreateSlice() = 0;
  virtual ITimedData* CreateTimedData() = 0;

 protected:
  ~IVXInterfaceObjectFactory() = default;
};

// The video clips and pictures of the production, items numbered from 0 in the order of the
// media list (clips and pictures together). Per-item calls answer for the selected item.
struct IVideoData {
  virtual void Release() = 0;
  virtual void SelectItem(int item) = 0;
  virtual int GetItemCount() = 0;
  virtual int GetPictureCount() = 0;
  // Length of the selected item's file name in bytes (UTF-8), without the terminating zero.
  virtual int GetItemNameLength() = 0;
  // Writes the file name and a terminating zero: the buffer holds GetItemNameLength() + 1 bytes.
  virtual void GetItemName(char* name) = 0;
  virtual int GetSliceCount() = 0;
  // Fills GetSliceCount() new slice objects, each the caller's to release.
  virtual void GetSlices(ISlice** slices) = 0;
  virtual int GetShotBoundCount() = 0;
  virtual void GetShotBounds(float* times) = 0;
  virtual float GetTotalVideoDuration() = 0;
  virtual int GetItemID() = 0;
  // True for a video clip, false for a picture.
  virtual bool IsVideo(int item) = 0;
  // Number of (start, end) pairs; the fill writes 2 x count floats, start then end of each.
  virtual int GetHighlightCount() = 0;
  virtual void GetHighlights(float* pairs) = 0;
  virtual int GetRangeCount() = 0;
  virtual void GetRanges(float* pairs) = 0;
  virtual float GetItemStart() = 0;
  virtual float GetItemEnd() = 0;
  // The first call of every construction.
  virtual void BeginConstruction() = 0;

 protected:
  ~IVideoData() = default;
};

// The music tracks of the production and their analysis.
struct IMusicData {
  virtual void Release() = 0;
  virtual float GetDuration() = 0;
  virtual void SetDuration(float duration) = 0;
  virtual void SelectTrack(int track) = 0;
  virtual int GetTrackCount() = 0;
  // Identifier of the selected track.
  virtual int GetTrackID() = 0;
  // Length in bytes (UTF-8) of the track's file name, without the terminating zero.
  virtual int GetTrackNameLength(int track) = 0;
  // Writes the name and a terminating zero: the buffer holds GetTrackNameLength(track) + 1 bytes.
  virtual void GetTrackName(int track, char* name) = 0;
  // Series over [start, end] of the production's music; each returned object is the caller's.
  virtual ITimedData* GetTempoSeries(float start, float end) = 0;  // beats per minute
  virtual float GetTempo() = 0;
  virtual ITimedData* GetBeatSeries(float start, float end) = 0;   // beat strengths
  virtual ITimedData* GetEventSeries(float start, float end) = 0;  // event strengths
  virtual ITimedData* GetLevelSeries(float start, float end) = 0;  // loudness 0..1
  // Start and fade points of the selected track; the caller's object.
  virtual IAudioInfo* GetAudioInfo() = 0;
  // The track's 16-bit sample peaks.
  virtual void GetPeaks(int track, short* minimum, short* maximum) = 0;
  virtual void SetStyleValue(float value) = 0;
  virtual void ApplyOption10() = 0;
  virtual void ApplyOption20() = 0;
  virtual void ApplyOption100() = 0;
  virtual void SetSilentDuration(float duration) = 0;

 protected:
  ~IMusicData() = default;
};

// A series of (time, value) points in ascending time.
struct ITimedData {
  virtual void Release() = 0;
  virtual float ValueAt(float t) = 0;
  virtual void GetPoint(int index, float* time, float* value) = 0;
  virtual int GetCount() = 0;
  virtual void GetTimes(float* times) = 0;
  virtual void GetValues(float* values) = 0;

 protected:
  ~ITimedData() = default;
};

// A stretch of a video item with its colour signature and features, or (made by the factory)
// a target descriptor whose features the engine sets.
struct ISlice {
  virtual void Release() = 0;
  virtual float GetStart() = 0;
  virtual float GetEnd() = 0;
  virtual int GetSignatureSize() = 0;
  virtual void GetSignature(unsigned short* counts) = 0;  // 16-bit colour counts
  virtual int GetIndexedValueCount(int which) = 0;
  virtual int GetFeatureCount() = 0;
  virtual void GetIndexedValues(int which, float* values) = 0;
  virtual void GetFeatures(float* features) = 0;
  virtual void SetFeature2(float value) = 0;
  virtual void SetFeature3(float value) = 0;
  virtual void SetFeature4(float value) = 0;
  virtual void SetFeatures01(float feature0, float feature1) = 0;

 protected:
  ~ISlice() = default;
};

// The start and fade points of one music track, each as a media time and a timeline time.
struct IAudioInfo {
  virtual void Release() = 0;
  virtual void GetStart(float* mediaTime, float* timelineTime) = 0;
  virtual void GetFadeInStart(float* mediaTime, float* timelineTime) = 0;
  virtual void GetFadeInEnd(float* mediaTime, float* timelineTime) = 0;
  virtual void GetFadeOutStart(float* mediaTime, float* timelineTime) = 0;
  virtual void GetFadeOutEnd(float* mediaTime, float* timelineTime) = 0;
  virtual void GetEnd(float* mediaTime, float* timelineTime) = 0;

 protected:
  ~IAudioInfo() = default;
};

// ---- COM interfaces reached by QueryInterface ----------------------------------------------------

// The user's preferences, on the IVXAppInfo object.
struct IVXUserPrefs : IUnknown {
  static constexpr IID iid = MakeGuid("{0BB6A045-6B58-41F1-BAD2-9D73FB74E506}");
  using Base = IUnknown;
  virtual HRESULT GetDuration(float* pDuration) = 0;  // wanted duration, seconds
  virtual HRESULT GetShuffle(double* pShuffle) = 0;
  virtual HRESULT GetSeed(ULONG* pSeed) = 0;
  virtual HRESULT GetFlags(ULONG* pFlags) = 0;

 protected:
  ~IVXUserPrefs() = default;
};

// Type mask of IVXSourceList for video clips and pictures numbered together in one sequence
// (the numbering of IVideoData's items).
inline constexpr LONG VX_SOURCE_TYPE_VISUAL = VX_SOURCE_TYPE_VIDEO | VX_SOURCE_TYPE_IMAGE;

// The media list, on the IVXAppInfo object. `type` is a mask of _VX_SOURCE_TYPE bits; sources
// of all kinds in the mask are numbered together in list order.
struct IVXSourceList : IUnknown {
  static constexpr IID iid = MakeGuid("{B0440532-A8C6-48B3-89AF-CC808A68150A}");
  using Base = IUnknown;
  virtual HRESULT GetCount(LONG type, LONG* pCount) = 0;
  virtual HRESULT GetSource(LONG type, LONG index, IVXMediaSource** ppSource) = 0;

 protected:
  ~IVXSourceList() = default;
};

// Key type given by IVXImageKeyFrames::GetKeyType: 0 a region of interest (its first rectangle),
// 3 the host's own key frames; 1 and 2 carry nothing usable.
inline constexpr LONG VX_KEY_TYPE_REGION = 0;
inline constexpr LONG VX_KEY_TYPE_HOST = 3;

// How the host wants a picture animated, on a picture source. Rectangles are fractions (0..1) of
// the picture's width and height.
struct IVXImageKeyFrames : IUnknown {
  static constexpr IID iid = MakeGuid("{82706419-1F40-41DB-8C01-34B6352CCB99}");
  using Base = IUnknown;
  virtual HRESULT GetKeyCount(LONG type, LONG* pCount) = 0;
  // `pTime` receives the key's time in 100-ns units; the engine does not read it.
  virtual HRESULT GetKey(LONG index, float* pLeft, float* pTop, float* pRight, float* pBottom,
                         LONGLONG* pTime, LONG type) = 0;
  virtual HRESULT GetKeyType(LONG* pType) = 0;

 protected:
  ~IVXImageKeyFrames() = default;
};

// A source's further properties.
struct IVXMediaSource2 : IUnknown {
  static constexpr IID iid = MakeGuid("{EE83A5C7-EAE2-4D64-8D3F-A14943B06777}");
  using Base = IUnknown;
  virtual HRESULT GetRotation(double* pDegrees) = 0;

 protected:
  ~IVXMediaSource2() = default;
};

inline constexpr IID IID_IVXUserPrefs = IVXUserPrefs::iid;
inline constexpr IID IID_IVXSourceList = IVXSourceList::iid;
inline constexpr IID IID_IVXImageKeyFrames = IVXImageKeyFrames::iid;
inline constexpr IID IID_IVXMediaSource2 = IVXMediaSource2::iid;
