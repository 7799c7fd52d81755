#include "platform/imaging/Imaging.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"

#include "platform/imaging/Detail.h"
#include "testing/TestSeams.h"

namespace imaging {

namespace detail {

// ---- Sinks -------------------------------------------------------------------------------------

ImageStatus ImageSink::Begin(int width, int height, int channels) {
  if (width <= 0 || height <= 0) return ImageStatus::Corrupt;
  if (static_cast<std::int64_t>(width) * height > kMaxPixels) return ImageStatus::TooLarge;
  out_->pixels.clear();
  out_->width = width;
  out_->height = height;
  out_->channels = channels;
  row_ = 0;
  return ImageStatus::Ok;
}

void ImageSink::Row(const std::uint8_t* pixels) {
  if (row_ >= out_->height) return;
  const std::size_t stride = static_cast<std::size_t>(out_->width) * static_cast<std::size_t>(out_->channels);
  std::vector<std::uint8_t>& room = out_->pixels;
  if (room.capacity() - room.size() < stride) {
    constexpr std::size_t kFirstRows = 16;
    const std::size_t whole = stride * static_cast<std::size_t>(out_->height);
    const std::size_t grown = std::min(whole, std::max(room.capacity() * 2, stride * kFirstRows));
    RequireRoom(grown);
    room.reserve(grown);
  }
  room.insert(room.end(), pixels, pixels + stride);
  ++row_;
}

bool ImageSink::Complete() const { return out_->height > 0 && row_ == out_->height; }

void AreaResampler::BuildAxis(int source, int target, Axis& axis) {
  // Source pixel s covers [s x target, (s + 1) x target) and output pixel d covers
  // [d x source, (d + 1) x source), in units of 1 / (source x target) of the picture's extent:
  // the overlaps are whole numbers and each output pixel's weights sum to `source`.
  axis.first.assign(static_cast<std::size_t>(source) + 1, 0);
  axis.target.clear();
  axis.weight.clear();
  const std::int64_t src = source;
  const std::int64_t dst = target;
  for (std::int64_t s = 0; s < src; ++s) {
    axis.first[static_cast<std::size_t>(s)] = static_cast<std::uint32_t>(axis.target.size());
    const std::int64_t lo = s * dst;
    const std::int64_t hi = (s + 1) * dst;
    for (std::int64_t d = lo / src; d < dst && d * src < hi; ++d) {
      const std::int64_t overlap = std::min(hi, (d + 1) * src) - std::max(lo, d * src);
      if (overlap <= 0) continue;
      axis.target.push_back(static_cast<std::uint32_t>(d));
      axis.weight.push_back(static_cast<std::uint32_t>(overlap));
    }
  }
  axis.first[static_cast<std::size_t>(source)] = static_cast<std::uint32_t>(axis.target.size());
}

ImageStatus AreaResampler::Begin(int width, int height, int channels) {
  if (width <= 0 || height <= 0) return ImageStatus::Corrupt;
  if (outWidth_ <= 0 || outHeight_ <= 0) return ImageStatus::InvalidArgument;
  const std::size_t outputs = static_cast<std::size_t>(outWidth_) * static_cast<std::size_t>(outHeight_) *
                              static_cast<std::size_t>(channels);
  // The two axes' tables (at most two entries per source index each) and the sums.
  RequireRoom((static_cast<std::size_t>(width) + static_cast<std::size_t>(height)) * 20 + outputs * 12);
  inWidth_ = width;
  inHeight_ = height;
  channels_ = channels;
  row_ = 0;
  BuildAxis(width, outWidth_, x_);
  BuildAxis(height, outHeight_, y_);
  rowSums_.assign(static_cast<std::size_t>(outWidth_) * static_cast<std::size_t>(channels), 0);
  sums_.assign(outputs, 0);
  return ImageStatus::Ok;
}

void AreaResampler::Row(const std::uint8_t* pixels) {
  if (row_ >= inHeight_) return;
  const int ch = channels_;
  std::fill(rowSums_.begin(), rowSums_.end(), 0u);
  // The weights of one output pixel sum to the source width, so a row sum is at most
  // width x 255: 32 bits hold it for any width libjpeg or stb accepts.
  std::uint32_t* sums = rowSums_.data();
  const std::uint32_t* first = x_.first.data();
  const std::uint32_t* target = x_.target.data();
  const std::uint32_t* weight = x_.weight.data();
  for (int s = 0; s < inWidth_; ++s) {
    const std::uint8_t* p = pixels + static_cast<std::size_t>(s) * static_cast<std::size_t>(ch);
    for (std::uint32_t e = first[s]; e < first[s + 1]; ++e) {
      std::uint32_t* acc = sums + static_cast<std::size_t>(target[e]) * static_cast<std::size_t>(ch);
      const std::uint32_t w = weight[e];
      for (int c = 0; c < ch; ++c) acc[c] += w * p[c];
    }
  }
  const std::size_t rowLength = rowSums_.size();
  for (std::uint32_t e = y_.first[static_cast<std::size_t>(row_)]; e < y_.first[static_cast<std::size_t>(row_) + 1];
       ++e) {
    std::uint64_t* acc = sums_.data() + static_cast<std::size_t>(y_.target[e]) * rowLength;
    const std::uint64_t w = y_.weight[e];
    for (std::size_t i = 0; i < rowLength; ++i) acc[i] += w * rowSums_[i];
  }
  ++row_;
}

bool AreaResampler::Finish() {
  if (row_ < inHeight_) return false;
  const std::uint64_t denominator = static_cast<std::uint64_t>(inWidth_) * static_cast<std::uint64_t>(inHeight_);
  out_->width = outWidth_;
  out_->height = outHeight_;
  out_->channels = channels_;
  out_->pixels.resize(sums_.size());
  for (std::size_t i = 0; i < sums_.size(); ++i) {
    const std::uint64_t v = (sums_[i] + denominator / 2) / denominator;
    out_->pixels[i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(v, 255));
  }
  return true;
}

}  // namespace detail

namespace {

// Files larger than this are not read (no picture this layer decodes needs more).
constexpr long long kMaxFileBytes = 1LL << 30;
// The first bytes read of a JPEG when looking for its embedded thumbnail: the EXIF block lies in
// the first segments.
constexpr std::size_t kHeadBytes = 256 * 1024;
// The first bytes read for a picture's size: the headers of most pictures fit, and a head that
// does not reach the header grows fourfold at a time.
constexpr std::size_t kSizeHeadBytes = 4 * 1024;

// The test seam called before every read of a picture file (testing/TestSeams.h).
std::mutex readHookLock;
testseams::PictureReadHook readHook;
std::atomic<bool> readHookSet{false};

void BeforeRead(const std::string& path, std::size_t offset, std::size_t bytes) {
  if (!readHookSet.load(std::memory_order_acquire)) return;
  testseams::PictureReadHook hook;
  {
    std::lock_guard<std::mutex> lock(readHookLock);
    hook = readHook;
  }
  if (hook) hook(path, offset, bytes);
}

// The test seam asked before each opening of a picture file and each read from one
// (testing/TestSeams.h): the errno value it answers makes that call fail.
std::mutex fileFaultLock;
testseams::PictureFileFaultHook fileFault;
std::atomic<bool> fileFaultSet{false};

int InjectedFault(const std::string& path, bool opening) {
  if (!fileFaultSet.load(std::memory_order_acquire)) return 0;
  testseams::PictureFileFaultHook hook;
  {
    std::lock_guard<std::mutex> lock(fileFaultLock);
    hook = fileFault;
  }
  return hook ? hook(path, opening) : 0;
}

// An opening or a read of the picture file at `path` failed with `error`. A want of descriptors
// or of kernel memory belongs to the moment, not to the picture, and is thrown; every other
// error (a missing file, one that may not be read, a failing disk) is the file's and gives
// OpenFailed.
ImageStatus FileFailure(int error, const std::string& path) {
  if (error == ENOMEM) throw std::bad_alloc();
  if (error == EMFILE || error == ENFILE) throw ResourceRefused(error, path);
  return ImageStatus::OpenFailed;
}

// The test seam asked before each allocation for a picture (testing/TestSeams.h), and the path
// of the picture this thread reads (none while a picture is decoded from memory alone).
std::mutex allocationHookLock;
testseams::PictureAllocationHook allocationHook;
std::atomic<bool> allocationHookSet{false};
thread_local const std::string* readingPath = nullptr;

// Names the picture this thread reads while it lives.
class ReadingPicture {
 public:
  explicit ReadingPicture(const std::string& path) : previous_(readingPath) { readingPath = &path; }
  ~ReadingPicture() { readingPath = previous_; }
  ReadingPicture(const ReadingPicture&) = delete;
  ReadingPicture& operator=(const ReadingPicture&) = delete;

