#include "platform/des/MediaDet.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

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

enum class Claims { kFit, kDamaged, kUnreadable };

// The RIFF demuxers read some header chunks into buffers of the sizes they claim: the INFO tags
// (in a sound and in a video, also after the movie's frames) zero-filled before the file is found
// short, a video's and a sound's format and codec data and a stream's name allocated whole. A
// header of a few hundred bytes claiming a gigabyte would cost a gigabyte and seconds. The chunks
// are walked here as the demuxers walk them, step for step: which chunk is stepped into, which is
// skipped by its size (with or without the padding byte, in 32-bit arithmetic where the demuxer's
// is), which ends the header. A chunk read into a buffer of its claimed size whose claimed end lies
// beyond the file's end is damaged, since its bytes cannot be in the file. The movie's own data
// and a chunk that only ends the walk may run past the end, as in a recording cut short. The
// walk ends where the demuxer's walk ends (the frames of a video, a sound's data of unknown
// length, the end of the file); where the demuxer would give up on a malformed header the walk
// goes on, which can only refuse a file the demuxer refuses anyway.
class RiffWalk {
 public:
  RiffWalk(int fd, int64_t fileSize) : fd_(fd), size_(fileSize) {}

  Claims Check() {
    // The library skips the ID3v2 tags at the start of any file before the demuxer reads it. A
    // version 4 tag's footer is skipped too, unless its extended header is refused: both starts
    // are walked.
    std::set<int64_t> starts{0};  // taken in order, so each is walked once
    while (!starts.empty() && !damaged_ && !failed_) {
      int64_t at = *starts.begin();
      starts.erase(starts.begin());
      unsigned char id3[10];
      if (!Read(at, id3, sizeof id3) || !IsId3(id3)) {
        Form(at);
        continue;
      }
      at += 10 + ((id3[6] & 0x7F) << 21 | (id3[7] & 0x7F) << 14 | (id3[8] & 0x7F) << 7 | (id3[9] & 0x7F));
      const bool footer = id3[3] == 4 && (id3[5] & 0x10);
      if (footer && (id3[5] & 0x40)) starts.insert(at);
      starts.insert(footer ? at + 10 : at);
    }
    if (failed_) return Claims::kUnreadable;
    return damaged_ ? Claims::kDamaged : Claims::kFit;
  }

  // Why the file could not be read, when Check answered kUnreadable.
  int Error() const { return error_; }

 private:
  static constexpr int64_t kEnd = -1;  // the file ended under the reader: the demuxer stops

