// One entry of the host's media list: a video clip, picture, music or audio file with what the
// user set on it (range, highlights, exclusions, sync sound, rotation, key frames) and, for clips
// and music, the host's analysis. Answers IVXMediaSource, IVXMediaSource2 and, for a picture
// with key frames, IVXImageKeyFrames.
#pragma once

#include <memory>

#include "host/HostControl.h"
#include "host/Project.h"
#include "interfaces/vxhost.h"
#include "interfaces/vxstyle.h"

class HostMediaSource : public ComObject<HostMediaSource, IVXMediaSource, IVXMediaSource2, IVXImageKeyFrames> {
 public:
  HostMediaSource(MediaItem item, std::shared_ptr<HostControl> control);

  // A new source with one reference, owned by the caller.
  static ComPtr<HostMediaSource> Create(MediaItem item, std::shared_ptr<HostControl> control);

  const MediaItem& Item() const { return item_; }
  MediaItem& Item() { return item_; }
  // The host numbers its sources in list order.
  void AssignIndex(LONG index) { index_ = index; }

  HRESULT QueryInterface(REFIID riid, void** ppv) override;

  // IVXMediaSource
  HRESULT SetType(_VX_SOURCE_TYPE srcType) override;
  HRESULT GetType(_VX_SOURCE_TYPE* pSrcType) override;
  HRESULT SetPath(BSTR descPath) override;
  HRESULT SetFile(BSTR name) override;
  HRESULT SetClip(BSTR name, _VX_TIME_RANGE range) override;
  HRESULT GetName(BSTR* pName, BSTR* pDescName) override;
  HRESULT SetIndex(LONG lIndex) override;
  HRESULT GetIndex(LONG* pIndex) override;
  HRESULT SetHighlight(_VX_TIME_RANGE range) override;
  HRESULT GetCountHighlights(LONG* pCountHL) override;
  HRESULT GetShotBoundCount(LONG* pCount) override;
  HRESULT GetShotBoundAt(LONG index, float* retVal) override;
  HRESULT GetHighlightAt(LONG index, _VX_TIME_RANGE* pHLTime) override;
  HRESULT RemoveHighlightAt(LONG index, _VX_TIME_RANGE* pHLTime) override;
  HRESULT SetExclusion(_VX_TIME_RANGE range) override;
  HRESULT GetCountExclusions(LONG* pCountExc) override;
  HRESULT GetExclusionAt(LONG index, _VX_TIME_RANGE* pExcTime) override;
  HRESULT RemoveExclusionAt(LONG index, _VX_TIME_RANGE* pHLTime) override;
  HRESULT SetInclusion(_VX_TIME_RANGE range) override;
  HRESULT GetCountInclusions(LONG* pCountIn) override;
  HRESULT GetInclusionAt(LONG index, _VX_TIME_RANGE* pInTime) override;
  HRESULT RemoveInclusionAt(LONG index, _VX_TIME_RANGE* pHLTime) override;
  HRESULT SetHasSync(LONG bHasSync) override;
  HRESULT GetHasSync(LONG* pHasSync) override;
  HRESULT GetNeedToAnalyse(LONG* pNeedToAnalyse) override;
  HRESULT SetDuration(float duration) override;
  HRESULT GetDuration(float* pDuration) override;
  HRESULT GetNonExcludeDur(float* pNonExcludeDur) override;
  HRESULT GetEstAnalysisDur(float* pEstAnalysisDur) override;

  // IVXMediaSource2
  HRESULT GetRotation(double* pDegrees) override;

  // IVXImageKeyFrames
  HRESULT GetKeyCount(LONG type, LONG* pCount) override;
  HRESULT GetKey(LONG index, float* pLeft, float* pTop, float* pRight, float* pBottom, LONGLONG* pTime,
                 LONG type) override;
  HRESULT GetKeyType(LONG* pType) override;

 private:
  MediaItem item_;
  LONG index_ = 0;
  std::shared_ptr<HostControl> control_;
};