 private:
  const std::string* previous_;
};

// A picture file read from its start: first a head, then, when needed, the rest.
//
// The length measured at the opening is only what the file held then: a program that rewrites
// the picture in place (truncating it, then writing it anew) can make it shorter before the
// reading reaches its end. A read that comes back short therefore ends the file where it stopped:
// the picture is read as it is at that moment, and no later read asks for more.
class PictureFile {
 public:
  ImageStatus Open(const std::string& path) {
    if (const int injected = InjectedFault(path, true)) return FileFailure(injected, path);
    file_.reset(OpenRegularFile(path));
    if (!file_) return FileFailure(errno, path);
    path_ = path;
    // The length from the open file itself, and reads straight from its descriptor: nothing is
    // read before a read is asked for.
    struct stat info {};
    if (::fstat(fileno(file_.get()), &info) != 0) return FileFailure(errno, path);
    if (info.st_size < 0) return ImageStatus::OpenFailed;
    if (info.st_size > kMaxFileBytes) return ImageStatus::TooLarge;
    size_ = static_cast<std::size_t>(info.st_size);
    return ImageStatus::Ok;
  }
  // Reads up to `bytes` from the start (all of it when the file is shorter).
  ImageStatus ReadHead(std::size_t bytes) { return ReadUpTo(std::min(bytes, size_)); }
  ImageStatus ReadAll() { return ReadUpTo(size_); }
  // Every byte the file holds has been read: nothing more is to be had from it.
  bool Complete() const { return data_.size() == size_; }
  const std::vector<std::uint8_t>& Data() const { return data_; }

