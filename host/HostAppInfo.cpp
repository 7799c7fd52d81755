#include "host/HostAppInfo.h"

#define VX_ENTER(itf, name)                                        \
  do {                                                             \
    HRESULT enterHr_ = session_->Control().Enter(itf "::" name);   \
    if (FAILED(enterHr_)) return enterHr_;                         \
  } while (0)

HostAppInfo::HostAppInfo(std::shared_ptr<HostSession> session)
    : session_(std::move(session)), mediaData_(new HostMediaData(session_)) {}

HRESULT HostAppInfo::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  VX_ENTER("IVXAppInfo", "QueryInterface");
  if (session_->Control().IsRefused(riid)) return E_NOINTERFACE;
  return ComObject::QueryInterface(riid, ppv);
}

HRESULT HostAppInfo::GetDataDllVersion(LONG* pVersion) {
  VX_ENTER("IVXAppInfo", "GetDataDllVersion");
  if (!pVersion) return E_POINTER;
  *pVersion = session_->GetProject().dataDllVersion;
  return S_OK;
}

HRESULT HostAppInfo::SetupMediaData() {
  VX_ENTER("IVXAppInfo", "SetupMediaData");
  return S_OK;
}

HRESULT HostAppInfo::ResetCache() {
  VX_ENTER("IVXAppInfo", "ResetCache");
  return S_OK;
}

HRESULT HostAppInfo::GetRefMusicDuration(float* musicDur) {
  VX_ENTER("IVXAppInfo", "GetRefMusicDuration");
  if (!musicDur) return E_POINTER;
  *musicDur = session_->ReferenceMusicDuration();
  return S_OK;
}

HRESULT HostAppInfo::GetRefVideoDuration(float* videoDur) {
  VX_ENTER("IVXAppInfo", "GetRefVideoDuration");
  if (!videoDur) return E_POINTER;
  *videoDur = session_->TotalVideoDuration();
  return S_OK;
}

HRESULT HostAppInfo::GetMediaData(IVXMediaData** ppMediaData) {
  VX_ENTER("IVXAppInfo", "GetMediaData");
  if (!ppMediaData) return E_POINTER;
  *ppMediaData = mediaData_.Get();
  mediaData_->AddRef();
  return S_OK;
}

HRESULT HostAppInfo::GetVideoVXRQVersion(LONG* pVersion) {
  VX_ENTER("IVXAppInfo", "GetVideoVXRQVersion");
  if (!pVersion) return E_POINTER;
  *pVersion = session_->GetProject().videoRQVersion;
  return S_OK;
}

HRESULT HostAppInfo::GetMusicVXRQVersion(LONG* pVersion) {
  VX_ENTER("IVXAppInfo", "GetMusicVXRQVersion");
  if (!pVersion) return E_POINTER;
  *pVersion = session_->GetProject().musicRQVersion;
  return S_OK;
}

HRESULT HostAppInfo::GetDuration(float* pDuration) {
  VX_ENTER("IVXUserPrefs", "GetDuration");
  if (!pDuration) return E_POINTER;
  *pDuration = session_->Preferences().duration;
  return S_OK;
}

HRESULT HostAppInfo::GetShuffle(double* pShuffle) {
  VX_ENTER("IVXUserPrefs", "GetShuffle");
  if (!pShuffle) return E_POINTER;
  *pShuffle = session_->Preferences().shuffle;
  return S_OK;
}

HRESULT HostAppInfo::GetSeed(ULONG* pSeed) {
  VX_ENTER("IVXUserPrefs", "GetSeed");
  if (!pSeed) return E_POINTER;
  *pSeed = session_->Preferences().seed;
  return S_OK;
}

HRESULT HostAppInfo::GetFlags(ULONG* pFlags) {
  VX_ENTER("IVXUserPrefs", "GetFlags");
  if (!pFlags) return E_POINTER;
  *pFlags = session_->Preferences().flags;
  return S_OK;
}

HRESULT HostAppInfo::GetCount(LONG type, LONG* pCount) {
  VX_ENTER("IVXSourceList", "GetCount");
  if (!pCount) return E_POINTER;
  *pCount = session_->CountOf(type);
  return S_OK;
}

HRESULT HostAppInfo::GetSource(LONG type, LONG index, IVXMediaSource** ppSource) {
  VX_ENTER("IVXSourceList", "GetSource");
  if (!ppSource) return E_POINTER;
  *ppSource = nullptr;
  HostMediaSource* s = session_->SourceOf(type, index);
  if (!s) return E_INVALIDARG;
  s->AddRef();
  *ppSource = s;
  return S_OK;
}
