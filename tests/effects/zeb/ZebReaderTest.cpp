#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "effects/ZebReader.h"
#include "effects/ZebWriter.h"
#include "framework/EngineFailure.h"
#include "tests/common/Descriptors.h"
#include "tests/common/Sanitizers.h"
#include "tests/common/TempFolder.h"

namespace {

class TempFolder : public testfs::TempFolder {
 public:
  TempFolder() : testfs::TempFolder("vx_zeb") {}
};

ZebMatrix Matrix(double base) { return {base, base + 1, base + 2, base + 3, base + 4, base + 5}; }

ZebWriter::Keyframe Key(double time, std::vector<ZebWriter::SubRecord> subs = {}) {
  ZebWriter::Keyframe k;
  k.time = time;
  k.symbolId = 7;
  k.interpolate = true;
  k.subRecords = std::move(subs);
  return k;
}

// A track 1.5 .. 6.0 with two key frames (a matrix and an unknown sub-record of 8 bytes; a colour
// transform) and two nested tracks, the second holding one of its own.
ZebWriter::Track RichTrack() {
  ZebWriter::Track t;
  t.depth = 3;
  t.begin = 1.5;
  t.end = 6.0;
  t.keyframes.push_back(Key(0.0, {ZebWriter::MatrixRecord(Matrix(10)), {9, std::vector<std::uint8_t>(8, 0xEE)}}));
  ZebColorTransform c{{0.5f, 1.0f, 1.5f, 2.0f}, {-1, 2, -3, 4}};
  t.keyframes.push_back(Key(2.0, {ZebWriter::ColorTransformRecord(c)}));
  ZebWriter::Track inner;
  inner.depth = 4;
  inner.begin = 100.0;  // nested tracks never change the clip's length
  inner.end = 300.0;
  inner.keyframes.push_back(Key(1.0, {ZebWriter::MatrixRecord(Matrix(20))}));
  ZebWriter::Track innermost = inner;
  innermost.depth = 5;
  inner.tracks.push_back(innermost);
  t.tracks.push_back(ZebWriter::Track{4, 0.0, 1.0, {}, {}});
  t.tracks.push_back(inner);
  return t;
}

ZebWriter::Symbol TwoElementSymbol() {
  ZebWriter::Symbol s;
  s.id = 77;
  s.bounds[0] = -1;
  s.bounds[1] = -2;
  s.bounds[2] = 30;
  s.bounds[3] = 40;
  s.elements.push_back({1, Matrix(1)});
  s.elements.push_back({2, Matrix(2)});
  return s;
}

// Every kind of record, the track last, so that cutting the file anywhere after the header loses
// the track or ends inside it.
std::vector<std::uint8_t> FullClip() {
  ZebWriter w;
  // An unknown record of 12 bytes whose body looks like a record 1 header: read as a record, the
  // reader would take a track from the wrong place.
  std::vector<std::uint8_t> unknown = {1, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F};
  w.AddRecord(42, unknown);
  w.AddRecord6(0x01020304, 1000);  // the length field claims far more than the 4 bytes read
  w.AddRecord7(0xABCD, 0);         // and this one less than the 2 bytes read
  w.AddSymbol(TwoElementSymbol());
  w.AddTrack(RichTrack());
  return w.Bytes();
}

ZebWriter::Track Span(double begin, double end) { return ZebWriter::Track{0, begin, end, {}, {}}; }

// A file whose first track record is followed by the hand-written body `tail`.
std::vector<std::uint8_t> TrackWith(const std::function<void(ZebWriter&)>& tail) {
  ZebWriter w;
  w.U32(1).U32(0).U32(0).F64(1.5).F64(6.0);
  tail(w);
  return w.Bytes();
}

std::vector<std::uint8_t> Nested(int levels) {
  // levels tracks, each but the last holding one track.
  ZebWriter w;
  w.U32(1).U32(0);
  for (int i = 0; i < levels; ++i) w.U32(0).F64(0.0).F64(2.0).I32(0).I32(i + 1 < levels ? 1 : 0);
  return w.Bytes();
}

struct DurationCase {
  const char* name;
  std::function<std::vector<std::uint8_t>()> bytes;  // null: no file at all
  float expected;
};

TEST(ZebDuration, Table) {
  const DurationCase cases[] = {
      {"missing file", nullptr, -1.0f},
      {"header only", [] { return ZebWriter().Bytes(); }, -1.0f},
      {"short signature", [] { return std::vector<std::uint8_t>{0x0B, 0xB0, 0xBE}; }, -1.0f},
      {"empty file", [] { return std::vector<std::uint8_t>{}; }, -1.0f},
      {"wrong signature",
       [] {
         auto b = ZebWriter().AddTrack(Span(1.5, 6.0)).Bytes();
         b[3] = 0xBB;  // 0xBBBEB00B
         return b;
       },
       -1.0f},
      {"big-endian signature",
       [] {
         ZebWriter w(0);
         auto b = w.AddTrack(Span(1.5, 6.0)).Bytes();
         const std::uint8_t be[4] = {0xBA, 0xBE, 0xB0, 0x0B};
         std::memcpy(b.data(), be, 4);
         return b;
       },
       -1.0f},
      {"one track", [] { return ZebWriter().AddTrack(Span(1.5, 6.0)).Bytes(); }, 4.5f},
      {"every record kind", FullClip, 4.5f},  // 6.0 - 1.5
      {"symbols only", [] { return ZebWriter().AddSymbol(TwoElementSymbol()).Bytes(); }, -1.0f},
      {"last track wins",
       [] { return ZebWriter().AddTrack(Span(0.0, 2.0)).AddTrack(Span(1.5, 6.0)).Bytes(); }, 4.5f},
      {"last track wins, other order",
       [] { return ZebWriter().AddTrack(Span(1.5, 6.0)).AddTrack(Span(0.0, 2.0)).Bytes(); }, 2.0f},
      {"end before begin", [] { return ZebWriter().AddTrack(Span(5.0, 3.0)).Bytes(); }, -2.0f},
      {"begin no number", [] { return ZebWriter().AddTrack(Span(std::nan(""), 3.0)).Bytes(); }, -1.0f},
      {"infinite end", [] { return ZebWriter().AddTrack(Span(0.0, HUGE_VAL)).Bytes(); }, -1.0f},
      {"length beyond a float", [] { return ZebWriter().AddTrack(Span(0.0, 1e300)).Bytes(); }, -1.0f},
      // A timeline holds 2^63 - 1 units of 100 ns: 922337203685.4775807 s.
      {"length beyond a timeline", [] { return ZebWriter().AddTrack(Span(0.0, 1e30)).Bytes(); }, -1.0f},
      {"length just beyond a timeline", [] { return ZebWriter().AddTrack(Span(0.0, 922337203686.0)).Bytes(); }, -1.0f},
      {"length a timeline holds", [] { return ZebWriter().AddTrack(Span(0.0, 922337203685.0)).Bytes(); },
       922337203685.0f},
      {"negative counts read as none",
       [] { return TrackWith([](ZebWriter& w) { w.I32(-5).I32(-1); }); }, 4.5f},
      {"huge key-frame count", [] { return TrackWith([](ZebWriter& w) { w.I32(0x7FFFFFFF).I32(0); }); }, -1.0f},
      {"huge track count", [] { return TrackWith([](ZebWriter& w) { w.I32(0).I32(0x7FFFFFFF); }); }, -1.0f},
      {"huge element count",
       [] {
         ZebWriter w;
         w.U32(5).U32(0).U32(1).F64(0).F64(0).F64(0).F64(0).I32(0x7FFFFFFF);
         w.AddTrack(Span(1.5, 6.0));
         return w.Bytes();
       },
       -1.0f},
      {"unknown record longer than the file",
       [] { return ZebWriter().AddTrack(Span(1.5, 6.0)).U32(42).U32(0xFFFFFFFF).Bytes(); }, -1.0f},
      {"key frame longer than the file",
       [] { return TrackWith([](ZebWriter& w) { w.I32(1).U32(0).U32(0xFFFFFFF0).F64(0).U32(0).U8(0).U8(0); }); },
       -1.0f},
      {"sub-record longer than the file",
       [] {
         return TrackWith([](ZebWriter& w) {
           w.I32(1).U32(0).U32(14 + 8).F64(0).U32(0).U8(0).U8(0).U32(9).U32(0x7FFFFFFF).I32(0);
         });
       },
       -1.0f},
      {"record header cut", [] { return ZebWriter().AddTrack(Span(1.5, 6.0)).U32(42).Bytes(); }, -1.0f},
      {"nesting within the limit", [] { return Nested(kMaxTrackNesting); }, 2.0f},
      {"nesting beyond the limit", [] { return Nested(kMaxTrackNesting + 1); }, -1.0f},
  };
  TempFolder dir;
  for (const DurationCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = std::string(c.name) + ".zeb";
    if (c.bytes) dir.Write(name, c.bytes());
    std::wstring wide(name.begin(), name.end());
    EXPECT_EQ(GetZebDuration(dir.Wide(), wide), c.expected);
  }
}

TEST(ZebDuration, EveryCutOfAClipIsRefused) {
  TempFolder dir;
  const std::vector<std::uint8_t> full = FullClip();
  dir.Write("full.zeb", full);
  ASSERT_EQ(GetZebDuration(dir.Wide(), L"full.zeb"), 4.5f);
  // The track is the last record: a cut before it leaves no root, a cut inside it ends a record early.
  for (std::size_t size = 0; size < full.size(); ++size) {
    dir.Write("cut.zeb", std::vector<std::uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size)));
    ASSERT_EQ(GetZebDuration(dir.Wide(), L"cut.zeb"), -1.0f) << "cut at " << size;
  }
}

