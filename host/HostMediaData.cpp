/*
 * Implements the style-facing media data object over a shared HostSession. It adds, removes,
 * reorders and finalizes the session's sources, sums shots over the video sources, stores user
 * preferences, and hands out the host-held video, music and factory objects as integer handles.
 * Every public call first passes session_->Control().Enter under its interface-qualified name and
 * returns that failure before checking any argument.
 */
#include "host/HostMediaData.h"

#include <cmath>

#include "host/HostText.h"

namespace {

// True when every range has finite bounds, a start of at least 0 and an end not before its start:
// {2,2} passes, while {3,1} and {-1,4} fail. With n at most 0 no element is read, so a null
// pointer passes.
bool ValidRanges(const _VX_TIME_RANGE* r, LONG n) {
  for (LONG i = 0; i < n; ++i) {
    if (!std::isfinite(r[i].ctStart) || !std::isfinite(r[i].ctEnd) || r[i].ctStart < 0.0f || r[i].ctEnd < r[i].ctStart) {
      return false;
    }
  }
  return true;
}

// Copies n ranges in order; with n of 0 the pointer is never read and the result is empty.
std::vector<MediaRange> ToRanges(const _VX_TIME_RANGE* r, LONG n) {
  std::vector<MediaRange> out;
  for (LONG i = 0; i < n; ++i) out.push_back({r[i].ctStart, r[i].ctEnd});
  return out;
}

// A source of another implementation becomes one of ours through its getters.
HRESULT CopySource(IVXMediaSource* source, MediaItem& item) {
  // Type, name and duration are required: a failure in any of them returns that HRESULT, and
  // SetSource then discards the partly filled item.
  _VX_SOURCE_TYPE type = VX_SOURCE_TYPE_UNKNOWN;
  if (HRESULT hr = source->GetType(&type); FAILED(hr)) return hr;
  item.type = type;
  Bstr name, desc;
  if (HRESULT hr = source->GetName(name.ReleaseAndGetAddressOf(), desc.ReleaseAndGetAddressOf()); FAILED(hr)) return hr;
  item.file = HostWideToUtf8(name.View());
  item.description = HostWideToUtf8(desc.View());
  if (HRESULT hr = source->GetDuration(&item.duration); FAILED(hr)) return hr;
  // The usable range starts as the whole source, so a duration of 12.5 gives {0, 12.5}.
  item.range = {0.0f, item.duration};
  LONG sync = 0;
  // Sync and the three range lists are optional: a failed getter leaves the default rather than
  // failing the copy.
  if (SUCCEEDED(source->GetHasSync(&sync))) item.hasSync = sync != 0;
  // Pairs of member-function pointers let one loop read highlights, exclusions and inclusions into
  // the matching vector. A failed count skips the whole list, and a failed entry skips only that
  // entry.
  struct List {
    HRESULT (IVXMediaSource::*count)(LONG*);
    HRESULT (IVXMediaSource::*at)(LONG, _VX_TIME_RANGE*);
    std::vector<MediaRange>* out;
  };
  for (const List& l : {List{&IVXMediaSource::GetCountHighlights, &IVXMediaSource::GetHighlightAt, &item.highlights},
                        List{&IVXMediaSource::GetCountExclusions, &IVXMediaSource::GetExclusionAt, &item.exclusions},
                        List{&IVXMediaSource::GetCountInclusions, &IVXMediaSource::GetInclusionAt, &item.inclusions}}) {
    LONG n = 0;
    if (FAILED((source->*l.count)(&n))) continue;
    for (LONG i = 0; i < n; ++i) {
      _VX_TIME_RANGE r{};
      if (SUCCEEDED((source->*l.at)(i, &r))) l.out->push_back({r.ctStart, r.ctEnd});
    }
  }
  return S_OK;
}

}  // namespace

HostMediaData::HostMediaData(std::shared_ptr<HostSession> session)
    : session_(std::move(session)),
      video_(new HostVideoData(session_, true)),
      music_(new HostMusicData(session_, true)),
      factory_(new HostObjectFactory(session_->SharedControl(), true)) {}

HostMediaData::~HostMediaData() {
  // The three objects were created host-held and are not deleted here; only the host's hold is
  // dropped, because each handle given out is a separate reference.
  video_->DropHostReference();
  music_->DropHostReference();
  factory_->DropHostReference();
}

HRESULT HostMediaData::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // ppv is cleared before the gate, so every failure, including a refused interface, leaves the
  // caller with null.
  if (HRESULT hr = session_->Control().Enter("IVXMediaData::QueryInterface"); FAILED(hr)) return hr;
  if (session_->Control().IsRefused(riid)) return E_NOINTERFACE;
  return ComObject::QueryInterface(riid, ppv);
}

HRESULT HostMediaData::SetSource(IVXMediaSource* source) {
  if (HRESULT hr = session_->Control().Enter("IVXMediaData::SetSource"); FAILED(hr)) return hr;
  if (!source) return E_POINTER;
  // A source of this host's own class is appended as the same object, so later changes made
  // through it show in the session. Any other implementation is copied once through its getters.
  if (auto* ours = dynamic_cast<HostMediaSource*>(source)) {
    session_->Append(ComPtr<HostMediaSource>(ours));
    return S_OK;
  }
  MediaItem item;
  if (HRESULT hr = CopySource(source, item); FAILED(hr)) return hr;
  session_->Append(HostMediaSource::Create(std::move(item), session_->SharedControl()));
  return S_OK;
}

