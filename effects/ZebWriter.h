// Writes animation clip files (".zeb") in the layout ZebReader reads: the signature, an unused
// u32, then records. Used by the data generators that make the styles' clips and by tests, which
// can also write malformed files through the raw calls (misleading lengths, unknown records and
// sub-records, truncation by cutting Bytes()).
//
// The structures are written exactly as given: a track's and a key frame's lengths are computed
// from what is written, so a file made only of Add* calls is always well formed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "effects/ZebReader.h"

class ZebWriter {
 public:
  // A sub-record of a key frame: tag and body bytes.
  struct SubRecord {
    std::uint32_t tag = 0;
    std::vector<std::uint8_t> body;
  };

  struct Keyframe {
    double time = 0.0;
    std::uint32_t symbolId = 0;
    bool interpolate = false;
    bool isLast = false;
    std::uint32_t unused = 0;              // the first u32, which readers skip
    std::vector<SubRecord> subRecords;     // in order; see MatrixRecord, ColorTransformRecord
  };

  struct Track {
    std::uint32_t depth = 0;
    double begin = 0.0;
    double end = 0.0;
    std::vector<Keyframe> keyframes;
    std::vector<Track> tracks;
  };

  struct Element {
    std::uint32_t id = 0;
    ZebMatrix matrix;
  };

  struct Symbol {
    std::uint32_t id = 0;
    double bounds[4] = {0.0, 0.0, 0.0, 0.0};
    std::vector<Element> elements;
  };

  // Starts a file: the signature and the unused length field.
  explicit ZebWriter(std::uint32_t headerLength = 0);

  // Record 1: a track (the last one written is the clip's root).
  ZebWriter& AddTrack(const Track& track);
  // Record 5: a symbol.
  ZebWriter& AddSymbol(const Symbol& symbol);
  // Record 6: the value big-endian; the length field as given (readers do not consult it).
  ZebWriter& AddRecord6(std::uint32_t value, std::uint32_t lengthField = 4);
  // Record 7: two bytes; the length field as given.
  ZebWriter& AddRecord7(std::uint16_t value = 0, std::uint32_t lengthField = 2);
  // Any record: id, the body's length and the body.
  ZebWriter& AddRecord(std::uint32_t id, const std::vector<std::uint8_t>& body);

  // Raw little-endian values, for hand-made (also malformed) files.
  ZebWriter& U8(std::uint8_t v);
  ZebWriter& U32(std::uint32_t v);
  ZebWriter& I32(std::int32_t v);
  ZebWriter& F32(float v);
  ZebWriter& F64(double v);

  static SubRecord MatrixRecord(const ZebMatrix& m);
  static SubRecord ColorTransformRecord(const ZebColorTransform& c);

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
  // Writes the bytes to a file (narrow UTF-8 path); false when it cannot be written completely.
  bool Save(const std::string& path) const;

 private:
  static void PutTrackBody(std::vector<std::uint8_t>& out, const Track& track);
  static void PutKeyframe(std::vector<std::uint8_t>& out, const Keyframe& k);

  std::vector<std::uint8_t> bytes_;
};