TEST(ZebDuration, NamesResolveInsideTheFolder) {
  TempFolder dir;
  const auto clip = ZebWriter().AddTrack(Span(1.5, 6.0)).Bytes();
  dir.Write("data/anims/clip.zeb", clip);
  dir.Write("outside.zeb", clip);
  const std::wstring data = dir.Wide() + L"data/";
  EXPECT_EQ(GetZebDuration(data, L"anims\\clip.zeb"), 4.5f);
  EXPECT_EQ(GetZebDuration(data, L"anims/clip.zeb"), 4.5f);
  EXPECT_EQ(GetZebDuration(data, L".\\anims\\\\clip.zeb"), 4.5f);
  EXPECT_EQ(GetZebDuration(data, L"..\\outside.zeb"), -1.0f);
  EXPECT_EQ(GetZebDuration(data, L"anims\\..\\..\\outside.zeb"), -1.0f);
  EXPECT_EQ(GetZebDuration(data, dir.Wide() + L"outside.zeb"), -1.0f);  // absolute
  EXPECT_EQ(GetZebDuration(data, L"anims"), -1.0f);                      // a folder is no clip
}

// Why a clip gives no length: a file that is not there is missing, and only that; what is wrong
// with a file that is there is said in words that follow its name.
TEST(ZebLength, SaysWhyAClipHasNoLength) {
  TempFolder dir;
  const auto clip = ZebWriter().AddTrack(Span(1.5, 6.0)).Bytes();
  dir.Write("data/clip.zeb", clip);
  dir.Write("data/cut.zeb", std::vector<std::uint8_t>(clip.begin(), clip.begin() + 10));
  auto wrong = clip;
  wrong[3] = 0xBB;
  dir.Write("data/wrong.zeb", wrong);
  dir.Write("data/huge-count.zeb", TrackWith([](ZebWriter& w) { w.I32(0x7FFFFFFF).I32(0); }));
  dir.Write("data/symbols.zeb", ZebWriter().AddSymbol(TwoElementSymbol()).Bytes());
  dir.Write("data/endless.zeb", ZebWriter().AddTrack(Span(0.0, HUGE_VAL)).Bytes());
  dir.Write("data/folder.zeb/inside", clip);
  const std::wstring data = dir.Wide() + L"data/";
  const struct {
    const wchar_t* file;
    float seconds;
    bool missing;
    std::string problem;
  } cases[] = {
      {L"clip.zeb", 4.5f, false, ""},
      {L"none.zeb", -1.0f, true, ""},
      {L"nofolder/none.zeb", -1.0f, true, ""},
      {L"cut.zeb", -1.0f, false, "is damaged (it ends inside a record)"},
      {L"wrong.zeb", -1.0f, false, "is damaged (it does not begin as a clip file)"},
      {L"huge-count.zeb", -1.0f, false, "is damaged (a count runs past the end of the file)"},
      {L"symbols.zeb", -1.0f, false, "is damaged (it holds no track)"},
      {L"endless.zeb", -1.0f, false, "gives no usable length"},
      {L"folder.zeb", -1.0f, false, "is a folder, not a clip file"},
      {L"..\\outside.zeb", -1.0f, false, "is named outside the data folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file, c.file + std::wcslen(c.file)));
    const ZebLength length = ReadZebLength(data, c.file);
    EXPECT_EQ(length.seconds, c.seconds);
    EXPECT_EQ(length.missing, c.missing);
    EXPECT_EQ(length.problem, c.problem);
  }
}

// A clip read by a process that has used every descriptor its limit allows is neither missing nor
// damaged: the read fails with the reason, and the same clip reads once a descriptor is free.
TEST(ZebLength, RunningOutOfDescriptorsIsThrownNotTakenForAMissingClip) {
  // The undefined-behaviour sanitizer checks an object's type through a pipe of its own, which a
  // process without a free descriptor cannot make: it would report the exception being built.
  if (testenv::kUnderSanitizer) GTEST_SKIP() << "a sanitizer needs descriptors of its own";
  TempFolder dir;
  dir.Write("data/clip.zeb", ZebWriter().AddTrack(Span(1.5, 6.0)).Bytes());
  const std::wstring data = dir.Wide() + L"data/";
  const std::string expected = "too many open files while the clip file '" + dir.Path() + "/data/clip.zeb' was read";
  enum : int { kThrownThenRead = 10, kNotThrown = 11, kOther = 12, kNotFilled = 13, kNotReadAfter = 14 };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int last = testenv::UseEveryDescriptor();
    if (last < 0) ::_exit(kNotFilled);
    try {
      ReadZebLength(data, L"clip.zeb");
      ::_exit(kNotThrown);
    } catch (const EngineFailure& e) {
      if (e.what() != expected) ::_exit(kOther);
    } catch (...) {
      ::_exit(kOther);
    }
    ::close(last);
    // 6.0 - 1.5: the track's span.
    ::_exit(ReadZebLength(data, L"clip.zeb").seconds == 4.5f ? kThrownThenRead : kNotReadAfter);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kThrownThenRead);
}

