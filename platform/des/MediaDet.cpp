#include "platform/des/MediaDet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "platform/des/Faults.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"

// The detector lives in its host's process, and the host may use the same media library for its
// own work on other threads: nothing here changes the library's process-wide settings (its log
// level or writer, its allocation cap). What bounds the work on a damaged file belongs to the
// one open alone: the file's own descriptor behind a reader of this detector's, the read bounds
// of the format context, and a check of the header's claimed sizes against the file's size.

namespace {

double Seconds(int64_t value, AVRational base) {
  return static_cast<double>(value) * static_cast<double>(base.num) / static_cast<double>(base.den);
}

// What the demuxer may read to find the format and the streams, and what its index may hold:
// the library's own defaults, given here so that the bounds do not move with its version.
constexpr const char* kReadBounds[][2] = {
    {"probesize", "5000000"},        // bytes read to find the streams' parameters
    {"formatprobesize", "1048576"},  // bytes read to find the format
    {"max_index_size", "1048576"},   // bytes of memory per stream's index
};

// ---- The file behind the library's reader -------------------------------------------------------

// The open file the library reads, at the position the library asked for. The library reads
// through this and nothing else: it sees the bytes that were checked, never more than the file
// holds, and no other file of the same name.
struct FileReader {
  int fd = -1;
  int64_t size = 0;
  int64_t position = 0;
};

int ReadPacket(void* opaque, uint8_t* buffer, int wanted) {
  auto* reader = static_cast<FileReader*>(opaque);
  if (reader->position >= reader->size) return AVERROR_EOF;
  const int64_t left = reader->size - reader->position;
  const auto count = static_cast<std::size_t>(std::min<int64_t>(wanted, left));
  ssize_t got;
  do {
    got = ::pread(reader->fd, buffer, count, static_cast<off_t>(reader->position));
  } while (got < 0 && errno == EINTR);
  if (got < 0) return AVERROR(errno);
  if (got == 0) return AVERROR_EOF;  // the file shrank since it was measured
  reader->position += got;
  return static_cast<int>(got);
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
  auto* reader = static_cast<FileReader*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) return reader->size;
  int64_t target;
  if (whence == SEEK_SET) {
    target = offset;
  } else if (whence == SEEK_CUR) {
    target = reader->position + offset;
  } else if (whence == SEEK_END) {
    target = reader->size + offset;
  } else {
    return AVERROR(EINVAL);
  }
  if (target < 0) return AVERROR(EINVAL);
  reader->position = target;
  return target;
}

// ---- The claimed sizes of a RIFF file (AVI, WAV) ---------------------------------------------

uint32_t Le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

bool ReadAt(int fd, int64_t at, unsigned char* out, std::size_t count) {
  std::size_t have = 0;
  while (have < count) {
    const ssize_t got = ::pread(fd, out + have, count - have, static_cast<off_t>(at) + static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    have += static_cast<std::size_t>(got);
  }
  return true;
}

enum class Claims { kFit, kDamaged, kUnreadable };

// A RIFF demuxer reads the header chunks (stream headers and formats, names, the INFO tags) into
// buffers of the sizes they claim, zero-filled before the file is found short: a header of a few
// hundred bytes claiming a gigabyte would cost a gigabyte and seconds. The chunks are walked here
// as the demuxers walk them, one header after another, stepping into every list (and into a
// second RIFF of a large AVI); a chunk whose claimed end lies beyond the file's end is damaged,
// since its bytes cannot be in the file. The movie's own data (the "movi" list, a sound's "data"
// chunk), the index and padding are read piece by piece or skipped: one of them may run past the
// end, as in a recording cut short, and then nothing follows it to check. Inside an INFO list
// every chunk is a tag, read whole whatever its name: none there is the movie's data or a list to
// step into. Any file that is not RIFF passes.
Claims CheckRiffClaims(int fd, int64_t fileSize) {
  unsigned char head[4];
  if (fileSize < 12) return Claims::kFit;
  if (!ReadAt(fd, 0, head, sizeof head)) return Claims::kUnreadable;
  if (std::memcmp(head, "RIFF", 4) != 0) return Claims::kFit;
  auto is = [](const unsigned char* tag, const char* name) { return std::memcmp(tag, name, 4) == 0; };
  // Each step moves on by at least 8 bytes: at most fileSize / 8 steps.
  int64_t at = 12;
  int64_t infoEnd = 0;  // where the INFO list claims to end: the chunks before it are tags
  while (at + 8 <= fileSize) {
    unsigned char chunk[12];
    const bool typed = at + 12 <= fileSize;
    if (!ReadAt(fd, at, chunk, typed ? 12 : 8)) return Claims::kUnreadable;
    const uint32_t size = Le32(chunk + 4);
    const int64_t dataStart = at + 8;
    const int64_t claimedEnd = dataStart + size + (size & 1);
    const bool tag = at < infoEnd;
    if (!tag && typed && (is(chunk, "LIST") || is(chunk, "RIFF")) && !is(chunk + 8, "movi")) {
      if (is(chunk, "LIST") && is(chunk + 8, "INFO")) infoEnd = claimedEnd;
      at = dataStart + 4;  // the list's chunks follow its type
      continue;
    }
    const bool streamed = !tag && (is(chunk, "LIST") || is(chunk, "data") || is(chunk, "idx1") || is(chunk, "JUNK"));
    // A streamed chunk of size 0 or 0xFFFFFFFF was written before its length was known: it runs
    // to the end of the file.
    if (streamed && (size == 0 || size == 0xFFFFFFFFu || dataStart + size > fileSize)) return Claims::kFit;
    if (!streamed && dataStart + size > fileSize) return Claims::kDamaged;
    at = claimedEnd;
  }
  return Claims::kFit;
}

// ---- Opening ------------------------------------------------------------------------------------

HRESULT OpenFailure(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return HResultFromWin32(5u);  // ERROR_ACCESS_DENIED
    case EMFILE:
    case ENFILE:
      return HResultFromWin32(4u);  // ERROR_TOO_MANY_OPEN_FILES
    case ENOMEM:
      return E_OUTOFMEMORY;
    default:
      return HResultFromWin32(2u);  // ERROR_FILE_NOT_FOUND
  }
}

