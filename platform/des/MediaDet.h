// The media detector: the streams of a media file and their lengths, read with libavformat.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/des/Des.h"

class DesMediaDet final : public ComObject<DesMediaDet, IMediaDet> {
 public:
  HRESULT get_OutputStreams(LONG* pVal) override;
  HRESULT get_CurrentStream(LONG* pVal) override;
  HRESULT put_CurrentStream(LONG newVal) override;
  HRESULT get_StreamType(GUID* pVal) override;
  HRESULT get_StreamLength(double* pVal) override;
  HRESULT get_Filename(BSTR* pVal) override;
  HRESULT put_Filename(BSTR newVal) override;
  HRESULT get_FrameRate(double* pVal) override;

 private:
  struct Stream {
    GUID majorType;
    double length;  // seconds; negative when the file does not say
    double frameRate;
  };
  const Stream* Current() const;

  bool open_ = false;
  std::wstring fileName_;
  std::vector<Stream> streams_;
  LONG current_ = 0;
};
