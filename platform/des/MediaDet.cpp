#include "platform/des/MediaDet.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "platform/des/Faults.h"
#include "platform/win32/CodePage.h"

namespace {

double Seconds(int64_t value, AVRational base) {
  return static_cast<double>(value) * static_cast<double>(base.num) / static_cast<double>(base.den);
}

// A damaged header can ask the demuxer for a buffer of any size (a tag's or an extradata's length)
// and the demuxer may zero-fill all of it before it finds the file too short: a few hundred bytes
// could cost gigabytes and seconds. While a file is opened and probed, no single allocation may
// exceed kAllocationFloor or kAllocationsPerFileByte times the file's size, whichever is larger.
// A real file's largest buffers (a decoded frame, an uncompressed frame's packet, the index) stay
// well inside that; the bound is a fixed property of the file, the same on every machine.
constexpr std::size_t kAllocationFloor = std::size_t{64} << 20;
constexpr std::size_t kAllocationsPerFileByte = 4;

// What the demuxer may read to find the format and the streams, and what its index may hold:
// the library's own defaults, given here so that the bounds do not move with its version.
constexpr const char* kReadBounds[][2] = {
    {"probesize", "5000000"},        // bytes read to find the streams' parameters
    {"formatprobesize", "1048576"},  // bytes read to find the format
    {"max_index_size", "1048576"},   // bytes of memory per stream's index
};

std::size_t AllocationCap(off_t fileSize) {
  const auto size = static_cast<std::uint64_t>(std::max<off_t>(fileSize, 0));
  const std::uint64_t scaled = size > INT_MAX / kAllocationsPerFileByte ? INT_MAX : size * kAllocationsPerFileByte;
  return static_cast<std::size_t>(std::max<std::uint64_t>(kAllocationFloor, scaled));
}

// Set while an open runs: whether the library said it ran out of memory. The demuxers go on past
// some failed allocations (an unreadable tag is skipped), so the message is the only sign of it.
std::atomic<bool> g_outOfMemory{false};

void WatchLog(void*, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR || format == nullptr) return;
  char text[512];
  va_list copy;
  va_copy(copy, args);
  std::vsnprintf(text, sizeof text, format, copy);
  va_end(copy);
  for (char* c = text; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  if (std::strstr(text, "memory") != nullptr) g_outOfMemory.store(true);
}

// The allocation cap and the log hook belong to the whole process, so one open at a time sets
// them, and both are put back when the open ends. The library can tell neither, so they go back
// to its defaults (a cap of INT_MAX, its own log writer): nothing else in the process sets them.
class OpenBounds {
 public:
  explicit OpenBounds(off_t fileSize) : lock_(Mutex()) {
    g_outOfMemory.store(false);
    av_log_set_callback(WatchLog);
    av_max_alloc(AllocationCap(fileSize));
  }
  ~OpenBounds() {
    av_max_alloc(INT_MAX);
    av_log_set_callback(av_log_default_callback);
  }
  OpenBounds(const OpenBounds&) = delete;
  OpenBounds& operator=(const OpenBounds&) = delete;

  static bool RanOutOfMemory() { return g_outOfMemory.load(); }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  std::lock_guard<std::mutex> lock_;
};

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
  const OpenBounds bounds(st.st_size);
  AVDictionary* options = nullptr;
  for (const auto& [key, value] : kReadBounds) {
    if (av_dict_set(&options, key, value, 0) < 0) {
      av_dict_free(&options);
      return E_OUTOFMEMORY;
    }
  }
  AVFormatContext* ctx = nullptr;
  const int opened = avformat_open_input(&ctx, path.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0)
    return opened == AVERROR(ENOMEM) || bounds.RanOutOfMemory() ? E_OUTOFMEMORY : VFW_E_INVALID_FILE_FORMAT;
  const int probed = avformat_find_stream_info(ctx, nullptr);
  // A demuxer that skipped what it could not allocate has not read the file as it is: the
  // answer would be another file's.
  if (probed < 0 || bounds.RanOutOfMemory()) {
    avformat_close_input(&ctx);
    return probed == AVERROR(ENOMEM) || bounds.RanOutOfMemory() ? E_OUTOFMEMORY : VFW_E_INVALID_FILE_FORMAT;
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
