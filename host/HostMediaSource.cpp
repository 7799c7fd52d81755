/*
 * Implements one media list entry as COM getters and setters over a MediaItem, answering the
 * source, rotation and picture key-frame interfaces. Every call first passes control_->Enter with
 * its qualified name and returns that failure before checking anything else. Highlights,
 * exclusions and inclusions are three vectors of MediaRange that share the same helpers for
 * append, count, read and remove, so they share one set of index and range rules. Setters that
 * take a range reject it before changing any field.
 */
#include "host/HostMediaSource.h"

#include <cmath>

#include "host/HostText.h"

namespace {

// A range is accepted when both ends are finite, the start is at least 0 and the end is not before
// the start. An empty range such as {5,5} is allowed.
bool ValidRange(const _VX_TIME_RANGE& r) {
  return std::isfinite(r.ctStart) && std::isfinite(r.ctEnd) && r.ctStart >= 0.0f && r.ctEnd >= r.ctStart;
}

_VX_TIME_RANGE ToVx(const MediaRange& r) { return _VX_TIME_RANGE{r.start, r.end}; }

// The output pointer is checked before the index, so a null out is E_POINTER even for a bad index.
// Indices run from 0 to size-1.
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

// An invalid range leaves the list unchanged and returns E_INVALIDARG.
HRESULT Append(std::vector<MediaRange>& list, const _VX_TIME_RANGE& r) {
  if (!ValidRange(r)) return E_INVALIDARG;
  list.push_back({r.ctStart, r.ctEnd});
  return S_OK;
}

// Converts UTF-8 to UTF-16 and allocates with an explicit length, so the whole converted text is
// kept. A null allocation is reported as E_OUTOFMEMORY.
HRESULT NewBstr(const std::string& text, BSTR* out) {
  std::wstring w = HostUtf8ToWide(text);
  *out = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HostMediaSource::HostMediaSource(MediaItem item, std::shared_ptr<HostControl> control)
    : item_(std::move(item)), control_(std::move(control)) {}

ComPtr<HostMediaSource> HostMediaSource::Create(MediaItem item, std::shared_ptr<HostControl> control) {
  return ComPtr<HostMediaSource>(new HostMediaSource(std::move(item), std::move(control)));
}

HRESULT HostMediaSource::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (HRESULT hr = control_->Enter("IVXMediaSource::QueryInterface"); FAILED(hr)) return hr;
  if (control_->IsRefused(riid)) return E_NOINTERFACE;
  // The key-frame interface is offered only when the item has key frames, after the control's own
  // refusal list has been checked.
  if (riid == IID_IVXImageKeyFrames && !item_.hasKeyFrames) return E_NOINTERFACE;
  return ComObject::QueryInterface(riid, ppv);
}

HRESULT HostMediaSource::SetType(_VX_SOURCE_TYPE srcType) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::SetType"); FAILED(hr)) return hr;
  // Only these five types are accepted; any other value returns E_INVALIDARG and leaves the type
  // unchanged.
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
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetType"); FAILED(hr)) return hr;
  if (!pSrcType) return E_POINTER;
  *pSrcType = item_.type;
  return S_OK;
}

HRESULT HostMediaSource::SetPath(BSTR descPath) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::SetPath"); FAILED(hr)) return hr;
  item_.description = HostWideToUtf8(BstrView(descPath));
  return S_OK;
}

HRESULT HostMediaSource::SetFile(BSTR name) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::SetFile"); FAILED(hr)) return hr;
  item_.file = HostWideToUtf8(BstrView(name));
  return S_OK;
}

HRESULT HostMediaSource::SetClip(BSTR name, _VX_TIME_RANGE range) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::SetClip"); FAILED(hr)) return hr;
  // The range is checked before the name is stored, so a rejected call changes neither file nor
  // range.
  if (!ValidRange(range)) return E_INVALIDARG;
  item_.file = HostWideToUtf8(BstrView(name));
  item_.range = {range.ctStart, range.ctEnd};
  return S_OK;
}

HRESULT HostMediaSource::GetName(BSTR* pName, BSTR* pDescName) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetName"); FAILED(hr)) return hr;
  // Either output may be null but not both. Both strings are allocated before either is written;
  // if the second allocation fails the first is freed, so on failure the caller's outputs are
  // untouched.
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
  if (HRESULT hr = control_->Enter("IVXMediaSource::SetIndex"); FAILED(hr)) return hr;
  // Stored as given with no range check; AssignIndex writes the same field.
  index_ = lIndex;
  return S_OK;
}

HRESULT HostMediaSource::GetIndex(LONG* pIndex) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetIndex"); FAILED(hr)) return hr;
  if (!pIndex) return E_POINTER;
  *pIndex = index_;
  return S_OK;
}

HRESULT HostMediaSource::SetHighlight(_VX_TIME_RANGE range) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::SetHighlight"); FAILED(hr)) return hr;
  return Append(item_.highlights, range);
}

HRESULT HostMediaSource::GetCountHighlights(LONG* pCountHL) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetCountHighlights"); FAILED(hr)) return hr;
  return Count(item_.highlights, pCountHL);
}

HRESULT HostMediaSource::GetShotBoundCount(LONG* pCount) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetShotBoundCount"); FAILED(hr)) return hr;
  if (!pCount) return E_POINTER;
  *pCount = static_cast<LONG>(item_.video.shotBounds.size());
  return S_OK;
}

HRESULT HostMediaSource::GetShotBoundAt(LONG index, float* retVal) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetShotBoundAt"); FAILED(hr)) return hr;
  if (!retVal) return E_POINTER;
  // Indices run from 0 to the number of shot bounds minus 1.
  if (index < 0 || static_cast<size_t>(index) >= item_.video.shotBounds.size()) return E_INVALIDARG;
  *retVal = item_.video.shotBounds[static_cast<size_t>(index)];
  return S_OK;
}

