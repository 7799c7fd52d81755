/*
 * Answers the application, preference and source-list calls a style makes, each from the shared
 * session. Every method first passes its call name to the control's Enter, so the call is counted
 * and an injected failure is returned before anything is checked or written. The media data object
 * is made once, with this object, and shared out by reference.
 */
#include "host/HostAppInfo.h"

HostAppInfo::HostAppInfo(std::shared_ptr<HostSession> session)
    : session_(std::move(session)), mediaData_(new HostMediaData(session_)) {}

HRESULT HostAppInfo::QueryInterface(REFIID riid, void** ppv) {
  // *ppv is nulled before Enter, so a failed or refused query still leaves the caller holding
  // null.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (HRESULT hr = session_->Control().Enter("IVXAppInfo::QueryInterface"); FAILED(hr)) return hr;
  // Refusal is checked before the base lookup, so a refused interface answers E_NOINTERFACE even
  // when this object implements it.
  if (session_->Control().IsRefused(riid)) return E_NOINTERFACE;
  return ComObject::QueryInterface(riid, ppv);
}

HRESULT HostAppInfo::GetDataDllVersion(LONG* pVersion) {
  // Enter comes before the null check: a call with a null pointer is still counted, and an
  // injected failure wins over E_POINTER.
  if (HRESULT hr = session_->Control().Enter("IVXAppInfo::GetDataDllVersion"); FAILED(hr)) return hr;
  if (!pVersion) return E_POINTER;
  *pVersion = session_->GetProject().dataDllVersion;
  return S_OK;
}

HRESULT HostAppInfo::SetupMediaData() {
  // Nothing to set up: the call is only counted and can fail by injection.
  if (HRESULT hr = session_->Control().Enter("IVXAppInfo::SetupMediaData"); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT HostAppInfo::ResetCache() {
  if (HRESULT hr = session_->Control().Enter("IVXAppInfo::ResetCache"); FAILED(hr)) return hr;
  return S_OK;
}

HRESULT HostAppInfo::GetRefMusicDuration(float* musicDur) {
  if (HRESULT hr = session_->Control().Enter("IVXAppInfo::GetRefMusicDuration"); FAILED(hr)) return hr;
  if (!musicDur) return E_POINTER;
  *musicDur = session_->ReferenceMusicDuration();
  return S_OK;
}

HRESULT HostAppInfo::GetRefVideoDuration(float* videoDur) {
  if (HRESULT hr = session_->Control().Enter("IVXAppInfo::GetRefVideoDuration"); FAILED(hr)) return hr;
  if (!videoDur) return E_POINTER;
  *videoDur = session_->TotalVideoDuration();
  return S_OK;
}

HRESULT HostAppInfo::GetMediaData(IVXMediaData** ppMediaData) {
  if (HRESULT hr = session_->Control().Enter("IVXAppInfo::GetMediaData"); FAILED(hr)) return hr;
  if (!ppMediaData) return E_POINTER;
  *ppMediaData = mediaData_.Get();
  // The caller gets a reference of its own, which Host::Outstanding counts until the caller
  // releases it.
  mediaData_->AddRef();
  return S_OK;
}

HRESULT HostAppInfo::GetVideoVXRQVersion(LONG* pVersion) {
  if (HRESULT hr = session_->Control().Enter("IVXAppInfo::GetVideoVXRQVersion"); FAILED(hr)) return hr;
  if (!pVersion) return E_POINTER;
  *pVersion = session_->GetProject().videoRQVersion;
  return S_OK;
}

HRESULT HostAppInfo::GetMusicVXRQVersion(LONG* pVersion) {
  if (HRESULT hr = session_->Control().Enter("IVXAppInfo::GetMusicVXRQVersion"); FAILED(hr)) return hr;
  if (!pVersion) return E_POINTER;
  *pVersion = session_->GetProject().musicRQVersion;
  return S_OK;
}

HRESULT HostAppInfo::GetDuration(float* pDuration) {
  // The name recorded is the interface's, IVXUserPrefs, though the same object answers.
  if (HRESULT hr = session_->Control().Enter("IVXUserPrefs::GetDuration"); FAILED(hr)) return hr;
  if (!pDuration) return E_POINTER;
  *pDuration = session_->Preferences().duration;
  return S_OK;
}

HRESULT HostAppInfo::GetShuffle(double* pShuffle) {
  if (HRESULT hr = session_->Control().Enter("IVXUserPrefs::GetShuffle"); FAILED(hr)) return hr;
  if (!pShuffle) return E_POINTER;
  *pShuffle = session_->Preferences().shuffle;
  return S_OK;
}

HRESULT HostAppInfo::GetSeed(ULONG* pSeed) {
  if (HRESULT hr = session_->Control().Enter("IVXUserPrefs::GetSeed"); FAILED(hr)) return hr;
  if (!pSeed) return E_POINTER;
  *pSeed = session_->Preferences().seed;
  return S_OK;
}

HRESULT HostAppInfo::GetFlags(ULONG* pFlags) {
  if (HRESULT hr = session_->Control().Enter("IVXUserPrefs::GetFlags"); FAILED(hr)) return hr;
  if (!pFlags) return E_POINTER;
  *pFlags = session_->Preferences().flags;
  return S_OK;
}

HRESULT HostAppInfo::GetCount(LONG type, LONG* pCount) {
  if (HRESULT hr = session_->Control().Enter("IVXSourceList::GetCount"); FAILED(hr)) return hr;
  if (!pCount) return E_POINTER;
  *pCount = session_->CountOf(type);
  return S_OK;
}

HRESULT HostAppInfo::GetSource(LONG type, LONG index, IVXMediaSource** ppSource) {
  if (HRESULT hr = session_->Control().Enter("IVXSourceList::GetSource"); FAILED(hr)) return hr;
  if (!ppSource) return E_POINTER;
  *ppSource = nullptr;
  HostMediaSource* s = session_->SourceOf(type, index);
  // No source for that type and index gives E_INVALIDARG, with *ppSource left null.
  if (!s) return E_INVALIDARG;
  // Like GetMediaData, the source gains a reference the caller must release.
  s->AddRef();
  *ppSource = s;
  return S_OK;
}
