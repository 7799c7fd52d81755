/*
 * Builds a clip file in memory in the layout ZebReader parses. The constructor writes the
 * signature and the header's second u32, each Add call appends one record in the order of the
 * calls, and Save writes the bytes out. Tracks, symbols and key frames build their bodies in a
 * scratch vector first, so that the length can be written ahead of them. The raw U8, U32, I32, F32
 * and F64 calls append bytes with no record framing, and AddRecord6 and AddRecord7 take their
 * length field from the caller, so the length written need not match the bytes that follow.
 */
#include "effects/ZebWriter.h"

#include <bit>
#include <cstdio>

namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  // Little-endian, low byte first: 0x04030201 is written as 01 02 03 04.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void Put64(std::vector<std::uint8_t>& out, double d) {
  const auto v = std::bit_cast<std::uint64_t>(d);
  Put32(out, static_cast<std::uint32_t>(v));
  // Low half first, then high half, matching the reader's F64.
  Put32(out, static_cast<std::uint32_t>(v >> 32));
}

void PutMatrix(std::vector<std::uint8_t>& out, const ZebMatrix& m) {
  // The same order ReadMatrix expects, 48 bytes.
  for (double d : {m.scaleX, m.scaleY, m.skew0, m.skew1, m.translateX, m.translateY}) Put64(out, d);
}

void PutRecord(std::vector<std::uint8_t>& out, std::uint32_t id, const std::vector<std::uint8_t>& body) {
  Put32(out, id);
  // The length counts only the body, not this 8-byte header.
  Put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace

ZebWriter::ZebWriter(std::uint32_t headerLength) {
  Put32(bytes_, kZebSignature);
  Put32(bytes_, headerLength);
}

void ZebWriter::PutKeyframe(std::vector<std::uint8_t>& out, const Keyframe& k) {
  std::vector<std::uint8_t> body;
  // The body is built first so that its size is known; the length written counts from after the
  // length field, which is how ReadKeyframes measures it.
  Put64(body, k.time);
  Put32(body, k.symbolId);
  body.push_back(k.interpolate ? 1 : 0);
  body.push_back(k.isLast ? 1 : 0);
  for (const SubRecord& s : k.subRecords) PutRecord(body, s.tag, s.body);
  // The caller's unused word comes before the length, as the reader skips it.
  Put32(out, k.unused);
  Put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

void ZebWriter::PutTrackBody(std::vector<std::uint8_t>& out, const Track& track) {
  Put32(out, track.depth);
  Put64(out, track.begin);
  Put64(out, track.end);
  Put32(out, static_cast<std::uint32_t>(track.keyframes.size()));
  for (const Keyframe& k : track.keyframes) PutKeyframe(out, k);
  Put32(out, static_cast<std::uint32_t>(track.tracks.size()));
  // Sub-tracks are written inline and recursively, with no record header of their own.
  for (const Track& t : track.tracks) PutTrackBody(out, t);
}

ZebWriter& ZebWriter::AddTrack(const Track& track) {
  std::vector<std::uint8_t> body;
  PutTrackBody(body, track);
  PutRecord(bytes_, 1, body);
  return *this;
}

ZebWriter& ZebWriter::AddSymbol(const Symbol& symbol) {
  std::vector<std::uint8_t> body;
  Put32(body, symbol.id);
  for (double b : symbol.bounds) Put64(body, b);
  Put32(body, static_cast<std::uint32_t>(symbol.elements.size()));
  for (const Element& e : symbol.elements) {
    Put32(body, e.id);
    PutMatrix(body, e.matrix);
  }
  PutRecord(bytes_, 5, body);
  return *this;
}

ZebWriter& ZebWriter::AddRecord6(std::uint32_t value, std::uint32_t lengthField) {
  Put32(bytes_, 6);
  Put32(bytes_, lengthField);
  // Most significant byte first, the one big-endian field Load reads.
  for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
  return *this;
}

ZebWriter& ZebWriter::AddRecord7(std::uint16_t value, std::uint32_t lengthField) {
  Put32(bytes_, 7);
  Put32(bytes_, lengthField);
  // Two bytes, low byte first; Load skips these two bytes.
  bytes_.push_back(static_cast<std::uint8_t>(value));
  bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
  return *this;
}

ZebWriter& ZebWriter::AddRecord(std::uint32_t id, const std::vector<std::uint8_t>& body) {
  PutRecord(bytes_, id, body);
  return *this;
}

ZebWriter& ZebWriter::U8(std::uint8_t v) {
  bytes_.push_back(v);
  return *this;
}

ZebWriter& ZebWriter::U32(std::uint32_t v) {
  Put32(bytes_, v);
  return *this;
}

ZebWriter& ZebWriter::I32(std::int32_t v) {
  Put32(bytes_, static_cast<std::uint32_t>(v));
  return *this;
}

ZebWriter& ZebWriter::F32(float v) {
  Put32(bytes_, std::bit_cast<std::uint32_t>(v));
  return *this;
}

ZebWriter& ZebWriter::F64(double v) {
  Put64(bytes_, v);
  return *this;
}

ZebWriter::SubRecord ZebWriter::MatrixRecord(const ZebMatrix& m) {
  SubRecord s{kZebMatrixTag, {}};
  PutMatrix(s.body, m);
  return s;
}

ZebWriter::SubRecord ZebWriter::ColorTransformRecord(const ZebColorTransform& c) {
  SubRecord s{kZebColorTransformTag, {}};
  for (float f : c.mult) Put32(s.body, std::bit_cast<std::uint32_t>(f));
  for (std::int32_t a : c.add) Put32(s.body, static_cast<std::uint32_t>(a));
  return s;
}

bool ZebWriter::Save(const std::string& path) const {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // The file is closed even when fwrite fell short, and fclose is checked too, because buffered
  // data can fail while it is being flushed.
  const bool written = std::fwrite(bytes_.data(), 1, bytes_.size(), f) == bytes_.size();
  return std::fclose(f) == 0 && written;
}