HRESULT HostMediaSource::GetHighlightAt(LONG index, _VX_TIME_RANGE* pHLTime) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetHighlightAt"); FAILED(hr)) return hr;
  return GetAt(item_.highlights, index, pHLTime);
}

HRESULT HostMediaSource::RemoveHighlightAt(LONG index, _VX_TIME_RANGE* pHLTime) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::RemoveHighlightAt"); FAILED(hr)) return hr;
  return RemoveAt(item_.highlights, index, pHLTime);
}

HRESULT HostMediaSource::SetExclusion(_VX_TIME_RANGE range) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::SetExclusion"); FAILED(hr)) return hr;
  return Append(item_.exclusions, range);
}

HRESULT HostMediaSource::GetCountExclusions(LONG* pCountExc) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetCountExclusions"); FAILED(hr)) return hr;
  return Count(item_.exclusions, pCountExc);
}

HRESULT HostMediaSource::GetExclusionAt(LONG index, _VX_TIME_RANGE* pExcTime) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetExclusionAt"); FAILED(hr)) return hr;
  return GetAt(item_.exclusions, index, pExcTime);
}

HRESULT HostMediaSource::RemoveExclusionAt(LONG index, _VX_TIME_RANGE* pHLTime) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::RemoveExclusionAt"); FAILED(hr)) return hr;
  return RemoveAt(item_.exclusions, index, pHLTime);
}

HRESULT HostMediaSource::SetInclusion(_VX_TIME_RANGE range) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::SetInclusion"); FAILED(hr)) return hr;
  return Append(item_.inclusions, range);
}

HRESULT HostMediaSource::GetCountInclusions(LONG* pCountIn) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetCountInclusions"); FAILED(hr)) return hr;
  return Count(item_.inclusions, pCountIn);
}

HRESULT HostMediaSource::GetInclusionAt(LONG index, _VX_TIME_RANGE* pInTime) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetInclusionAt"); FAILED(hr)) return hr;
  return GetAt(item_.inclusions, index, pInTime);
}

HRESULT HostMediaSource::RemoveInclusionAt(LONG index, _VX_TIME_RANGE* pHLTime) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::RemoveInclusionAt"); FAILED(hr)) return hr;
  return RemoveAt(item_.inclusions, index, pHLTime);
}

HRESULT HostMediaSource::SetHasSync(LONG bHasSync) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::SetHasSync"); FAILED(hr)) return hr;
  item_.hasSync = bHasSync != 0;
  return S_OK;
}

HRESULT HostMediaSource::GetHasSync(LONG* pHasSync) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetHasSync"); FAILED(hr)) return hr;
  if (!pHasSync) return E_POINTER;
  *pHasSync = item_.hasSync ? 1 : 0;
  return S_OK;
}

HRESULT HostMediaSource::GetNeedToAnalyse(LONG* pNeedToAnalyse) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetNeedToAnalyse"); FAILED(hr)) return hr;
  if (!pNeedToAnalyse) return E_POINTER;
  *pNeedToAnalyse = item_.needToAnalyse ? 1 : 0;
  return S_OK;
}

HRESULT HostMediaSource::SetDuration(float duration) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::SetDuration"); FAILED(hr)) return hr;
  if (!std::isfinite(duration) || duration < 0.0f) return E_INVALIDARG;
  item_.duration = duration;
  return S_OK;
}

HRESULT HostMediaSource::GetDuration(float* pDuration) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetDuration"); FAILED(hr)) return hr;
  if (!pDuration) return E_POINTER;
  *pDuration = item_.duration;
  return S_OK;
}

HRESULT HostMediaSource::GetNonExcludeDur(float* pNonExcludeDur) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetNonExcludeDur"); FAILED(hr)) return hr;
  if (!pNonExcludeDur) return E_POINTER;
  float total = 0.0f;
  // Sums the lengths of the ranges NonExcludedRanges gives; for {0,4} and {6,10} the result is 8.
  for (const MediaRange& r : item_.NonExcludedRanges()) total += r.end - r.start;
  *pNonExcludeDur = total;
  return S_OK;
}

HRESULT HostMediaSource::GetEstAnalysisDur(float* pEstAnalysisDur) {
  if (HRESULT hr = control_->Enter("IVXMediaSource::GetEstAnalysisDur"); FAILED(hr)) return hr;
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
  // pTime is the only optional output; the four edges are required.
  if (!pLeft || !pTop || !pRight || !pBottom) return E_POINTER;
  // A mismatched type fails here, while GetKeyCount gives 0 for the same case, so a count of 0
  // never leads to a valid index.
  if (!item_.hasKeyFrames || type != item_.keyType || index < 0 || static_cast<size_t>(index) >= item_.keys.size()) {
    return E_INVALIDARG;
  }
  const PictureKey& k = item_.keys[static_cast<size_t>(index)];
  *pLeft = k.left;
  *pTop = k.top;
  *pRight = k.right;
  *pBottom = k.bottom;
  // The time is multiplied by 1e7 and truncated by the cast, so 1.5 gives 15000000 and 0.00000015
  // gives 1.
  if (pTime) *pTime = static_cast<LONGLONG>(k.time * 1.0e7);
  return S_OK;
}

HRESULT HostMediaSource::GetKeyType(LONG* pType) {
  if (HRESULT hr = control_->Enter("IVXImageKeyFrames::GetKeyType"); FAILED(hr)) return hr;
  if (!pType) return E_POINTER;
  *pType = item_.keyType;
  return S_OK;
}