TEST(ZebReaderLoad, ReadsEveryStructure) {
  TempFolder dir;
  dir.Write("full.zeb", FullClip());
  ZebReader reader;
  const auto clip = reader.Load(dir.Wide(), L"full.zeb", false);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->record6Value, 0x01020304u);

  ASSERT_NE(clip->root, nullptr);
  const ZebTrack& root = *clip->root;
  EXPECT_EQ(root.depth, 3u);
  ASSERT_EQ(root.keyframeCount, 2);
  ASSERT_EQ(root.keyframes.size(), 2u);
  const ZebKeyframe& k0 = root.keyframes[0];
  EXPECT_EQ(k0.GetKind(), 2);
  EXPECT_EQ(k0.symbolId, 7u);
  EXPECT_TRUE(k0.interpolate);
  EXPECT_FALSE(k0.isLast);
  // Matrix(10): scale 10, 11; skew 12, 13; translate 14, 15. The 8-byte tag-9 sub-record after
  // it is skipped, so nothing else lands in the key frame.
  EXPECT_EQ(k0.matrix.scaleX, 10.0);
  EXPECT_EQ(k0.matrix.scaleY, 11.0);
  EXPECT_EQ(k0.matrix.skew0, 12.0);
  EXPECT_EQ(k0.matrix.skew1, 13.0);
  EXPECT_EQ(k0.matrix.translateX, 14.0);
  EXPECT_EQ(k0.matrix.translateY, 15.0);
  EXPECT_FALSE(k0.hasColorTransform);
  const ZebKeyframe& k1 = root.keyframes[1];
  EXPECT_EQ(k1.time, 2.0);
  EXPECT_TRUE(k1.hasColorTransform);
  EXPECT_EQ(k1.colorTransform.mult[2], 1.5f);
  EXPECT_EQ(k1.colorTransform.add[0], -1);
  EXPECT_EQ(k1.colorTransform.add[3], 4);
  EXPECT_EQ(k1.matrix.scaleX, 0.0);

  ASSERT_EQ(root.subTracks.size(), 2u);
  EXPECT_EQ(root.subTracks[0].depth, 4u);
  EXPECT_TRUE(root.subTracks[0].keyframes.empty());
  const ZebTrack& inner = root.subTracks[1];
  EXPECT_EQ(inner.end, 300.0);
  ASSERT_EQ(inner.subTracks.size(), 1u);
  EXPECT_EQ(inner.subTracks[0].depth, 5u);
  ASSERT_EQ(inner.subTracks[0].keyframes.size(), 1u);
  EXPECT_EQ(inner.subTracks[0].keyframes[0].matrix.translateY, 25.0);

  ASSERT_EQ(clip->symbols.size(), 1u);
  const FlashSymbol& s = clip->symbols.at(77);
  EXPECT_EQ(s.bounds[2], 30.0);
  ASSERT_EQ(s.elements.size(), 2u);
  EXPECT_EQ(s.elements[1].id, 2u);
  EXPECT_EQ(s.elements[1].matrix.skew0, 4.0);
  EXPECT_EQ(s.elements[1].kind, PlaceholderKind::None);  // no picture folder
  EXPECT_TRUE(clip->images.empty());
  EXPECT_FALSE(reader.placeholderFound);
}

