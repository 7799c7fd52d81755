#include "host/HostMediaSource.h"

#include <cmath>

#include "host/HostText.h"

namespace {

bool ValidRange(const _VX_TIME_RANGE& r) {
  return std::isfinite(r.ctStart) && std::isfinite(r.ctEnd) && r.ctStart >= 0.0f && r.ctEnd >= r.ctStart;
}

_VX_TIME_RANGE ToVx(const MediaRange& r) { return _VX_TIME_RANGE{r.start, r.end}; }

HRESULT GetAt(const std::vector<MediaRange>& list, LONG index, _VX_TIME_RANGE* out) {
  if (!out) return E_POINTER;
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return E_INVALIDARG;
  *out = ToVx(list[static_cast<size_t>(index)]);
  return S_OK;
}

// The removed range goes to `out` when it is given.
HRESULT RemoveAt(std::vector<MediaRange>& list, LONG index, _VX_TIME_RANGE* out) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return E_INVALIDARG;
  if (out) *out = ToVx(list[static_cast<size_t>(index)]);
  list.erase(list.begin() + index);
  return S_OK;
}

HRESULT Count(const std::vector<MediaRange>& list, LONG* out) {
  if (!out) return E_POINTER;
  *out = static_cast<LONG>(list.size());
  return S_OK;
}

HRESULT Append(std::vector<MediaRange>& list, const _VX_TIME_RANGE& r) {
  if (!ValidRange(r)) return E_INVALIDARG;
  list.push_back({r.ctStart, r.ctEnd});
  return S_OK;
}

HRESULT NewBstr(const std::string& text, BSTR* out) {
  std::wstring w = HostUtf8ToWide(text);
  *out = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

#define VX_ENTER(name)                                          \
  do {                                                          \
    HRESULT enterHr_ = control_->Enter("IVXMediaSource::" name); \
    if (FAILED(enterHr_)) return enterHr_;                      \
  } while (0)

HostMediaSource::HostMediaSource(MediaItem item, std::shared_ptr<HostControl> control)
    : item_(std::move(item)), control_(std::move(control)) {}

ComPtr<HostMediaSource> HostMediaSource::Create(MediaItem item, std::shared_ptr<HostControl> control) {
  return ComPtr<HostMediaSource>(new HostMediaSource(std::move(item), std::move(control)));
}

HRESULT HostMediaSource::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  VX_ENTER("QueryInterface");
  if (control_->IsRefused(riid)) return E_NOINTERFACE;
  if (riid == IID_IVXImageKeyFrames && !item_.hasKeyFrames) return E_NOINTERFACE;
  return ComObject::QueryInterface(riid, ppv);
}

