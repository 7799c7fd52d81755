// The host's application object handed to a style: IVXAppInfo, with the user's preferences
// (IVXUserPrefs) and the media list (IVXSourceList) reached from it by QueryInterface.
#pragma once

#include <memory>

#include "host/HostMediaData.h"
#include "host/HostSession.h"
#include "interfaces/vxhost.h"
#include "interfaces/vxstyle.h"

// One object serving three interfaces, so a style reaches preferences and sources by
// QueryInterface on the object it was handed.
class HostAppInfo : public ComObject<HostAppInfo, IVXAppInfo, IVXUserPrefs, IVXSourceList> {
 public:
  explicit HostAppInfo(std::shared_ptr<HostSession> session);

  // Overridden so each query is counted and can be failed or refused through the control.
  HRESULT QueryInterface(REFIID riid, void** ppv) override;

  // IVXAppInfo
  HRESULT GetDataDllVersion(LONG* pVersion) override;
  HRESULT SetupMediaData() override;
  HRESULT ResetCache() override;
  HRESULT GetRefMusicDuration(float* musicDur) override;
  HRESULT GetRefVideoDuration(float* videoDur) override;
  HRESULT GetMediaData(IVXMediaData** ppMediaData) override;
  HRESULT GetVideoVXRQVersion(LONG* pVersion) override;
  HRESULT GetMusicVXRQVersion(LONG* pVersion) override;

  // IVXUserPrefs
  HRESULT GetDuration(float* pDuration) override;
  HRESULT GetShuffle(double* pShuffle) override;
  HRESULT GetSeed(ULONG* pSeed) override;
  HRESULT GetFlags(ULONG* pFlags) override;

  // IVXSourceList
  HRESULT GetCount(LONG type, LONG* pCount) override;
  HRESULT GetSource(LONG type, LONG index, IVXMediaSource** ppSource) override;

  HostSession& Session() const { return *session_; }
  HostMediaData* MediaData() const { return mediaData_.Get(); }

 private:
  // Shared with the media data object, which is built from it.
  std::shared_ptr<HostSession> session_;
  // Made in the constructor and held for this object's life; GetMediaData hands out extra
  // references.
  ComPtr<HostMediaData> mediaData_;
};