TEST(ZebReaderLoad, KeyFrameLengthBoundsItsSubRecords) {
  // Key frame length 14 covers only the fixed fields: the matrix that follows is not the key
  // frame's but the start of the next one, which must then read as garbage and fail; a length of
  // 14 + 56 takes it in.
  TempFolder dir;
  auto write = [&](std::uint32_t length) {
    ZebWriter w;
    w.U32(1).U32(0).U32(0).F64(1.5).F64(6.0).I32(1);
    w.U32(0).U32(length).F64(0.5).U32(3).U8(1).U8(1);
    w.U32(kZebMatrixTag).U32(48);
    for (int i = 0; i < 6; ++i) w.F64(i + 1.0);
    w.I32(0);
    dir.Write("k.zeb", w.Bytes());
  };
  write(14 + 56);
  ZebReader reader;
  auto clip = reader.Load(dir.Wide(), L"k.zeb", false);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->root->keyframes[0].matrix.translateY, 6.0);
  EXPECT_TRUE(clip->root->keyframes[0].isLast);
  write(14);
  // Without the matrix, its 56 bytes are read as the track count (3) and tracks: not a clip.
  EXPECT_EQ(reader.Load(dir.Wide(), L"k.zeb", false), nullptr);
}

TEST(ZebReaderLoad, VerboseDumpNamesEveryField) {
  TempFolder dir;
  dir.Write("one.zeb", ZebWriter(12).AddTrack(Span(1.5, 6.0)).Bytes());
  ZebReader reader;
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  reader.debugStream = out;
  ASSERT_NE(reader.Load(dir.Wide(), L"one.zeb", true), nullptr);
  std::rewind(out);
  std::string text(4096, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), out));
  std::fclose(out);
  // A track body without key frames or tracks: 4 + 8 + 8 + 4 + 4 = 28 bytes.
  EXPECT_EQ(text,
            "sig.id = BABEB00B, len = 12\n"
            "header.id = 1, len = 28\n"
            "  Track depth = 0\n"
            "  Begin/end   = 1.500000, 6.000000\n"
            "  nKeyframes  = 0\n"
            "  nTracks     = 0\n"
            "\n");
}