HRESULT HostMediaSource::SetType(_VX_SOURCE_TYPE srcType) {
  VX_ENTER("SetType");
  switch (srcType) {
    case VX_SOURCE_TYPE_VIDEO:
    case VX_SOURCE_TYPE_IMAGE:
    case VX_SOURCE_TYPE_MUSIC:
    case VX_SOURCE_TYPE_AUDIO:
    case VX_SOURCE_TYPE_UNKNOWN:
      item_.type = srcType;
      return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT HostMediaSource::GetType(_VX_SOURCE_TYPE* pSrcType) {
  VX_ENTER("GetType");
  if (!pSrcType) return E_POINTER;
  *pSrcType = item_.type;
  return S_OK;
}

HRESULT HostMediaSource::SetPath(BSTR descPath) {
  VX_ENTER("SetPath");
  item_.description = HostWideToUtf8(BstrView(descPath));
  return S_OK;
}

HRESULT HostMediaSource::SetFile(BSTR name) {
  VX_ENTER("SetFile");
  item_.file = HostWideToUtf8(BstrView(name));
  return S_OK;
}

HRESULT HostMediaSource::SetClip(BSTR name, _VX_TIME_RANGE range) {
  VX_ENTER("SetClip");
  if (!ValidRange(range)) return E_INVALIDARG;
  item_.file = HostWideToUtf8(BstrView(name));
  item_.range = {range.ctStart, range.ctEnd};
  return S_OK;
}

HRESULT HostMediaSource::GetName(BSTR* pName, BSTR* pDescName) {
  VX_ENTER("GetName");
  if (!pName && !pDescName) return E_POINTER;
  BSTR name = nullptr, desc = nullptr;
  if (pName && FAILED(NewBstr(item_.file, &name))) return E_OUTOFMEMORY;
  if (pDescName && FAILED(NewBstr(item_.description, &desc))) {
    SysFreeString(name);
    return E_OUTOFMEMORY;
  }
  if (pName) *pName = name;
  if (pDescName) *pDescName = desc;
  return S_OK;
}

HRESULT HostMediaSource::SetIndex(LONG lIndex) {
  VX_ENTER("SetIndex");
  index_ = lIndex;
  return S_OK;
}

HRESULT HostMediaSource::GetIndex(LONG* pIndex) {
  VX_ENTER("GetIndex");
  if (!pIndex) return E_POINTER;
  *pIndex = index_;
  return S_OK;
}

HRESULT HostMediaSource::SetHighlight(_VX_TIME_RANGE range) {
  VX_ENTER("SetHighlight");
  return Append(item_.highlights, range);
}

HRESULT HostMediaSource::GetCountHighlights(LONG* pCountHL) {
  VX_ENTER("GetCountHighlights");
  return Count(item_.highlights, pCountHL);
}

HRESULT HostMediaSource::GetShotBoundCount(LONG* pCount) {
  VX_ENTER("GetShotBoundCount");
  if (!pCount) return E_POINTER;
  *pCount = static_cast<LONG>(item_.video.shotBounds.size());
  return S_OK;
}

HRESULT HostMediaSource::GetShotBoundAt(LONG index, float* retVal) {
  VX_ENTER("GetShotBoundAt");
  if (!retVal) return E_POINTER;
  if (index < 0 || static_cast<size_t>(index) >= item_.video.shotBounds.size()) return E_INVALIDARG;
  *retVal = item_.video.shotBounds[static_cast<size_t>(index)];
  return S_OK;
}

HRESULT HostMediaSource::GetHighlightAt(LONG index, _VX_TIME_RANGE* pHLTime) {
  VX_ENTER("GetHighlightAt");
  return GetAt(item_.highlights, index, pHLTime);
}

HRESULT HostMediaSource::RemoveHighlightAt(LONG index, _VX_TIME_RANGE* pHLTime) {
  VX_ENTER("RemoveHighlightAt");
  return RemoveAt(item_.highlights, index, pHLTime);
}

HRESULT HostMediaSource::SetExclusion(_VX_TIME_RANGE range) {
  VX_ENTER("SetExclusion");
  return Append(item_.exclusions, range);
}

HRESULT HostMediaSource::GetCountExclusions(LONG* pCountExc) {
  VX_ENTER("GetCountExclusions");
  return Count(item_.exclusions, pCountExc);
}

HRESULT HostMediaSource::GetExclusionAt(LONG index, _VX_TIME_RANGE* pExcTime) {
  VX_ENTER("GetExclusionAt");
  return GetAt(item_.exclusions, index, pExcTime);
}

HRESULT HostMediaSource::RemoveExclusionAt(LONG index, _VX_TIME_RANGE* pHLTime) {
  VX_ENTER("RemoveExclusionAt");
  return RemoveAt(item_.exclusions, index, pHLTime);
}

HRESULT HostMediaSource::SetInclusion(_VX_TIME_RANGE range) {
  VX_ENTER("SetInclusion");
  return Append(item_.inclusions, range);
}

HRESULT HostMediaSource::GetCountInclusions(LONG* pCountIn) {
  VX_ENTER("GetCountInclusions");
  return Count(item_.inclusions, pCountIn);
}

HRESULT HostMediaSource::GetInclusionAt(LONG index, _VX_TIME_RANGE* pInTime) {
  VX_ENTER("GetInclusionAt");
  return GetAt(item_.inclusions, index, pInTime);
}

HRESULT HostMediaSource::RemoveInclusionAt(LONG index, _VX_TIME_RANGE* pHLTime) {
  VX_ENTER("RemoveInclusionAt");
  return RemoveAt(item_.inclusions, index, pHLTime);
}

HRESULT HostMediaSource::SetHasSync(LONG bHasSync) {
  VX_ENTER("SetHasSync");
  item_.hasSync = bHasSync != 0;
  return S_OK;
}

HRESULT HostMediaSource::GetHasSync(LONG* pHasSync) {
  VX_ENTER("GetHasSync");
  if (!pHasSync) return E_POINTER;
  *pHasSync = item_.hasSync ? 1 : 0;
  return S_OK;
}

HRESULT HostMediaSource::GetNeedToAnalyse(LONG* pNeedToAnalyse) {
  VX_ENTER("GetNeedToAnalyse");
  if (!pNeedToAnalyse) return E_POINTER;
  *pNeedToAnalyse = item_.needToAnalyse ? 1 : 0;
  return S_OK;
}

HRESULT HostMediaSource::SetDuration(float duration) {
  VX_ENTER("SetDuration");
  if (!std::isfinite(duration) || duration < 0.0f) return E_INVALIDARG;
  item_.duration = duration;
  return S_OK;
}

HRESULT HostMediaSource::GetDuration(float* pDuration) {
  VX_ENTER("GetDuration");
  if (!pDuration) return E_POINTER;
  *pDuration = item_.duration;
  return S_OK;
}

HRESULT HostMediaSource::GetNonExcludeDur(float* pNonExcludeDur) {
  VX_ENTER("GetNonExcludeDur");
  if (!pNonExcludeDur) return E_POINTER;
  float total = 0.0f;
  for (const MediaRange& r : item_.NonExcludedRanges()) total += r.end - r.start;
  *pNonExcludeDur = total;
  return S_OK;
}

HRESULT HostMediaSource::GetEstAnalysisDur(float* pEstAnalysisDur) {
  VX_ENTER("GetEstAnalysisDur");
  if (!pEstAnalysisDur) return E_POINTER;
  // Analysis runs at about real time over the part still to analyse.
  *pEstAnalysisDur = item_.needToAnalyse ? item_.duration : 0.0f;
  return S_OK;
}

HRESULT HostMediaSource::GetRotation(double* pDegrees) {
  if (HRESULT hr = control_->Enter("IVXMediaSource2::GetRotation"); FAILED(hr)) return hr;
  if (!pDegrees) return E_POINTER;
  *pDegrees = item_.rotation;
  return S_OK;
}

HRESULT HostMediaSource::GetKeyCount(LONG type, LONG* pCount) {
  if (HRESULT hr = control_->Enter("IVXImageKeyFrames::GetKeyCount"); FAILED(hr)) return hr;
  if (!pCount) return E_POINTER;
  *pCount = (item_.hasKeyFrames && type == item_.keyType) ? static_cast<LONG>(item_.keys.size()) : 0;
  return S_OK;
}

HRESULT HostMediaSource::GetKey(LONG index, float* pLeft, float* pTop, float* pRight, float* pBottom,
                                LONGLONG* pTime, LONG type) {
  if (HRESULT hr = control_->Enter("IVXImageKeyFrames::GetKey"); FAILED(hr)) return hr;
  if (!pLeft || !pTop || !pRight || !pBottom) return E_POINTER;
  if (!item_.hasKeyFrames || type != item_.keyType || index < 0 || static_cast<size_t>(index) >= item_.keys.size()) {
    return E_INVALIDARG;
  }
  const PictureKey& k = item_.keys[static_cast<size_t>(index)];
  *pLeft = k.left;
  *pTop = k.top;
  *pRight = k.right;
  *pBottom = k.bottom;
  if (pTime) *pTime = static_cast<LONGLONG>(k.time * 1.0e7);
  return S_OK;
}

HRESULT HostMediaSource::GetKeyType(LONG* pType) {
  if (HRESULT hr = control_->Enter("IVXImageKeyFrames::GetKeyType"); FAILED(hr)) return hr;
  if (!pType) return E_POINTER;
  *pType = item_.keyType;
  return S_OK;
}
