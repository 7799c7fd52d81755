// Animation clip files (".zeb"): key-framed 2-D animations of pictures.
//
// A clip file is the signature 0xBABEB00B, an unused u32, then records to the end of the file,
// each a u32 id, a u32 body length and the body. Numbers are little-endian, except the one
// big-endian u32 of record 6. Record 1 is a track (the last one read is the clip's root), 5 a
// symbol whose elements name PNG pictures in a folder beside the clip, named after the clip file
// without its extension; 6 and 7 are read by their fixed size; any other record is skipped by
// its length.
//
// The reader is safe on any input: every read is checked against the file's size, counts are
// checked against the bytes left before anything is allocated for them, and tracks nest at most
// kMaxTrackNesting deep. A file that ends inside a record, or whose counts or nesting cannot fit,
// is not a clip file: Load answers none and GetZebDuration -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

inline constexpr std::uint32_t kZebSignature = 0xBABEB00Bu;

// Nested tracks deeper than this make the file unreadable (real clips nest a few levels).
inline constexpr int kMaxTrackNesting = 128;

// Bytes of the fixed parts, the least a structure of that kind can occupy in a file.
inline constexpr std::size_t kZebMatrixBytes = 48;
inline constexpr std::size_t kZebColorTransformBytes = 32;
inline constexpr std::size_t kZebTrackMinBytes = 4 + 8 + 8 + 4 + 4;
inline constexpr std::size_t kZebKeyframeMinBytes = 4 + 4 + 8 + 4 + 1 + 1;
inline constexpr std::size_t kZebElementBytes = 4 + kZebMatrixBytes;

// Key-frame sub-record tags.
inline constexpr std::uint32_t kZebMatrixTag = 3;
inline constexpr std::uint32_t kZebColorTransformTag = 4;

// A 2-D transform, stored in this order.
struct ZebMatrix {
  double scaleX = 0.0;
  double scaleY = 0.0;
  double skew0 = 0.0;  // first skew/rotation term
  double skew1 = 0.0;  // second skew/rotation term
  double translateX = 0.0;
  double translateY = 0.0;
};

struct ZebColorTransform {
  float mult[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::int32_t add[4] = {0, 0, 0, 0};
};

class ZebKeyframeBase {
 public:
  virtual ~ZebKeyframeBase() = default;
  virtual int GetKind() const { return 0; }
};

class ZebKeyframe : public ZebKeyframeBase {
 public:
  int GetKind() const override { return 2; }

  double time = 0.0;
  std::uint32_t symbolId = 0;
  bool interpolate = false;
  bool isLast = false;
  ZebMatrix matrix;
  ZebColorTransform colorTransform;
  bool hasColorTransform = false;
};

struct ZebTrack {
  std::uint32_t depth = 0;
  double begin = 0.0;
  double end = 0.0;
  std::vector<ZebTrack> subTracks;
  std::vector<ZebKeyframe> keyframes;
  int keyframeCount = 0;
};

// What a picture is a placeholder for, from the tag written into its first eight pixels.
enum class PlaceholderKind : int { VideoA = 0, VideoB = 1, MaskedVideoA = 2, MaskedVideoB = 3, None = 4 };

struct SymbolElement {
  std::uint32_t id = 0;
  ZebMatrix matrix;
  PlaceholderKind kind = PlaceholderKind::None;
};

struct FlashSymbol {
  std::uint32_t id = 0;
  double bounds[4] = {0.0, 0.0, 0.0, 0.0};
  std::vector<SymbolElement> elements;
};

// One element picture: width x height 32-bit values 0xAARRGGBB, row by row from the top left.
// Pixels the picture leaves fully transparent are 0.
struct ZebImage {
  std::vector<std::uint32_t> pixels;
  int width = 0;
  int height = 0;
  int stride = 0;  // pixels per row (= width)

  void Fill(std::uint32_t value);
};

struct ZebAnimation {
  std::unique_ptr<ZebTrack> root;
  std::map<std::uint32_t, FlashSymbol> symbols;
  std::map<std::uint32_t, ZebImage> images;
  std::uint32_t record6Value = 0;
  bool verbose = false;
};

class ZebReader {
 public:
  // Reads the clip file folder + file. The file name may use "\" and name a subfolder; one that
  // would leave the folder is refused (none). withPictures false reads every record, symbols
  // included, but opens none of the element pictures (their kinds stay None, `images` empty):
  // the clip's timing does not depend on them. None when the file cannot be opened or is not a
  // well-formed clip file.
  std::unique_ptr<ZebAnimation> Load(const std::wstring& folder, const std::wstring& file, bool verbose,
                                     bool withPictures = true);

  // Why the last Load answered none: the file is missing (no file of that name), or Problem()
  // says what is wrong with the file that is there, as words that follow its name ("is damaged
  // (it ends inside a record)"). Both say nothing after a Load that answered a clip.
  bool Missing() const { return missing_; }
  const std::string& Problem() const { return problem_; }

  // The structures at the current position of the file being loaded. Each throws
  // ZebReader::Malformed when the file ends inside it, or when a count or the nesting cannot
  // fit.
  ZebTrack ReadTrack(int nesting = 0);
  std::vector<ZebKeyframe> ReadKeyframes(int count);
  ZebMatrix ReadMatrix();
  ZebColorTransform ReadColorTransform();
  FlashSymbol ReadFlashSymbol();
  std::vector<SymbolElement> ReadSymbolElements(int count);

  struct Malformed {
    const char* reason = "its counts do not fit the file";
  };

  bool verbose = false;
  bool placeholderFound = false;
  // Where the verbose dump goes.
  std::FILE* debugStream = stdout;

 private:
  std::uint8_t U8();
  std::uint32_t U32();
  std::int32_t I32();
  float F32();
  double F64();
  void Skip(std::uint64_t bytes);
  std::size_t Left() const { return data_.size() - pos_; }
  void Dump(const char* format, ...) __attribute__((format(printf, 2, 3)));

  std::vector<std::uint8_t> data_;
  std::size_t pos_ = 0;
  std::wstring pictureFolder_;  // the element pictures' folder, ending with "/"
  bool withPictures_ = true;
  ZebAnimation* animation_ = nullptr;
  bool missing_ = false;
  std::string problem_;
};

// The kind named by the tag in the picture's first eight pixels (red, green, blue bytes in that
// order, up to the first zero byte); None for any other picture or one of fewer than 8 pixels.
PlaceholderKind ClassifyPlaceholderTag(const ZebImage& image);

// The clip's length in seconds (its root track's end minus its begin), or -1 when the clip is
// missing, unreadable or has no track, or the length is no finite float. Reads the records only;
// no picture is opened.
float GetZebDuration(const std::wstring& folder, const std::wstring& file);

// The same length, and why there is none: the file is missing, or what is wrong with the file
// that is there (ZebReader::Problem, or "gives no usable length").
struct ZebLength {
  float seconds = -1.0f;
  bool missing = false;
  std::string problem;
};
ZebLength ReadZebLength(const std::wstring& folder, const std::wstring& file);