// --- pictures ---

std::vector<std::uint8_t> Png(int width, int height, const std::vector<std::uint8_t>& rgba) {
  std::vector<std::uint8_t> out;
  auto sink = [](void* context, void* data, int size) {
    auto* v = static_cast<std::vector<std::uint8_t>*>(context);
    v->insert(v->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
  };
  stbi_write_png_to_func(sink, &out, width, height, 4, rgba.data(), width * 4);
  return out;
}

// A 10 x 2 opaque picture whose first pixels carry the tag's bytes three to a pixel (then zeros).
std::vector<std::uint8_t> TagPicture(const std::string& tag) {
  std::vector<std::uint8_t> rgba(10 * 2 * 4, 0);
  for (std::size_t i = 0; i < rgba.size() / 4; ++i) rgba[i * 4 + 3] = 255;
  for (std::size_t i = 0; i < tag.size(); ++i) rgba[(i / 3) * 4 + i % 3] = static_cast<std::uint8_t>(tag[i]);
  return Png(10, 2, rgba);
}

ZebImage TagImage(const std::string& tag, int pixels) {
  ZebImage image;
  image.width = pixels;
  image.height = 1;
  image.stride = pixels;
  image.pixels.assign(static_cast<std::size_t>(pixels), 0xFF000000u);
  for (std::size_t i = 0; i < tag.size() && i / 3 < image.pixels.size(); ++i) {
    image.pixels[i / 3] |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[i])) << (16 - 8 * (i % 3));
  }
  return image;
}