 private:
  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  ImageStatus ReadUpTo(std::size_t bytes) {
    const std::size_t have = data_.size();
    if (bytes <= have) return ImageStatus::Ok;
    detail::RequireRoom(bytes);
    data_.resize(bytes);
    BeforeRead(path_, have, bytes - have);
    // Ends at the end of the file (a read of nothing) or at an error.
    const int fd = fileno(file_.get());
    std::size_t got = have;
    while (got < bytes) {
      const int injected = InjectedFault(path_, false);
      const ssize_t n =
          injected ? (errno = injected, -1) : ::pread(fd, data_.data() + got, bytes - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int error = errno;
        data_.resize(got);
        return FileFailure(error, path_);
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (got < bytes) {
      data_.resize(got);
      size_ = got;  // the file became shorter since it was opened: it ends here now
    }
    return ImageStatus::Ok;
  }

  std::unique_ptr<std::FILE, Closer> file_;
  std::string path_;
  std::size_t size_ = 0;
  std::vector<std::uint8_t> data_;
};

ImageStatus ReadWhole(const std::string& path, std::vector<std::uint8_t>* data) {
  PictureFile file;
  ImageStatus status = file.Open(path);
  if (status != ImageStatus::Ok) return status;
  status = file.ReadAll();
  if (status != ImageStatus::Ok) return status;
  *data = file.Data();
  return ImageStatus::Ok;
}

std::uint16_t Get16(const std::uint8_t* p, bool little) {
  return little ? static_cast<std::uint16_t>(p[0] | p[1] << 8) : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t Get32(const std::uint8_t* p, bool little) {
  return little ? (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24)
                : (static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
                   static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]));
}

// The values of the JPEGInterchangeFormat (0x0201) and JPEGInterchangeFormatLength (0x0202) tags
// among `count` IFD entries of 12 bytes at `entries`, each a single LONG or SHORT (the last of a
// tag counts); false when either is missing.
bool ReadThumbnailTags(const std::uint8_t* entries, std::uint16_t count, bool little, std::uint32_t* offset,
                       std::uint32_t* length) {
  bool haveOffset = false, haveLength = false;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = entries + static_cast<std::size_t>(i) * 12;
    const std::uint16_t tag = Get16(entry, little);
    const std::uint16_t type = Get16(entry + 2, little);
    if ((tag != 0x0201 && tag != 0x0202) || Get32(entry + 4, little) != 1) continue;
    if (type != 4 && type != 3) continue;  // neither LONG nor SHORT
    const std::uint32_t value = type == 4 ? Get32(entry + 8, little) : Get16(entry + 8, little);
    if (tag == 0x0201) {
      *offset = value;
      haveOffset = true;
    } else {
      *length = value;
      haveLength = true;
    }
  }
  return haveOffset && haveLength;
}

// The thumbnail's (offset, length) inside a TIFF block of `size` bytes, from the second IFD's
// JPEGInterchangeFormat and JPEGInterchangeFormatLength tags.
bool FindTiffThumbnail(const std::uint8_t* tiff, std::size_t size, std::size_t* offset, std::size_t* length) {
  if (size < 8) return false;
  bool little;
  if (tiff[0] == 'I' && tiff[1] == 'I') {
    little = true;
  } else if (tiff[0] == 'M' && tiff[1] == 'M') {
    little = false;
  } else {
    return false;
  }
  if (Get16(tiff + 2, little) != 42) return false;
  auto ifdEntries = [&](std::uint32_t at, std::uint16_t* count) {
    if (at < 8 || static_cast<std::size_t>(at) + 2 > size) return false;
    *count = Get16(tiff + at, little);
    return static_cast<std::size_t>(at) + 2 + static_cast<std::size_t>(*count) * 12 + 4 <= size;
  };
  const std::uint32_t ifd0 = Get32(tiff + 4, little);
  std::uint16_t count0 = 0;
  if (!ifdEntries(ifd0, &count0)) return false;
  const std::uint32_t ifd1 = Get32(tiff + ifd0 + 2 + static_cast<std::size_t>(count0) * 12, little);
  if (ifd1 == 0 || ifd1 == ifd0) return false;
  std::uint16_t count1 = 0;
  if (!ifdEntries(ifd1, &count1)) return false;
  std::uint32_t thumbOffset = 0;
  std::uint32_t thumbLength = 0;
  if (!ReadThumbnailTags(tiff + ifd1 + 2, count1, little, &thumbOffset, &thumbLength) || thumbLength < 4) return false;
  if (static_cast<std::size_t>(thumbOffset) + thumbLength > size) return false;
  if (tiff[thumbOffset] != 0xFF || tiff[thumbOffset + 1] != 0xD8) return false;
  *offset = thumbOffset;
  *length = thumbLength;
  return true;
}

bool ValidSize(int width, int height) { return width > 0 && height > 0; }

ImageStatus DecodeAny(const std::uint8_t* data, std::size_t size, int channels, int targetWidth, int targetHeight,
                      detail::RowSink& sink) {
  switch (DetectFormat(data, size)) {
    case PictureFormat::Jpeg:
      return detail::DecodeJpeg(data, size, channels, targetWidth, targetHeight, sink);
    case PictureFormat::Png:
    case PictureFormat::Bmp:
    case PictureFormat::Gif:
      return detail::DecodeStb(data, size, channels, sink);
    case PictureFormat::Unknown:
      break;
  }
  return ImageStatus::UnknownFormat;
}

// The main picture scaled to width x height: a JPEG at the smallest DCT scale that covers the
// target, anything else at full size.
ImageStatus ScaleMain(const std::uint8_t* data, std::size_t size, int width, int height, bool dctScaling,
                      Image* out) {
  Image result;
  detail::AreaResampler resampler(width, height, &result);
  const ImageStatus status =
      DecodeAny(data, size, 3, dctScaling ? width : 0, dctScaling ? height : 0, resampler);
  if (status != ImageStatus::Ok) return status;
  if (!resampler.Finish()) return ImageStatus::Truncated;
  *out = std::move(result);
  return ImageStatus::Ok;
}

// The embedded thumbnail scaled to width x height; false when there is none or it cannot be
// decoded completely.
bool ScaleEmbedded(const std::uint8_t* data, std::size_t size, int width, int height, Image* out) {
  std::size_t offset = 0, length = 0;
  if (!FindExifThumbnail(data, size, &offset, &length)) return false;
  Image result;
  detail::AreaResampler resampler(width, height, &result);
  if (detail::DecodeJpeg(data + offset, length, 3, width, height, resampler) != ImageStatus::Ok) return false;
  if (!resampler.Finish()) return false;
  *out = std::move(result);
  return true;
}

// Whether a PNG's size reading may need more than `size` bytes: the library's header scan reads a
// paletted picture's chunks up to its transparency or first image-data chunk, which may lie behind
// metadata chunks of any length. True when the chunks, walked from the signature, leave the data
// before one of those two.
bool PngHeaderRunsOn(const std::uint8_t* data, std::size_t size) {
  std::size_t pos = 8;
  while (pos + 8 <= size) {
    if (std::memcmp(data + pos + 4, "IDAT", 4) == 0 || std::memcmp(data + pos + 4, "tRNS", 4) == 0) return false;
    const std::size_t length = Get32(data + pos, false);
    if (length > size - pos - 8 || size - pos - 8 - length < 4) return true;
    pos += 12 + length;
  }
  return true;
}

// The size found in the first bytes of a picture file, or why there is none; `wantsMore` when
// more of the file could still give a size.
struct HeadSize {
  ImageStatus status = ImageStatus::Ok;
  int width = 0;
  int height = 0;
  bool wantsMore = false;
};

// A JPEG's frame header may follow large metadata blocks, up to the whole file, and its reader
// tells data that ends early (more is wanted) from bad data. The library that reads the other
// headers does not, so their head grows on any failure up to the head the thumbnails read, and a
// PNG's beyond it while its chunks run on past the head.
HeadSize SizeFromHead(const std::vector<std::uint8_t>& data, std::size_t head) {
  HeadSize found;
  switch (DetectFormat(data.data(), data.size())) {
    case PictureFormat::Jpeg:
      found.status = detail::JpegSize(data.data(), data.size(), &found.width, &found.height);
      found.wantsMore = found.status == ImageStatus::Truncated;
      break;
    case PictureFormat::Png:
    case PictureFormat::Bmp:
    case PictureFormat::Gif:
      found.status = detail::StbSize(data.data(), data.size(), &found.width, &found.height);
      found.wantsMore = found.status != ImageStatus::Ok &&
                        (head < kHeadBytes || (DetectFormat(data.data(), data.size()) == PictureFormat::Png &&
                                               PngHeaderRunsOn(data.data(), data.size())));
      break;
    case PictureFormat::Unknown:
      found.status = ImageStatus::UnknownFormat;
      break;
  }
  return found;
}

}  // namespace

bool detail::AllocationRefused(std::size_t bytes) {
  if (!allocationHookSet.load(std::memory_order_acquire)) return false;
  testseams::PictureAllocationHook hook;
  {
    std::lock_guard<std::mutex> lock(allocationHookLock);
    hook = allocationHook;
  }
  static const std::string kFromMemory;
  return hook && hook(readingPath ? *readingPath : kFromMemory, bytes);
}

void detail::RequireRoom(std::size_t bytes) {
  if (AllocationRefused(bytes)) throw std::bad_alloc();
}

ResourceRefused::ResourceRefused(int error, const std::string& path)
    : std::runtime_error(std::string(error == ENFILE ? "too many open files in the system" : "too many open files") +
                         ": the picture file '" + path + "' cannot be opened"),
      error_(error),
      path_(path) {}

ResourceRefused::~ResourceRefused() = default;

const char* ResourceRefused::Shortage() const {
  return error_ == ENFILE ? "too many open files in the system" : "too many open files";
}

const char* StatusText(ImageStatus status) {
  switch (status) {
    case ImageStatus::Ok:
      return "ok";
    case ImageStatus::OpenFailed:
      return "the picture file cannot be opened or read";
    case ImageStatus::UnknownFormat:
      return "not a JPEG, PNG, BMP or GIF picture";
    case ImageStatus::Truncated:
      return "truncated picture data";
    case ImageStatus::Corrupt:
      return "corrupt picture data";
    case ImageStatus::TooLarge:
      return "the picture is too large";
    case ImageStatus::InvalidArgument:
      return "invalid argument";
  }
  return "unknown status";
}

PictureFormat DetectFormat(const std::uint8_t* data, std::size_t size) {
  if (!data) return PictureFormat::Unknown;
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return PictureFormat::Jpeg;
  static constexpr std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return PictureFormat::Png;
  if (size >= 6 && std::memcmp(data, "GIF8", 4) == 0 && (data[4] == '7' || data[4] == '9') && data[5] == 'a') {
    return PictureFormat::Gif;
  }
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return PictureFormat::Bmp;
  return PictureFormat::Unknown;
}

bool FindExifThumbnail(const std::uint8_t* data, std::size_t size, std::size_t* offset, std::size_t* length) {
  if (!data || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  std::size_t pos = 2;
  while (pos + 4 <= size) {
    if (data[pos] != 0xFF) return false;  // not at a marker: malformed, stop looking
    const std::uint8_t marker = data[pos + 1];
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return false;  // the picture data begins: no EXIF block
    const std::size_t segment = static_cast<std::size_t>(data[pos + 2]) << 8 | data[pos + 3];
    if (segment < 2 || pos + 2 + segment > size) return false;
    if (marker == 0xE1 && segment >= 2 + 6 + 8 && std::memcmp(data + pos + 4, "Exif\0\0", 6) == 0) {
      const std::size_t tiff = pos + 4 + 6;
      std::size_t at = 0, n = 0;
      if (!FindTiffThumbnail(data + tiff, segment - 2 - 6, &at, &n)) return false;
      *offset = tiff + at;
      *length = n;
      return true;
    }
    pos += 2 + segment;
  }
  return false;
}

Image ResizeArea(const Image& source, int width, int height) {
  Image out;
  if (source.Empty() || width <= 0 || height <= 0 || source.channels < 1 || source.channels > 4) return out;
  detail::AreaResampler resampler(width, height, &out);
  if (resampler.Begin(source.width, source.height, source.channels) != ImageStatus::Ok) return Image{};
  const std::size_t stride = static_cast<std::size_t>(source.width) * static_cast<std::size_t>(source.channels);
  for (int y = 0; y < source.height; ++y) resampler.Row(source.pixels.data() + stride * static_cast<std::size_t>(y));
  if (!resampler.Finish()) return Image{};
  return out;
}

ImageStatus ReadPictureSize(const std::string& path, int* width, int* height) {
  if (!width || !height) return ImageStatus::InvalidArgument;
  const ReadingPicture reading(path);
  PictureFile file;
  ImageStatus status = file.Open(path);
  if (status != ImageStatus::Ok) return status;
  // Headers sit at the start: a small head is read first and grows only while the header is not
  // in it. Each round either answers or reads a larger head; once the head covers the file (or a
  // short read has ended it), the file is complete and the answer is final.
  for (std::size_t head = kSizeHeadBytes;; head = std::min<std::size_t>(head * 4, kMaxFileBytes)) {
    status = file.ReadHead(head);
    if (status != ImageStatus::Ok) return status;
    const HeadSize found = SizeFromHead(file.Data(), head);
    if (found.wantsMore && !file.Complete()) continue;
    if (found.status != ImageStatus::Ok) return found.status;
    if (!ValidSize(found.width, found.height)) return ImageStatus::Corrupt;
    *width = found.width;
    *height = found.height;
    return ImageStatus::Ok;
  }
}

ImageStatus ReadPictureSize(const std::wstring& path, int* width, int* height) {
  return ReadPictureSize(WideToUtf8Lossy(path), width, height);
}

ImageStatus DecodePictureMemory(const std::uint8_t* data, std::size_t size, int channels, Image* out) {
  if (!out || (channels != 3 && channels != 4)) return ImageStatus::InvalidArgument;
  *out = Image{};
  if (!data) size = 0;
  Image result;
  detail::ImageSink sink(&result);
  const ImageStatus status = DecodeAny(data, size, channels, 0, 0, sink);
  if (status != ImageStatus::Ok) return status;
  if (!sink.Complete()) return ImageStatus::Truncated;
  *out = std::move(result);
  return ImageStatus::Ok;
}

ImageStatus DecodePicture(const std::string& path, int channels, Image* out) {
  if (!out || (channels != 3 && channels != 4)) return ImageStatus::InvalidArgument;
  *out = Image{};
  const ReadingPicture reading(path);
  std::vector<std::uint8_t> data;
  const ImageStatus status = ReadWhole(path, &data);
  if (status != ImageStatus::Ok) return status;
  return DecodePictureMemory(data.data(), data.size(), channels, out);
}

ImageStatus DecodePicture(const std::wstring& path, int channels, Image* out) {
  return DecodePicture(WideToUtf8Lossy(path), channels, out);
}

ImageStatus MakeThumbnailMemory(const std::uint8_t* data, std::size_t size, int width, int height, Image* out) {
  if (!out || width <= 0 || height <= 0) return ImageStatus::InvalidArgument;
  *out = Image{};
  if (!data) size = 0;
  if (DetectFormat(data, size) == PictureFormat::Jpeg && ScaleEmbedded(data, size, width, height, out)) {
    return ImageStatus::Ok;
  }
  return ScaleMain(data, size, width, height, true, out);
}

ImageStatus MakeThumbnail(const std::string& path, int width, int height, Image* out) {
  if (!out || width <= 0 || height <= 0) return ImageStatus::InvalidArgument;
  *out = Image{};
  const ReadingPicture reading(path);
  PictureFile file;
  ImageStatus status = file.Open(path);
  if (status != ImageStatus::Ok) return status;
  // A JPEG's embedded thumbnail lies in its first segments: try it before reading the rest.
  status = file.ReadHead(kHeadBytes);
  if (status != ImageStatus::Ok) return status;
  {
    const std::vector<std::uint8_t>& head = file.Data();
    if (DetectFormat(head.data(), head.size()) == PictureFormat::Jpeg &&
        ScaleEmbedded(head.data(), head.size(), width, height, out)) {
      return ImageStatus::Ok;
    }
  }
  status = file.ReadAll();
  if (status != ImageStatus::Ok) return status;
  return MakeThumbnailMemory(file.Data().data(), file.Data().size(), width, height, out);
}

ImageStatus MakeThumbnail(const std::wstring& path, int width, int height, Image* out) {
  return MakeThumbnail(WideToUtf8Lossy(path), width, height, out);
}

}  // namespace imaging

namespace testseams {

void SetPictureReadHook(PictureReadHook hook) {
  std::lock_guard<std::mutex> lock(imaging::readHookLock);
  imaging::readHook = std::move(hook);
  imaging::readHookSet.store(static_cast<bool>(imaging::readHook), std::memory_order_release);
}

void SetPictureFileFaults(PictureFileFaultHook hook) {
  std::lock_guard<std::mutex> lock(imaging::fileFaultLock);
  imaging::fileFault = std::move(hook);
  imaging::fileFaultSet.store(static_cast<bool>(imaging::fileFault), std::memory_order_release);
}

void SetPictureAllocationHook(PictureAllocationHook hook) {
  std::lock_guard<std::mutex> lock(imaging::allocationHookLock);
  imaging::allocationHook = std::move(hook);
  imaging::allocationHookSet.store(static_cast<bool>(imaging::allocationHook), std::memory_order_release);
}

}  // namespace testseams