  static bool Is(const unsigned char* tag, const char* name) { return std::memcmp(tag, name, 4) == 0; }
  static uint32_t Le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
  }
  static uint32_t Be32(const unsigned char* p) {
    return static_cast<uint32_t>(p[3]) | static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[0]) << 24;
  }
  static bool IsId3(const unsigned char* h) {
    return h[0] == 'I' && h[1] == 'D' && h[2] == '3' && h[3] != 0xFF && h[4] != 0xFF &&
           ((h[6] | h[7] | h[8] | h[9]) & 0x80) == 0;
  }

  // `count` (at most kWindow) bytes at `at`; false when the file ends before them. Bytes beyond
  // the end read as zero, as the library's reader gives them. The file is read a window at a
  // time: the walk mostly moves a few bytes at a time.
  bool Read(int64_t at, unsigned char* out, std::size_t count) {
    std::memset(out, 0, count);
    if (failed_ || at < 0 || at >= size_) return false;
    const auto have = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(count), size_ - at));
    if (at < windowAt_ || at + static_cast<int64_t>(have) > windowAt_ + windowSize_) {
      windowAt_ = at;
      windowSize_ = 0;
      const auto wanted = static_cast<std::size_t>(std::min<int64_t>(kWindow, size_ - at));
      while (static_cast<std::size_t>(windowSize_) < wanted) {
        const ssize_t n = ::pread(fd_, window_ + windowSize_, wanted - static_cast<std::size_t>(windowSize_),
                                  static_cast<off_t>(at + windowSize_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          failed_ = true;
          error_ = n < 0 ? errno : EIO;  // the file shrank since it was measured
          return false;
        }
        windowSize_ += n;
      }
    }
    std::memcpy(out, window_ + (at - windowAt_), have);
    return have == count;
  }

  // A buffer of `count` bytes from `at`, made by the demuxer before it reads them.
  bool Fits(int64_t at, int64_t count) {
    if (count > size_ - at) damaged_ = true;
    return !damaged_;
  }

  void Form(int64_t base) {
    unsigned char head[12];
    if (damaged_ || !Read(base, head, sizeof head)) return;
    const bool wave = Is(head + 8, "WAVE");
    if (wave && (Is(head, "RIFF") || Is(head, "RIFX") || Is(head, "RF64"))) {
      Wave(base, Is(head, "RIFX"), Is(head, "RF64"));
    } else if ((Is(head, "RIFF") &&
                (Is(head + 8, "AVI ") || Is(head + 8, "AVIX") || Is(head + 8, "AVI\x19") || Is(head + 8, "AMV "))) ||
               (Is(head, "ON2 ") && Is(head + 8, "ON2f"))) {
      Avi(base, base + 8 + Le32(head + 4));
    }
  }

  // The tags of an INFO list from `at` to `end`, where the list claims to end. Each tag is read
  // into a zero-filled buffer of the size it claims, which the list's end bounds, not the file's;
  // a tag claiming more than the list holds is read again one byte earlier, and failing that
  // ends the list. Answers where the reader stops, or kEnd (also when the walk found damage).
  int64_t Info(int64_t at, int64_t end) {
    int64_t cur = at;
    while (!damaged_ && cur <= end - 8) {
      unsigned char h[8];
      if (!Read(cur, h, sizeof h)) return kEnd;
      auto tooLarge = [&](uint32_t size) { return size == 0xFFFFFFFFu || static_cast<int64_t>(size) > end - cur; };
      int64_t data = cur + 8;
      // A tag claiming more than the file holds is damaged, read or not.
      if (!Fits(data, Le32(h + 4))) return kEnd;
      if (tooLarge(Le32(h + 4))) {
        Read(cur - 1, h, sizeof h);
        data = cur + 7;
        if (tooLarge(Le32(h + 4))) return data;
      }
      const int64_t size = Le32(h + 4) + (Le32(h + 4) & 1);
      if (Le32(h) != 0 && !Fits(data, size)) return kEnd;
      cur = data + size;
    }
    return cur;
  }

  // WAV (RIFF, big-endian RIFX, RF64): every chunk is skipped by its size to an even offset from
  // the start, a LIST only when it is not INFO. The walk ends at a chunk reaching the end of the
  // file and at a data chunk of unknown length (size 0, or 0xFFFFFFFF).
  void Wave(int64_t base, bool bigEndian, bool rf64) {
    int64_t at = base + 12;
    int64_t rf64Data = 0;  // the data chunk's size from the ds64 chunk
    if (rf64) {
      unsigned char ds64[32];
      if (!Read(at, ds64, sizeof ds64) || !Is(ds64, "ds64") || Le32(ds64 + 4) < 24) return;
      rf64Data = static_cast<int64_t>(Le32(ds64 + 16) | static_cast<uint64_t>(Le32(ds64 + 20)) << 32);
      if (rf64Data < 0) return;
      at += 8 + Le32(ds64 + 4);
    }
    while (!damaged_) {
      unsigned char h[12];
      if (!Read(at, h, 8)) return;
      const int64_t size = bigEndian ? Be32(h + 4) : Le32(h + 4);
      const int64_t data = at + 8;
      int64_t next = data + size;
      if (Is(h, "fmt ") || Is(h, "XMA2") || Is(h, "bext")) {
        if (!Fits(data, size)) return;
      } else if (Is(h, "data")) {
        if (rf64) {
          next = rf64Data > size_ ? size_ : data + rf64Data;
        } else if (size == 0 || size == 0xFFFFFFFF) {
          return;
        }
      } else if (Is(h, "SMV0")) {
        return;
      } else if (Is(h, "LIST")) {
        if (size < 4) return;
        Read(data, h + 8, 4);
        if (Is(h + 8, "INFO")) Info(data + 4, data + size);
      }
      if (next >= size_) return;
      at = next + ((next - base) & 1);
    }
  }

  // AVI (RIFF, "ON2 "): a LIST is stepped into (its chunks follow its type), its INFO tags read
  // from where they start to where the reader stops; a chunk is skipped by its size, some with
  // the padding byte and some without, in the demuxer's 32-bit arithmetic (an index or padding
  // of 0xFFFFFFFF plus its padding byte is 0); the stream headers and formats are read field by
  // field. The header ends at the frames' list and at an unknown chunk claiming over 1 000 000
  // bytes; after the frames the index and INFO lists are looked for, chunk by chunk.
  void Avi(int64_t base, int64_t riffEnd) {
    struct Stream {
      bool formatRead = false;
      bool codecData = false;
      uint32_t codecTag = 0;
    };
    enum class Kind { kNone, kVideo, kAudio, kSubtitle, kData };
    constexpr std::size_t kMaxStreams = 1000;  // the library's default cap on streams
    const int64_t claimedSize = size_ < riffEnd ? riffEnd : size_;
    std::vector<Stream> streams;
    Kind kind = Kind::kNone;
    bool amv = false;
    bool dv = false;
    int64_t listEnd = 0;
    int64_t at = base + 12;
    auto skip32 = [](int64_t from, uint32_t count) { return from + static_cast<int64_t>(count); };
    while (!damaged_) {
      unsigned char h[8];
      if (!Read(at, h, sizeof h)) return;
      const uint32_t size = Le32(h + 4);
      const int64_t data = at + 8;
      if (Is(h, "LIST")) {
        listEnd = data + size;
        unsigned char type[4];
        if (!Read(data, type, sizeof type)) return;
        if (Is(type, "movi")) {
          Trailer(size != 0 ? data + size + (size & 1) : claimedSize);
          return;
        }
        at = data + 4;
        if (Is(type, "INFO")) at = Info(data + 4, data + 4 + static_cast<uint32_t>(size - 4));
        if (Is(type, "ncdt")) at = Nikon(data + 4, listEnd);
        if (at == kEnd) return;
      } else if (Is(h, "IDIT") || Is(h, "dmlh")) {
        at = skip32(data, size + (size & 1));
      } else if (Is(h, "avih") || Is(h, "amvh")) {
        amv = amv || Is(h, "amvh");
        at = skip32(data + 40, size - 40);
      } else if (Is(h, "strh")) {
        unsigned char f[8];
        if (!Read(data, f, sizeof f)) return;
        if (Is(f, "pads")) {
          at = skip32(data + 8, size - 8);
          continue;
        }
        if (streams.size() >= kMaxStreams) return;
        streams.emplace_back();
        if (amv) std::memcpy(f, streams.size() > 1 ? "auds" : "vids", 4);
        if (Is(f, "iavs") || Is(f, "ivas")) {
          dv = true;
          at = skip32(data + 36, size - 36);
          continue;
        }
        if (Is(f, "vids")) kind = Kind::kVideo;
        if (Is(f, "auds")) kind = Kind::kAudio;
        if (Is(f, "txts")) kind = Kind::kSubtitle;
        if (Is(f, "dats")) kind = Kind::kData;
        at = skip32(data + 48, size - 48);
      } else if (Is(h, "strf")) {
        if (size == 0 && (kind == Kind::kVideo || kind == Kind::kAudio)) {
          at = data;
          continue;
        }
        if (streams.empty() || dv) {
          at = data + size;
          continue;
        }
        const int64_t count = data < listEnd ? std::min<int64_t>(size, listEnd - data) : size;
        Stream& stream = streams.back();
        at = data + count;
        if (stream.formatRead) continue;
        stream.formatRead = kind != Kind::kAudio || static_cast<int32_t>(count) >= 14;
        if (kind == Kind::kVideo && !amv) {
          unsigned char bmp[40];
          Read(data, bmp, sizeof bmp);
          const uint32_t declared = Le32(bmp);
          const uint32_t compression = Le32(bmp + 16);
          int64_t extra = 0;
          if (!Is(bmp + 16, "DXSB") && !Is(bmp + 16, "DXSA") && count > 40 && count < (1 << 30) &&
              count < claimedSize) {
            extra = declared == count - 1 && (declared & 1) ? declared - 40 : count - 40;
            if (!Fits(data + 40, extra)) return;
          }
          const auto height = static_cast<int32_t>(Le32(bmp + 8));
          stream.codecTag = compression;
          stream.codecData = extra > 0 || (compression == 0 && height > 0);
          at = data + 40 + extra + (extra & 1);
        } else if (kind == Kind::kAudio) {
          // Read as a sound's format: its codec data (a cbSize's worth, or the whole of an XMA
          // format) is read into a buffer of that size.
          const auto declared = static_cast<int32_t>(count);
          if (declared < 14) continue;
          unsigned char wav[18];
          Read(data, wav, sizeof wav);
          const uint32_t id = wav[0] | wav[1] << 8;
          int64_t consumed = declared == 14 ? 14 : declared < 18 ? 16 : declared;
          if (id == 0x0165) consumed = declared >= 32 ? declared : 4;
          if (consumed > 16 && !Fits(data, consumed)) return;
          int64_t extra = id == 0x0165 ? consumed - 4 : 0;
          if (id != 0x0165 && declared >= 18) {
            extra = std::min<int64_t>(declared - 18, wav[16] | wav[17] << 8);
            if (extra >= 22 && id == 0xFFFE) extra -= 22;
          }
          stream.codecData = extra > 0;
          at = data + consumed + (count & 1);
        }
      } else if (Is(h, "strd")) {
        at = data + size;
        if (streams.empty() || streams.back().codecData || streams.back().codecTag == 0x34363248u /* H264 */) continue;
        const int64_t count = data < listEnd ? std::min<int64_t>(size, listEnd - data) : size;
        at = data;
        if (count < (1 << 30)) {
          if (!Fits(data, count)) return;
          streams.back().codecData = count > 0;
          at = data + count + (count & 1);
        }
      } else if (Is(h, "indx") || Is(h, "vprp")) {
        at = data + size;
      } else if (!streams.empty() &&
                 (Is(h, "strn") || Is(h, "isbj") || Is(h, "inam") || Is(h, "iart") || Is(h, "icop") || Is(h, "icmt") ||
                  Is(h, "ignr") || Is(h, "ipod") || Is(h, "isof"))) {
        const uint32_t padded = size + (size & 1);
        if (!Fits(data, padded)) return;
        at = data + padded;
      } else {
        if (size > 1000000 && !Is(h, "idx1")) return;  // taken for the start of the frames
        at = skip32(data, size + (size & 1));
      }
    }
  }

  // After the frames: chunk after chunk to the end of the file, an INFO list's tags read.
  void Trailer(int64_t at) {
    while (!damaged_) {
      unsigned char h[12];
      if (!Read(at, h, 8)) return;
      const uint32_t size = Le32(h + 4);
      if (Is(h, "LIST") && Read(at + 8, h + 8, 4) && Is(h + 8, "INFO"))
        Info(at + 12, at + 12 + static_cast<uint32_t>(size - 4));
      at += 8 + static_cast<int64_t>(size) + (size & 1);
    }
  }

  // A camera maker's list: chunks skipped by their size, fields of one read in small pieces.
  int64_t Nikon(int64_t at, int64_t end) {
    while (at < end) {
      unsigned char h[8];
      if (!Read(at, h, sizeof h)) return kEnd;
      at += 8;
      if (!Is(h, "nctg")) {
        at += Le32(h + 4);
        continue;
      }
      const int64_t tagEnd = at + Le32(h + 4);
      while (at < tagEnd) {
        unsigned char f[4];
        if (!Read(at, f, sizeof f)) return kEnd;
        at += 4;
        const uint64_t left = static_cast<uint64_t>(tagEnd - at);
        const auto field = static_cast<int64_t>(std::min<uint64_t>(static_cast<uint64_t>(f[2] | f[3] << 8), left));
        const int64_t read = std::min<int64_t>(field, 63);
        if (at + read > size_) return kEnd;
        at += field;
      }
    }
    return at;
  }

  static constexpr int64_t kWindow = 4096;
  int fd_;
  int64_t size_;
  unsigned char window_[kWindow];
  int64_t windowAt_ = 0;
  int64_t windowSize_ = 0;
  bool failed_ = false;
  int error_ = 0;
  bool damaged_ = false;
};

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
  RiffWalk walk(file.Get(), st.st_size);
  switch (walk.Check()) {
    case Claims::kFit:
      break;
    case Claims::kDamaged:
      return VFW_E_INVALID_FILE_FORMAT;
    case Claims::kUnreadable:
      return ReadFailure(walk.Error());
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