TEST(ClassifyPlaceholderTag, Table) {
  const struct {
    std::string tag;
    int pixels;
    PlaceholderKind kind;
  } cases[] = {
      {"VIDEO - A", 8, PlaceholderKind::VideoA},
      {"VIDEO - B", 8, PlaceholderKind::VideoB},
      {"MASKED-VIDEO-A", 8, PlaceholderKind::MaskedVideoA},
      {"MASKED-VIDEO-B", 20, PlaceholderKind::MaskedVideoB},
      {"VIDEO - C", 8, PlaceholderKind::None},
      {"video - a", 8, PlaceholderKind::None},
      {"VIDEO - Ax", 8, PlaceholderKind::None},            // no zero byte right after the tag
      {"VIDEO - A", 7, PlaceholderKind::None},             // fewer than 8 pixels
      {"MASKED-VIDEO-AMASKED-VID", 8, PlaceholderKind::None},  // 24 bytes, no zero among them
      {"", 8, PlaceholderKind::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag + " / " + std::to_string(c.pixels));
    EXPECT_EQ(ClassifyPlaceholderTag(TagImage(c.tag, c.pixels)), c.kind);
  }
}

TEST(ZebReaderLoad, PicturesComeFromTheFolderNamedAfterTheClip) {
  TempFolder dir;
  ZebWriter::Symbol s = TwoElementSymbol();  // elements 1 and 2
  s.elements.push_back({3, Matrix(3)});      // no picture for 3
  s.elements.push_back({1, Matrix(4)});      // 1 again: keeps its first picture
  const auto clip = ZebWriter().AddSymbol(s).AddTrack(Span(1.5, 6.0)).Bytes();
  dir.Write("my.clip.zeb", clip);
  dir.Write("my.clip/1.png", TagPicture("VIDEO - A"));
  dir.Write("my.clip/2.png", TagPicture("Sky"));
  dir.Write("my/1.png", TagPicture("VIDEO - B"));  // the folder up to the first dot: never read

  ZebReader reader;
  auto loaded = reader.Load(dir.Wide(), L"my.clip.zeb", false);
  ASSERT_NE(loaded, nullptr);
  const auto& e = loaded->symbols.at(77).elements;
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].kind, PlaceholderKind::VideoA);
  EXPECT_EQ(e[1].kind, PlaceholderKind::None);
  EXPECT_EQ(e[2].kind, PlaceholderKind::None);
  EXPECT_EQ(e[3].kind, PlaceholderKind::VideoA);
  EXPECT_TRUE(reader.placeholderFound);
  ASSERT_EQ(loaded->images.size(), 2u);
  const ZebImage& first = loaded->images.at(1);
  EXPECT_EQ(first.width, 10);
  EXPECT_EQ(first.height, 2);
  EXPECT_EQ(first.stride, 10);
  // 'V' 'I' 'D' = 0x56 0x49 0x44, opaque.
  EXPECT_EQ(first.pixels[0], 0xFF564944u);

  // Without pictures the same records are read and nothing is opened.
  ZebReader timing;
  auto plain = timing.Load(dir.Wide(), L"my.clip.zeb", false, false);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->images.empty());
  EXPECT_EQ(plain->symbols.at(77).elements[0].kind, PlaceholderKind::None);
  EXPECT_FALSE(timing.placeholderFound);
  EXPECT_EQ(plain->root->end, 6.0);
}

TEST(ZebReaderLoad, OnlyTheFileNamesDotNamesThePictureFolder) {
  // A name without a dot of its own would name a picture folder of the clip's own path, which
  // cannot exist beside it: its elements have no pictures, even when a folder named up to a dot
  // of the folder part holds some.
  TempFolder dir;
  dir.Write("v1.0/clip", ZebWriter().AddSymbol(TwoElementSymbol()).Bytes());
  dir.Write("v1/2.png", TagPicture("MASKED-VIDEO-B"));
  dir.Write("v1.0/anim.zeb", ZebWriter().AddSymbol(TwoElementSymbol()).Bytes());
  dir.Write("v1.0/anim/2.png", TagPicture("MASKED-VIDEO-B"));
  ZebReader reader;
  auto loaded = reader.Load(dir.Wide(), L"v1.0\\clip", false);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->symbols.at(77).elements[1].kind, PlaceholderKind::None);
  EXPECT_TRUE(loaded->images.empty());
  loaded = reader.Load(dir.Wide(), L"v1.0\\anim.zeb", false);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->symbols.at(77).elements[1].kind, PlaceholderKind::MaskedVideoB);
}

TEST(ZebImage, FillSetsEveryPixel) {
  ZebImage image;
  image.pixels.assign(6, 1u);
  image.Fill(0x80FF0000u);
  EXPECT_EQ(image.pixels, std::vector<std::uint32_t>(6, 0x80FF0000u));
}

}  // namespace