HRESULT HostMediaData::SetUserPref(ULONG userPref) {
  if (HRESULT hr = session_->Control().Enter("IVXMediaData::SetUserPref"); FAILED(hr)) return hr;
  session_->Preferences().flags = userPref;
  return S_OK;
}

HRESULT HostMediaData::GetShots(_VX_TIME_RANGE* shots, LONG* cActual) {
  if (HRESULT hr = session_->Control().Enter("IVXMediaData::GetShots"); FAILED(hr)) return hr;
  // A null shots buffer is accepted only when no video source has a shot. Shots are written in the
  // same source order that GetCountOfShots sums, so that count gives the number of entries
  // written.
  if (!cActual) return E_POINTER;
  LONG n = 0;
  for (size_t i : session_->Indices(VX_SOURCE_TYPE_VIDEO)) {
    for (const MediaRange& r : session_->Sources()[i]->Item().video.shots) {
      if (!shots) return E_POINTER;
      shots[n++] = _VX_TIME_RANGE{r.start, r.end};
    }
  }
  *cActual = n;
  return S_OK;
}

HRESULT HostMediaData::GetCountOfShots(LONG* pCount) {
  if (HRESULT hr = session_->Control().Enter("IVXMediaData::GetCountOfShots"); FAILED(hr)) return hr;
  if (!pCount) return E_POINTER;
  size_t n = 0;
  for (size_t i : session_->Indices(VX_SOURCE_TYPE_VIDEO)) n += session_->Sources()[i]->Item().video.shots.size();
  *pCount = static_cast<LONG>(n);
  return S_OK;
}

HRESULT HostMediaData::RemoveSource(_VX_SOURCE_TYPE type, LONG index) {
  if (HRESULT hr = session_->Control().Enter("IVXMediaData::RemoveSource"); FAILED(hr)) return hr;
  return session_->Remove(type, index) ? S_OK : E_INVALIDARG;
}

HRESULT HostMediaData::ArrangeSource(_VX_SOURCE_TYPE type, LONG src, LONG tgt) {
  if (HRESULT hr = session_->Control().Enter("IVXMediaData::ArrangeSource"); FAILED(hr)) return hr;
  return session_->Arrange(type, src, tgt) ? S_OK : E_INVALIDARG;
}

HRESULT HostMediaData::FinalizeSource(_VX_SOURCE_TYPE type, _VX_TIME_RANGE* pRange, LONG numRange,
                                      _VX_TIME_RANGE* pRangeHL, LONG numRangeHL) {
  if (HRESULT hr = session_->Control().Enter("IVXMediaData::FinalizeSource"); FAILED(hr)) return hr;
  // Checks run from counts to pointers to values: a negative count is E_INVALIDARG even with null
  // pointers, and a null pointer with a positive count is E_POINTER before any range is read.
  if (numRange < 0 || numRangeHL < 0) return E_INVALIDARG;
  if ((numRange > 0 && !pRange) || (numRangeHL > 0 && !pRangeHL)) return E_POINTER;
  if (!ValidRanges(pRange, numRange) || !ValidRanges(pRangeHL, numRangeHL)) return E_INVALIDARG;
  // The last source of the type takes the usable ranges and highlights the host settled on.
  LONG count = session_->CountOf(type);
  // The target is the last source of the type, at count - 1; if SourceOf gives null the call fails
  // and nothing changes.
  HostMediaSource* s = session_->SourceOf(type, count - 1);
  if (!s) return E_INVALIDARG;
  MediaItem& item = s->Item();
  // Both lists are replaced rather than appended to, so counts of 0 clear them.
  item.video.ranges = ToRanges(pRange, numRange);
  item.explicitRanges = true;
  item.highlights = ToRanges(pRangeHL, numRangeHL);
  return S_OK;
}

HRESULT HostMediaData::GetVideoDPHandle(ULONG_PTR* ppIVideoData) {
  if (HRESULT hr = session_->Control().Enter("IVXMediaData::GetVideoDPHandle"); FAILED(hr)) return hr;
  if (!ppIVideoData) return E_POINTER;
  // GiveOut adds the reference the caller owns before the pointer leaves. The static_cast to
  // IVideoData comes before the integer cast, so the handle holds that interface's address inside
  // the object, which is what casting it back to IVideoData* needs.
  video_->GiveOut();
  *ppIVideoData = reinterpret_cast<ULONG_PTR>(static_cast<IVideoData*>(video_));
  return S_OK;
}

HRESULT HostMediaData::GetMusicDPHandle(ULONG_PTR* ppIMusicData) {
  if (HRESULT hr = session_->Control().Enter("IVXMediaData::GetMusicDPHandle"); FAILED(hr)) return hr;
  if (!ppIMusicData) return E_POINTER;
  // As with the video handle, each call adds a reference, so each handle needs its own Release.
  music_->GiveOut();
  *ppIMusicData = reinterpret_cast<ULONG_PTR>(static_cast<IMusicData*>(music_));
  return S_OK;
}

HRESULT HostMediaData::GetInterfaceObjectFactory(ULONG_PTR* ppIVXInterfaceObjectFactory) {
  if (HRESULT hr = session_->Control().Enter("IVXMediaData::GetInterfaceObjectFactory"); FAILED(hr)) return hr;
  if (!ppIVXInterfaceObjectFactory) return E_POINTER;
  factory_->GiveOut();
  *ppIVXInterfaceObjectFactory = reinterpret_cast<ULONG_PTR>(static_cast<IVXInterfaceObjectFactory*>(factory_));
  return S_OK;
}
