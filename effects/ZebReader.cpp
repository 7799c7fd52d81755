/*
 * Reads an animation clip file into memory in one go and decodes its records into a ZebAnimation,
 * using a bounds-checked cursor (data_, pos_) that every structure reader advances. Load resets
 * the reader's state, resolves and reads the file, then walks the records. ReadTrack,
 * ReadKeyframes, ReadFlashSymbol and ReadSymbolElements work through nested structures and throw
 * Malformed on any shortfall, which Load turns into a Problem text. While a load runs, animation_
 * points at the clip being built so that symbol elements can store their decoded pictures in it;
 * outside Load it is null. ReadZebLength and GetZebDuration load without pictures and take the
 * root track's span.
 */
#include "effects/ZebReader.h"

#include <bit>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include <sys/stat.h>

#include "framework/EngineFailure.h"
#include "platform/imaging/Imaging.h"
#include "platform/win32/Files.h"
#include "support/DataFiles.h"
#include "support/DataPath.h"
#include "support/SecondsToRefTime.h"

namespace {

// Why a file cannot be opened or read, in words that follow its name.
std::string OpenProblem(int error) {
  // A folder and a non-regular file get their own words; any other error number is described by
  // the standard library's message for it.
  if (error == EISDIR) return "is a folder, not a clip file";
  if (error == EINVAL) return "is not a regular file";
  return "cannot be opened (" + std::error_code(error, std::generic_category()).message() + ")";
}

// Throws when `error` says the process ran short of a resource rather than that the file is
// wrong: a clip taken for missing or damaged then would change the movie without cause.
void ThrowIfShortOf(int error, const std::wstring& path) {
  if (error == ENOMEM) throw std::bad_alloc();
  if (error == EMFILE || error == ENFILE)
    throw EngineFailure(std::string(error == ENFILE ? "too many open files in the system" : "too many open files") +
                        " while the clip file '" + NarrowPath(path.c_str()) + "' was read");
}

// The whole file, or false when it cannot be opened or read, or is not a regular file; then
// `missing` says whether there is no such file, and `problem` what else is wrong. Running out of
// descriptors or memory is thrown (EngineFailure, std::bad_alloc).
bool ReadFileBytes(const std::wstring& path, std::vector<std::uint8_t>* out, bool* missing, std::string* problem) {
  std::FILE* f = OpenRegularFile(NarrowPath(path.c_str()));
  if (f == nullptr) {
    // errno is copied at once, because ThrowIfShortOf and the string building below call library
    // code that may change it.
    const int error = errno;
    ThrowIfShortOf(error, path);
    *missing = error == ENOENT || error == ENOTDIR;
    *problem = *missing ? "" : OpenProblem(error);
    return false;
  }
  struct stat info {};
  // A negative st_size is refused before the cast to size_t, where it would turn into an enormous
  // resize.
  bool ok = fstat(fileno(f), &info) == 0 && info.st_size >= 0;
  if (ok) {
    out->resize(static_cast<std::size_t>(info.st_size));
    // An empty file succeeds without calling fread; otherwise a short count means either a read
    // error or end of file before the size fstat reported.
    ok = out->empty() || std::fread(out->data(), 1, out->size(), f) == out->size();
    // A file that grew meanwhile is read up to the size seen at the start.
  }
  if (!ok) {
    // ferror separates a real read error, whose errno is reported, from a short read at end of
    // file, which means the file shrank.
    const int error = std::ferror(f) ? errno : 0;
    if (error == ENOMEM) {
      std::fclose(f);
      throw std::bad_alloc();
    }
    *problem = error != 0 ? "cannot be read (" + std::error_code(error, std::generic_category()).message() + ")"
                          : "cannot be read (it shrank while it was read)";
  }
  std::fclose(f);
  return ok;
}

// The element pictures' folder: the clip's path up to the last "." of its file name, then "/".
// A file name without "." gives a folder named by the whole name.
std::wstring PictureFolder(const std::wstring& clipPath) {
  const std::size_t slash = clipPath.find_last_of(L'/');
  const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
  const std::size_t dot = clipPath.find_last_of(L'.');
  // Only a dot after the last slash counts. So data/clips/intro.zeb gives data/clips/intro/, while
  // in data/v1.2/clip the dot at index 7 lies before nameStart 10 and the whole path gives
  // data/v1.2/clip/.
  std::wstring folder = (dot == std::wstring::npos || dot < nameStart) ? clipPath : clipPath.substr(0, dot);
  folder += L'/';
  return folder;
}

bool FileExists(const std::wstring& path) {
  struct stat info {};
  // Only a regular file counts; a folder with that name is treated as absent.
  return stat(NarrowPath(path.c_str()).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The decoded picture as 0xAARRGGBB values, drawn over a cleared canvas: a fully transparent
// pixel leaves the canvas at 0.
bool LoadPicture(const std::wstring& path, ZebImage* image) {
  imaging::Image decoded;
  // Asks for four channels; the loop below takes each pixel's bytes as red, green, blue, alpha in
  // that order.
  if (imaging::DecodePicture(path, 4, &decoded) != imaging::ImageStatus::Ok || decoded.Empty()) return false;
  image->width = decoded.width;
  image->height = decoded.height;
  image->stride = decoded.width;
  // Zero-filled first so that pixels with alpha 0 keep the value 0 whatever their colour bytes;
  // bytes 10 20 30 FF become 0xFF102030.
  image->pixels.assign(static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height), 0u);
  const std::uint8_t* p = decoded.pixels.data();
  for (std::uint32_t& px : image->pixels) {
    const std::uint32_t a = p[3];
    if (a != 0) {
      px = (a << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | std::uint32_t{p[2]};
    }
    p += 4;
  }
  return true;
}

}  // namespace

void ZebImage::Fill(std::uint32_t value) {
  for (std::uint32_t& px : pixels) px = value;
}

PlaceholderKind ClassifyPlaceholderTag(const ZebImage& image) {
  // Both the buffer and the stated size must cover eight pixels; width times height is multiplied
  // in long long so that large sizes cannot overflow int.
  if (image.pixels.size() < 8 || static_cast<long long>(image.width) * image.height < 8) return PlaceholderKind::None;
  char text[25];
  // Each pixel yields three characters, red, green, blue, so eight pixels fill 24. strcmp stops at
  // the first zero byte, so a shorter tag needs a zero right after it: the nine characters of
  // VIDEO - A fill pixels 0 to 2, and the red byte of pixel 3 must be 0.
  for (int i = 0; i < 8; ++i) {
    const std::uint32_t px = image.pixels[static_cast<std::size_t>(i)];
    text[3 * i] = static_cast<char>((px >> 16) & 0xFF);
    text[3 * i + 1] = static_cast<char>((px >> 8) & 0xFF);
    text[3 * i + 2] = static_cast<char>(px & 0xFF);
  }
  text[24] = '\0';
  if (std::strcmp(text, "MASKED-VIDEO-A") == 0) return PlaceholderKind::MaskedVideoA;
  if (std::strcmp(text, "MASKED-VIDEO-B") == 0) return PlaceholderKind::MaskedVideoB;
  if (std::strcmp(text, "VIDEO - A") == 0) return PlaceholderKind::VideoA;
  if (std::strcmp(text, "VIDEO - B") == 0) return PlaceholderKind::VideoB;
  return PlaceholderKind::None;
}

void ZebReader::Dump(const char* format, ...) {
  // Nothing is formatted unless verbose is set and a stream is given, so the Dump calls throughout
  // the readers do no work when dumping is off.
  if (!verbose || debugStream == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(debugStream, format, args);
  va_end(args);
}

namespace {
constexpr char kCutShort[] = "it ends inside a record";
constexpr char kCountBeyondTheFile[] = "a count runs past the end of the file";
}  // namespace

std::uint8_t ZebReader::U8() {
  // Left() is size minus pos_, and pos_ only moves after a check like this one, so every read
  // stays inside data_.
  if (Left() < 1) throw Malformed{kCutShort};
  return data_[pos_++];
}

std::uint32_t ZebReader::U32() {
  if (Left() < 4) throw Malformed{kCutShort};
  const std::uint8_t* p = data_.data() + pos_;
  pos_ += 4;
  // Little-endian: the bytes 01 02 03 04 read as 0x04030201.
  return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
}

std::int32_t ZebReader::I32() { return static_cast<std::int32_t>(U32()); }

float ZebReader::F32() { return std::bit_cast<float>(U32()); }

double ZebReader::F64() {
  // The low 32 bits come first in the file and the high 32 bits second; the combined bits are
  // reinterpreted as a double, not converted.
  const std::uint64_t low = U32();
  const std::uint64_t high = U32();
  return std::bit_cast<double>(low | (high << 32));
}

void ZebReader::Skip(std::uint64_t bytes) {
  // Compared as a 64-bit count before anything is added, so a large length cannot wrap pos_ past
  // the end.
  if (bytes > Left()) throw Malformed{kCutShort};
  pos_ += static_cast<std::size_t>(bytes);
}

ZebMatrix ZebReader::ReadMatrix() {
  ZebMatrix m;
  m.scaleX = F64();
  m.scaleY = F64();
  m.skew0 = F64();
  m.skew1 = F64();
  m.translateX = F64();
  m.translateY = F64();
  Dump("    Translate = %f, %f\n", m.translateX, m.translateY);
  Dump("    Scale     = %f, %f\n", m.scaleX, m.scaleY);
  Dump("    Skew/Rot  = %f, %f\n", m.skew0, m.skew1);
  return m;
}

ZebColorTransform ZebReader::ReadColorTransform() {
  ZebColorTransform c;
  // Four float multipliers, then four signed 32-bit additions, 32 bytes in all.
  for (float& v : c.mult) v = F32();
  for (std::int32_t& v : c.add) v = I32();
  Dump("    mult = %f, %f, %f, %f\n", c.mult[0], c.mult[1], c.mult[2], c.mult[3]);
  Dump("    add  = %d, %d, %d, %d\n", c.add[0], c.add[1], c.add[2], c.add[3]);
  return c;
}

std::vector<ZebKeyframe> ZebReader::ReadKeyframes(int count) {
  std::vector<ZebKeyframe> keyframes;
  // A zero or negative count means there are no key frames.
  if (count <= 0) return keyframes;
  // Checked before resize so that an impossible count allocates nothing: 1000 key frames need at
  // least 22000 bytes left.
  if (static_cast<std::uint64_t>(count) * kZebKeyframeMinBytes > Left()) throw Malformed{kCountBeyondTheFile};
  keyframes.resize(static_cast<std::size_t>(count));
  for (ZebKeyframe& k : keyframes) {
    U32();  // not used
    const std::uint32_t length = U32();
    // The length counts from just after itself, so end covers the time, symbol id and both flags
    // as well as the sub-records.
    const std::uint64_t end = static_cast<std::uint64_t>(pos_) + length;
    k.time = F64();
    k.symbolId = U32();
    k.interpolate = U8() != 0;
    k.isLast = U8() != 0;
    Dump("\n");
    Dump("    Keyframe time = %f\n", k.time);
    Dump("         SymbolID = %d\n", static_cast<int>(k.symbolId));
    Dump("      interpolate = %d\n", k.interpolate ? 1 : 0);
    Dump("           isLast = %d\n", k.isLast ? 1 : 0);
    // Sub-records run up to the key frame's length; each takes at least its 8-byte header, so
    // the loop ends. A sub-record whose body runs past the length leaves the position there.
    while (pos_ < end) {
      const std::uint32_t tag = U32();
      const std::uint32_t subLength = U32();
      if (tag == kZebMatrixTag) {
        // The matrix and colour transform read their fixed 48 and 32 bytes, and subLength is used
        // only for other tags; a later sub-record with the same tag replaces the earlier one.
        k.matrix = ReadMatrix();
      } else if (tag == kZebColorTransformTag) {
        k.colorTransform = ReadColorTransform();
        k.hasColorTransform = true;
      } else {
        Skip(subLength);
      }
    }
  }
  return keyframes;
}

ZebTrack ZebReader::ReadTrack(int nesting) {
  // The limit bounds the recursion below, so a file of deeply nested tracks throws Malformed
  // rather than using up the stack.
  if (nesting >= kMaxTrackNesting) throw Malformed{"its tracks nest too deep"};
  ZebTrack track;
  track.depth = U32();
  track.begin = F64();
  track.end = F64();
  const std::int32_t keyframes = I32();
  track.keyframes = ReadKeyframes(keyframes);
  // A negative count in the file is stored as 0.
  track.keyframeCount = keyframes > 0 ? keyframes : 0;
  const std::int32_t tracks = I32();
  if (tracks > 0) {
    // Each sub-track needs at least 28 bytes; the count is checked before reserve so that an
    // impossible count allocates nothing.
    if (static_cast<std::uint64_t>(tracks) * kZebTrackMinBytes > Left()) throw Malformed{kCountBeyondTheFile};
    track.subTracks.reserve(static_cast<std::size_t>(tracks));
    for (std::int32_t i = 0; i < tracks; ++i) track.subTracks.push_back(ReadTrack(nesting + 1));
  }
  // The dump comes after the sub-tracks are read, so inner tracks are printed before the track
  // that holds them.
  Dump("  Track depth = %d\n", static_cast<int>(track.depth));
  Dump("  Begin/end   = %f, %f\n", track.begin, track.end);
  Dump("  nKeyframes  = %d\n", keyframes);
  Dump("  nTracks     = %d\n", tracks);
  Dump("\n");
  return track;
}

std::vector<SymbolElement> ZebReader::ReadSymbolElements(int count) {
  std::vector<SymbolElement> elements;
  if (count <= 0) return elements;
  // Each element occupies exactly 52 bytes: its id plus a matrix.
  if (static_cast<std::uint64_t>(count) * kZebElementBytes > Left()) throw Malformed{kCountBeyondTheFile};
  elements.resize(static_cast<std::size_t>(count));
  for (SymbolElement& e : elements) {
    e.id = U32();
    e.matrix = ReadMatrix();
    Dump("    id = %d\n", static_cast<int>(e.id));
    Dump("    scale = %f, %f\n", e.matrix.scaleX, e.matrix.scaleY);
    Dump("    skew  = %f, %f\n", e.matrix.skew0, e.matrix.skew1);
    Dump("    xlat  = %f, %f\n", e.matrix.translateX, e.matrix.translateY);
    // Pictures are looked at only when they were asked for and while Load runs, since animation_
    // is set only there.
    if (!withPictures_ || animation_ == nullptr) continue;
    // An id seen before keeps its first picture; its kind is that picture's.
    auto known = animation_->images.find(e.id);
    if (known != animation_->images.end()) {
      e.kind = ClassifyPlaceholderTag(known->second);
    } else {
      // Element id 12 in a clip whose picture folder is clips/intro/ loads clips/intro/12.png.
      const std::wstring path = pictureFolder_ + std::to_wstring(e.id) + L".png";
      ZebImage image;
      // A missing or undecodable picture stores nothing and leaves the kind None, so the same id
      // is tried again when it appears later.
      if (FileExists(path) && LoadPicture(path, &image)) {
        e.kind = ClassifyPlaceholderTag(image);
        animation_->images.emplace(e.id, std::move(image));
      }
    }
    // Once set, the flag stays set for the rest of this load.
    if (e.kind != PlaceholderKind::None) placeholderFound = true;
  }
  Dump("\n");
  return elements;
}

FlashSymbol ZebReader::ReadFlashSymbol() {
  FlashSymbol symbol;
  symbol.id = U32();
  for (double& b : symbol.bounds) b = F64();
  const std::int32_t count = I32();
  Dump("  FlashSymbol id = %d\n", static_cast<int>(symbol.id));
  Dump("  Bounds = %f, %f, %f, %f\n", symbol.bounds[0], symbol.bounds[1], symbol.bounds[2], symbol.bounds[3]);
  Dump("  nElements = %d\n", count);
  symbol.elements = ReadSymbolElements(count);
  return symbol;
}

std::unique_ptr<ZebAnimation> ZebReader::Load(const std::wstring& folder, const std::wstring& file, bool verboseDump,
                                              bool withPictures) {
  // All per-load state is reset first, so Missing, Problem and placeholderFound describe this call
  // only.
  verbose = verboseDump;
  placeholderFound = false;
  withPictures_ = withPictures;
  data_.clear();
  pos_ = 0;
  missing_ = false;
  problem_.clear();
  std::wstring path;
  // A refused name sets a problem but leaves missing false.
  if (!ResolveDataPath(folder, file, &path)) {
    problem_ = "is named outside the data folder";
    return nullptr;
  }
  if (!ReadFileBytes(path, &data_, &missing_, &problem_)) return nullptr;
  // Taken from the resolved path, so pictures are looked for beside the file that was actually
  // read.
  pictureFolder_ = PictureFolder(path);

  auto animation = std::make_unique<ZebAnimation>();
  animation->verbose = verboseDump;
  // Lets ReadSymbolElements store pictures in the clip being built.
  animation_ = animation.get();
  try {
    const std::uint32_t signature = U32();
    if (signature != kZebSignature) throw Malformed{"it does not begin as a clip file"};
    const std::uint32_t length = U32();
    Dump("sig.id = %X, len = %d\n", signature, static_cast<int>(length));
    // Records are read until the data ends; a header or body cut off at the end throws Malformed.
    while (pos_ < data_.size()) {
      const std::uint32_t id = U32();
      const std::uint32_t bodyLength = U32();
      Dump("header.id = %d, len = %d\n", static_cast<int>(id), static_cast<int>(bodyLength));
      switch (id) {
        // Records 1 and 5 are parsed by their contents and their length field is not consulted; a
        // later record 1 replaces the root.
        case 1:
          animation->root = std::make_unique<ZebTrack>(ReadTrack(0));
          break;
        case 5: {
          FlashSymbol symbol = ReadFlashSymbol();
          animation->symbols.emplace(symbol.id, std::move(symbol));
          break;
        }
        case 6: {
          std::uint32_t value = 0;
          // Assembled most significant byte first: the bytes 01 02 03 04 give 0x01020304.
          for (int i = 0; i < 4; ++i) value = (value << 8) | U8();
          animation->record6Value = value;
          break;
        }
        case 7:
          Skip(2);
          break;
        default:
          // Skip refuses a length beyond the remaining data, which marks the file as damaged.
          Skip(bodyLength);
          break;
      }
    }
  } catch (const Malformed& m) {
    animation.reset();
    problem_ = std::string("is damaged (") + m.reason + ")";
  }
  animation_ = nullptr;
  // The file's bytes are released once decoded; the clip keeps only the decoded structures.
  data_.clear();
  data_.shrink_to_fit();
  return animation;
}

float GetZebDuration(const std::wstring& folder, const std::wstring& file) { return ReadZebLength(folder, file).seconds; }

ZebLength ReadZebLength(const std::wstring& folder, const std::wstring& file) {
  ZebReader reader;
  // No pictures are opened, because the length needs only the root track.
  const std::unique_ptr<ZebAnimation> clip = reader.Load(folder, file, false, false);
  ZebLength length;
  if (clip == nullptr) {
    length.missing = reader.Missing();
    length.problem = reader.Problem();
    return length;
  }
  if (clip->root == nullptr) {
    length.problem = "is damaged (it holds no track)";
    return length;
  }
  // A span that is no number or longer than a timeline can hold is no usable length.
  const double span = clip->root->end - clip->root->begin;
  if (!FitsTimeline(span)) {
    length.problem = "gives no usable length";
    return length;
  }
  // A root track with begin 0.5 and end 4.5 gives 4.0 seconds.
  length.seconds = static_cast<float>(span);
  return length;
}