// A read of the open file that failed.
HRESULT ReadFailure(int error) {
  return error == ENOMEM ? E_OUTOFMEMORY : HResultFromWin32(30u);  // ERROR_READ_FAULT
}

// The library's answer as the detector gives it: out of memory and a failed read as such,
// anything else a file that is no media file the detector can read (or a damaged one).
HRESULT LibraryFailure(int error) {
  if (error == AVERROR(ENOMEM)) return E_OUTOFMEMORY;
  if (error == AVERROR(EIO)) return ReadFailure(EIO);
  return VFW_E_INVALID_FILE_FORMAT;
}

// The library's reader over `reader`, with its buffer; freed with the object.
class Reader {
 public:
  explicit Reader(FileReader* reader) {
    constexpr int kBufferSize = 32768;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    if (buffer == nullptr) return;
    io_ = avio_alloc_context(buffer, kBufferSize, 0, reader, ReadPacket, nullptr, SeekPacket);
    if (io_ == nullptr) av_free(buffer);
  }
  ~Reader() {
    if (io_ == nullptr) return;
    av_freep(&io_->buffer);  // the library may have replaced the buffer it was given
    avio_context_free(&io_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  AVIOContext* Get() const { return io_; }

 private:
  AVIOContext* io_ = nullptr;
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

  // Opened once: the file checked below is the file the library reads, whatever then takes its
  // name. Without blocking, so that a FIFO given by name is refused, not waited on.
  const OwnedDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.Get() < 0) return OpenFailure(errno);
  struct stat st {};
  if (::fstat(file.Get(), &st) != 0) return OpenFailure(errno);
  if (!S_ISREG(st.st_mode)) return VFW_E_INVALID_FILE_FORMAT;
  switch (CheckRiffClaims(file.Get(), st.st_size)) {
    case Claims::kFit:
      break;
    case Claims::kDamaged:
      return VFW_E_INVALID_FILE_FORMAT;
    case Claims::kUnreadable:
      return ReadFailure(errno);
  }

  FileReader source{file.Get(), static_cast<int64_t>(st.st_size), 0};
  const Reader reader(&source);
  AVFormatContext* ctx = reader.Get() != nullptr ? avformat_alloc_context() : nullptr;
  if (ctx == nullptr) return E_OUTOFMEMORY;
  ctx->pb = reader.Get();
  AVDictionary* options = nullptr;
  for (const auto& [key, value] : kReadBounds) {
    if (av_dict_set(&options, key, value, 0) < 0) {
      av_dict_free(&options);
      avformat_free_context(ctx);
      return E_OUTOFMEMORY;
    }
  }
  // The name only helps the library guess the format from its extension; it reads `reader`.
  const int opened = avformat_open_input(&ctx, path.c_str(), nullptr, &options);  // frees ctx on failure
  av_dict_free(&options);
  if (opened < 0) return LibraryFailure(opened);
  const int probed = avformat_find_stream_info(ctx, nullptr);
  if (probed < 0) {
    avformat_close_input(&ctx);
    return LibraryFailure(probed);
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
