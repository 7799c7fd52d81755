// The host's media data object: the media list as the style may change it, the shots of all
// clips, and the handles of the video and music analysis and of the analysis-object factory.
// Each handle given out is one more reference, given back by the object's own Release.
#pragma once

#include <memory>

#include "host/HostMusicData.h"
#include "host/HostObjectFactory.h"
#include "host/HostSession.h"
#include "host/HostVideoData.h"
#include "interfaces/vxstyle.h"

class HostMediaData : public ComObject<HostMediaData, IVXMediaData> {
 public:
  explicit HostMediaData(std::shared_ptr<HostSession> session);
  ~HostMediaData() override;

  HRESULT QueryInterface(REFIID riid, void** ppv) override;

  HRESULT SetSource(IVXMediaSource* source) override;
  HRESULT SetUserPref(ULONG userPref) override;
  HRESULT GetShots(_VX_TIME_RANGE* shots, LONG* cActual) override;
  HRESULT GetCountOfShots(LONG* pCount) override;
  HRESULT RemoveSource(_VX_SOURCE_TYPE type, LONG index) override;
  HRESULT ArrangeSource(_VX_SOURCE_TYPE type, LONG src, LONG tgt) override;
  HRESULT FinalizeSource(_VX_SOURCE_TYPE type, _VX_TIME_RANGE* pRange, LONG numRange, _VX_TIME_RANGE* pRangeHL,
                         LONG numRangeHL) override;
  HRESULT GetVideoDPHandle(ULONG_PTR* ppIVideoData) override;
  HRESULT GetMusicDPHandle(ULONG_PTR* ppIMusicData) override;
  HRESULT GetInterfaceObjectFactory(ULONG_PTR* ppIVXInterfaceObjectFactory) override;

  // The host's own analysis objects, for tests (no reference is given).
  HostVideoData* Video() const { return video_; }
  HostMusicData* Music() const { return music_; }
  HostObjectFactory* Factory() const { return factory_; }

 private:
  std::shared_ptr<HostSession> session_;
  HostVideoData* video_;
  HostMusicData* music_;
  HostObjectFactory* factory_;
};
