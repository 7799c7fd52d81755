#include "platform/des/MediaDet.h"

#include <sys/stat.h>

#include <cerrno>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "platform/des/Faults.h"
#include "platform/win32/CodePage.h"

namespace {

double Seconds(int64_t value, AVRational base) {
  return static_cast<double>(value) * static_cast<double>(base.num) / static_cast<double>(base.den);
}

}  // namespace

const DesMediaDet::Stream* DesMediaDet::Current() const {
  if (!open_ || current_ < 0 || static_cast<std::size_t>(current_) >= streams_.size()) return nullptr;
  return &streams_[static_cast<std::size_t>(current_)];
}

HRESULT DesMediaDet::put_Filename(BSTR newVal) {
  if (HRESULT f = DesCheckFault("IMediaDet::put_Filename"); f != S_OK) return f;
  open_ = false;
  streams_.clear();
  current_ = 0;
  fileName_ = std::wstring(BstrView(newVal));
  if (fileName_.empty()) return E_INVALIDARG;
  std::string path = WideToUtf8Lossy(fileName_);

  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return HResultFromWin32(errno == EACCES ? 5u /*ERROR_ACCESS_DENIED*/ : 2u /*ERROR_FILE_NOT_FOUND*/);
  if (!S_ISREG(st.st_mode)) return VFW_E_INVALID_FILE_FORMAT;

  // The library reports unreadable input itself; the caller gets an HRESULT instead.
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* ctx = nullptr;
  if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) return VFW_E_INVALID_FILE_FORMAT;
  if (avformat_find_stream_info(ctx, nullptr) < 0) {
    avformat_close_input(&ctx);
    return VFW_E_INVALID_FILE_FORMAT;
  }
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    const AVStream* s = ctx->streams[i];
    GUID type;
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
      type = MEDIATYPE_Video;
    else if (s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
      type = MEDIATYPE_Audio;
    else
      continue;
    double length = -1;
    if (s->duration != AV_NOPTS_VALUE && s->duration > 0 && s->time_base.den)
      length = Seconds(s->duration, s->time_base);
    else if (ctx->duration != AV_NOPTS_VALUE && ctx->duration > 0)
      length = static_cast<double>(ctx->duration) / AV_TIME_BASE;
    double rate = 0;
    AVRational r = s->avg_frame_rate.num ? s->avg_frame_rate : s->r_frame_rate;
    if (r.num && r.den) rate = static_cast<double>(r.num) / r.den;
    streams_.push_back(Stream{type, length, rate});
  }
  avformat_close_input(&ctx);
  if (streams_.empty()) return VFW_E_INVALID_FILE_FORMAT;
  open_ = true;
  return S_OK;
}

HRESULT DesMediaDet::get_Filename(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = SysAllocStringLen(fileName_.data(), static_cast<UINT>(fileName_.size()));
  return *pVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT DesMediaDet::get_OutputStreams(LONG* pVal) {
  if (HRESULT f = DesCheckFault("IMediaDet::get_OutputStreams"); f != S_OK) return f;
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!open_) return E_INVALIDARG;
  *pVal = static_cast<LONG>(streams_.size());
  return S_OK;
}

HRESULT DesMediaDet::get_CurrentStream(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = current_;
  return S_OK;
}

HRESULT DesMediaDet::put_CurrentStream(LONG newVal) {
  if (HRESULT f = DesCheckFault("IMediaDet::put_CurrentStream"); f != S_OK) return f;
  if (!open_) return E_INVALIDARG;
  if (newVal < 0 || static_cast<std::size_t>(newVal) >= streams_.size()) return E_INVALIDARG;
  current_ = newVal;
  return S_OK;
}

HRESULT DesMediaDet::get_StreamType(GUID* pVal) {
  if (HRESULT f = DesCheckFault("IMediaDet::get_StreamType"); f != S_OK) return f;
  if (!pVal) return E_POINTER;
  const Stream* s = Current();
  if (!s) return E_INVALIDARG;
  *pVal = s->majorType;
  return S_OK;
}

HRESULT DesMediaDet::get_StreamLength(double* pVal) {
  if (HRESULT f = DesCheckFault("IMediaDet::get_StreamLength"); f != S_OK) return f;
  if (!pVal) return E_POINTER;
  const Stream* s = Current();
  if (!s) return E_INVALIDARG;
  if (s->length < 0) return VFW_E_NOT_FOUND;  // the file does not give this stream's length
  *pVal = s->length;
  return S_OK;
}

HRESULT DesMediaDet::get_FrameRate(double* pVal) {
  if (!pVal) return E_POINTER;
  const Stream* s = Current();
  if (!s) return E_INVALIDARG;
  if (s->majorType != MEDIATYPE_Video) return VFW_E_INVALID_FILE_FORMAT;
  *pVal = s->frameRate;
  return S_OK;
}
