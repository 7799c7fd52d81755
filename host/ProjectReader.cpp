#include "host/ProjectReader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/ProjectError.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"

namespace {

using json = nlohmann::json;

// Longest media or production the host accepts; keeps generated series bounded.
constexpr double kMaxSeconds = 1.0e6;
constexpr double kMaxTempo = 1000.0;

std::string EscapePointerToken(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Describe(const json& j) {
  switch (j.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return "a number";
    default: return "an unsupported value";
  }
}

std::string Num(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

// A bound of a range as a person writes it: 1000000, not 1e+06.
std::string Bound(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.15g", v);
  return text;
}

// A refusal of the file, with the project's own text in the place and the problem made printable:
// a message quotes the project's own text, which may be in another encoding (Latin-1) or hold
// terminal controls, and no such byte is to reach the user's terminal as it is.
[[noreturn]] void Refuse(const std::string& file, const std::string& place, const std::string& problem) {
  throw ProjectError(file, PrintableText(place), PrintableText(problem));
}

// The value of a hexadecimal digit; -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One value of the document with its JSON pointer, for messages.
class Node {
 public:
  Node(const json& value, std::string path, const std::string& file) : value_(value), path_(std::move(path)), file_(file) {}

  const json& Value() const { return value_; }
  const std::string& Path() const { return path_; }

  [[noreturn]] void Fail(const std::string& problem) const { Refuse(file_, path_.empty() ? "/" : path_, problem); }

  // Every number outside the range the host takes is refused here, naming the range:
  // "the number 100000 is out of range (1 to 65535)", then `consequence` when one is given.
  [[noreturn]] void OutOfRange(const char* what, const std::string& value, const std::string& lowest,
                               const std::string& highest, const std::string& consequence = "") const {
    Fail(std::string("the ") + what + " " + value + " is out of range (" + lowest + " to " + highest + ")" +
         (consequence.empty() ? "" : ": " + consequence));
  }
  // The same for a number read as a double, with its bounds.
  [[noreturn]] void OutOfRange(const char* what, double value, double lowest, double highest,
                               const std::string& consequence = "") const {
    OutOfRange(what, Num(value), Bound(lowest), Bound(highest), consequence);
  }

  void ExpectObject() const {
    if (!value_.is_object()) Fail("expected an object, found " + Describe(value_));
  }
  void ExpectArray() const {
    if (!value_.is_array()) Fail("expected an array, found " + Describe(value_));
  }

  // Refuses any member not in `known`; members whose name begins with '_' are comments.
  void OnlyKeys(std::initializer_list<const char*> known) const {
    ExpectObject();
    for (auto it = value_.begin(); it != value_.end(); ++it) {
      const std::string& key = it.key();
      if (!key.empty() && key[0] == '_') continue;
      bool ok = std::any_of(known.begin(), known.end(), [&](const char* k) { return key == k; });
      if (!ok) Child(key).Fail("unknown field \"" + key + "\"");
    }
  }

  bool Has(const std::string& key) const { return value_.is_object() && value_.contains(key); }

  Node Child(const std::string& key) const {
    static const json kNull;
    const json& v = (value_.is_object() && value_.contains(key)) ? value_.at(key) : kNull;
    return Node(v, path_ + "/" + EscapePointerToken(key), file_);
  }

  Node Required(const std::string& key) const {
    ExpectObject();
    if (!value_.contains(key)) Fail("missing field \"" + key + "\"");
    return Child(key);
  }

  std::optional<Node> Optional(const std::string& key) const {
    if (!Has(key)) return std::nullopt;
    return Child(key);
  }

  size_t Size() const { return value_.size(); }
  Node At(size_t i) const { return Node(value_.at(i), path_ + "/" + std::to_string(i), file_); }

  double Number() const {
    if (!value_.is_number()) Fail("expected a number, found " + Describe(value_));
    double v = value_.get<double>();
    constexpr double kLargest = std::numeric_limits<double>::max();
    if (!std::isfinite(v)) OutOfRange("number", v, -kLargest, kLargest);
    return v;
  }

  float Float() const {
    double v = Number();
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (std::fabs(v) > kLargest) OutOfRange("number", v, -kLargest, kLargest);
    return static_cast<float>(v);
  }

  // A number beyond a float is out of the range of times too, and named as such.
  float NonNegativeSeconds() const {
    const double v = Number();
    const bool beyondAFloat = std::fabs(v) > std::numeric_limits<float>::max();
    const float seconds = beyondAFloat ? 0.0f : static_cast<float>(v);
    if (beyondAFloat || seconds < 0.0f || seconds > kMaxSeconds)
      OutOfRange("time or duration", Num(v), "0", Bound(kMaxSeconds) + " seconds");
    return seconds;
  }

  long long Integer(long long lo, long long hi) const {
    if (!value_.is_number_integer()) {
      if (value_.is_number_float()) Fail("expected a whole number, found " + Num(value_.get<double>()));
      Fail("expected a whole number, found " + Describe(value_));
    }
    long long v;
    if (value_.is_number_unsigned()) {
      unsigned long long u = value_.get<unsigned long long>();
      if (u > static_cast<unsigned long long>(hi)) OutOfRange("number", std::to_string(u), std::to_string(lo), std::to_string(hi));
      v = static_cast<long long>(u);
    } else {
      v = value_.get<long long>();
    }
    if (v < lo || v > hi) OutOfRange("number", std::to_string(v), std::to_string(lo), std::to_string(hi));
    return v;
  }

  // A whole number, or a string of a hexadecimal number "0x..." up to 0xFFFFFFFF.
  unsigned long long Flags() const {
    if (!value_.is_string()) return static_cast<unsigned long long>(Integer(0, 0xFFFFFFFFLL));
    const std::string s = value_.get<std::string>();
    const bool prefixed = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (!prefixed) Fail("not a hexadecimal number: \"" + s + "\"");
    unsigned long long v = 0;
    bool beyond = false;
    for (size_t i = 2; i < s.size(); ++i) {
      const int d = HexDigit(s[i]);
      if (d < 0) Fail("not a hexadecimal number: \"" + s + "\"");
      v = v * 16 + static_cast<unsigned>(d);
      // Once past the range the value stays past it, however many digits follow.
      if (v > 0xFFFFFFFFull) {
        beyond = true;
        v = 0xFFFFFFFFull + 1;
      }
    }
    if (beyond) OutOfRange("number", s, "0x0", "0xFFFFFFFF");
    return v;
  }

  bool Bool() const {
    if (!value_.is_boolean()) Fail("expected true or false, found " + Describe(value_));
    return value_.get<bool>();
  }

  std::string String() const {
    if (!value_.is_string()) Fail("expected a string, found " + Describe(value_));
    return value_.get<std::string>();
  }

 private:
  const json& value_;
  std::string path_;
  const std::string& file_;
};

// Media paths may use '\' and are resolved against the project's folder.
std::string ResolvePath(const std::string& baseFolder, std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  std::filesystem::path p(path);
  if (p.is_relative() && !baseFolder.empty()) p = std::filesystem::path(baseFolder) / p;
  return p.lexically_normal().string();
}

MediaRange ReadRange(const Node& n) {
  n.ExpectArray();
  if (n.Size() != 2) n.Fail("expected a [start, end] pair");
  MediaRange r{n.At(0).NonNegativeSeconds(), n.At(1).NonNegativeSeconds()};
  if (r.end < r.start) n.Fail("the end " + Num(r.end) + " lies before the start " + Num(r.start));
  return r;
}

// Ranges that must lie within [0, limit] (limit < 0: no limit); `ordered` asks for ascending starts.
std::vector<MediaRange> ReadRanges(const Node& n, float limit, bool ordered) {
  n.ExpectArray();
  std::vector<MediaRange> out;
  for (size_t i = 0; i < n.Size(); ++i) {
    Node e = n.At(i);
    MediaRange r = ReadRange(e);
    if (limit >= 0.0f && r.end > limit) e.Fail("the range ends at " + Num(r.end) + ", after the media's end " + Num(limit));
    if (ordered && !out.empty() && r.start < out.back().start) {
      e.Fail("out of time order: starts at " + Num(r.start) + ", before the previous start " + Num(out.back().start));
    }
    out.push_back(r);
  }
  return out;
}

// A list of times in strictly ascending order.
std::vector<float> ReadTimes(const Node& n, float limit) {
  n.ExpectArray();
  std::vector<float> out;
  for (size_t i = 0; i < n.Size(); ++i) {
    Node e = n.At(i);
    float t = e.NonNegativeSeconds();
    if (limit >= 0.0f && t > limit) e.Fail("the time " + Num(t) + " lies after the media's end " + Num(limit));
    if (!out.empty() && !(t > out.back())) e.Fail("out of time order: " + Num(t) + " follows " + Num(out.back()));
    out.push_back(t);
  }
  return out;
}

// A series: an array of [time, value] pairs in strictly ascending time.
TimedSeries ReadSeries(const Node& n, float limit, double minValue, double maxValue) {
  n.ExpectArray();
  TimedSeries s;
  for (size_t i = 0; i < n.Size(); ++i) {
    Node e = n.At(i);
    e.ExpectArray();
    if (e.Size() != 2) e.Fail("expected a [time, value] pair");
    float t = e.At(0).NonNegativeSeconds();
    if (limit >= 0.0f && t > limit) e.At(0).Fail("the time " + Num(t) + " lies after the media's end " + Num(limit));
    if (!s.times.empty() && !(t > s.times.back())) {
      e.At(0).Fail("out of time order: " + Num(t) + " follows " + Num(s.times.back()));
    }
    float v = e.At(1).Float();
    if (v < minValue || v > maxValue) e.At(1).OutOfRange("value", v, minValue, maxValue);
    s.times.push_back(t);
    s.values.push_back(v);
  }
  return s;
}

// A steady number or a series, over [0, duration].
TimedSeries ReadSteadyOrSeries(const Node& n, float duration, double minValue, double maxValue, float* steady) {
  if (n.Value().is_number()) {
    float v = n.Float();
    if (v < minValue || v > maxValue) n.OutOfRange("value", v, minValue, maxValue);
    if (steady) *steady = v;
    TimedSeries s;
    s.times.push_back(0.0f);
    s.values.push_back(v);
    if (duration > 0.0f) {
      s.times.push_back(duration);
      s.values.push_back(v);
    }
    return s;
  }
  if (!n.Value().is_array()) n.Fail("expected a number or an array of [time, value] pairs, found " + Describe(n.Value()));
  TimedSeries s = ReadSeries(n, duration, minValue, maxValue);
  if (steady) *steady = s.values.empty() ? 0.0f : s.values.front();
  return s;
}

void ReadVideoFormat(const Node& n, VX_VIDEO_FORMAT& f) {
  n.OnlyKeys({"bitRate", "frameRate", "pixelDepth", "width", "height", "keyFrame", "quality", "asfProfile", "compression"});
  if (auto v = n.Optional("bitRate")) f.bitRate = static_cast<ULONG>(v->Integer(0, 0xFFFFFFFFLL));
  if (auto v = n.Optional("frameRate")) {
    f.frameRate = v->Float();
    if (!(f.frameRate > 0.0f)) v->Fail("the frame rate must be above 0");
  }
  if (auto v = n.Optional("pixelDepth")) f.pixelDepth = static_cast<ULONG>(v->Integer(1, 64));
  if (auto v = n.Optional("width")) f.width = static_cast<ULONG>(v->Integer(1, 65535));
  if (auto v = n.Optional("height")) f.height = static_cast<ULONG>(v->Integer(1, 65535));
  if (auto v = n.Optional("keyFrame")) f.keyFrame = static_cast<INT>(v->Integer(INT32_MIN, INT32_MAX));
  if (auto v = n.Optional("quality")) f.quality = v->Float();
  if (auto v = n.Optional("asfProfile")) f.asfProfile = static_cast<ULONG>(v->Integer(0, 0xFFFFFFFFLL));
  if (auto v = n.Optional("compression")) f.compression = static_cast<LONG>(v->Integer(INT32_MIN, INT32_MAX));
}

void ReadAudioFormat(const Node& n, VX_AUDIO_FORMAT& f) {
  n.OnlyKeys({"sampleRate", "channels", "sampleSize"});
  if (auto v = n.Optional("sampleRate")) f.sampleRate = static_cast<ULONG>(v->Integer(1, 1000000));
  if (auto v = n.Optional("channels")) f.channel = static_cast<ULONG>(v->Integer(1, 64));
  if (auto v = n.Optional("sampleSize")) f.sampleSize = static_cast<ULONG>(v->Integer(1, 64));
}

void ReadPreferences(const Node& n, UserPreferences& p) {
  n.OnlyKeys({"duration", "shuffle", "seed", "flags"});
  if (auto v = n.Optional("duration")) p.duration = v->NonNegativeSeconds();
  if (auto v = n.Optional("shuffle")) {
    p.shuffle = v->Number();
    if (p.shuffle < 0.0 || p.shuffle > 1.0) v->OutOfRange("value", p.shuffle, 0.0, 1.0);
  }
  if (auto v = n.Optional("seed")) p.seed = static_cast<ULONG>(v->Integer(0, 0xFFFFFFFFLL));
  if (auto v = n.Optional("flags")) {
    p.flags = static_cast<ULONG>(v->Flags());
    p.flagsGiven = true;
  }
}

SliceData ReadSlice(const Node& n, float limit) {
  n.OnlyKeys({"start", "end", "signature", "features", "indexed"});
  SliceData s;
  s.start = n.Required("start").NonNegativeSeconds();
  s.end = n.Required("end").NonNegativeSeconds();
  if (s.end < s.start) n.Child("end").Fail("the end " + Num(s.end) + " lies before the start " + Num(s.start));
  if (limit >= 0.0f && s.end > limit) n.Child("end").Fail("the slice ends at " + Num(s.end) + ", after the media's end " + Num(limit));
  if (auto sig = n.Optional("signature")) {
    sig->ExpectArray();
    for (size_t i = 0; i < sig->Size(); ++i) s.signature.push_back(static_cast<unsigned short>(sig->At(i).Integer(0, 65535)));
  }
  if (auto f = n.Optional("features")) {
    f->ExpectArray();
    for (size_t i = 0; i < f->Size(); ++i) s.features.push_back(f->At(i).Float());
  }
  if (auto ix = n.Optional("indexed")) {
    ix->ExpectArray();
    for (size_t i = 0; i < ix->Size(); ++i) {
      Node list = ix->At(i);
      list.ExpectArray();
      std::vector<float> values;
      for (size_t k = 0; k < list.Size(); ++k) values.push_back(list.At(k).Float());
      s.indexedValues.push_back(std::move(values));
    }
  }
  return s;
}

void ReadVideoAnalysis(const Node& n, MediaItem& item) {
  n.OnlyKeys({"shots", "shotBounds", "ranges", "slices"});
  VideoAnalysis& a = item.video;
  const float limit = item.duration;
  if (auto v = n.Optional("shots")) a.shots = ReadRanges(*v, limit, true);
  if (auto v = n.Optional("shotBounds")) a.shotBounds = ReadTimes(*v, limit);
  if (auto v = n.Optional("ranges")) {
    a.ranges = ReadRanges(*v, limit, false);
    item.explicitRanges = true;
  }
  if (auto v = n.Optional("slices")) {
    v->ExpectArray();
    for (size_t i = 0; i < v->Size(); ++i) a.slices.push_back(ReadSlice(v->At(i), limit));
  }
}

TrackPoint ReadTrackPoint(const Node& n, float duration) {
  n.ExpectArray();
  if (n.Size() != 2) n.Fail("expected a [media time, timeline time] pair");
  TrackPoint p{n.At(0).NonNegativeSeconds(), n.At(1).NonNegativeSeconds()};
  if (p.media > duration) n.At(0).Fail("the media time " + Num(p.media) + " lies after the track's end " + Num(duration));
  return p;
}

// What the file has asked of the host so far.
struct Budget {
  size_t generatedBeats = 0;
};

// Beats at the tempo, from the first beat on, with strengths taken in turn.
void GenerateBeats(const Node& n, MusicAnalysis& a, float duration, Budget& budget) {
  std::vector<float> strengths{1.0f, 0.6f, 0.8f, 0.6f};
  if (auto s = n.Optional("beatStrengths")) {
    s->ExpectArray();
    if (s->Size() == 0) s->Fail("expected at least one strength");
    strengths.clear();
    for (size_t i = 0; i < s->Size(); ++i) strengths.push_back(s->At(i).Float());
  }
  float t = 0.0f;
  if (auto f = n.Optional("firstBeat")) t = f->NonNegativeSeconds();
  for (size_t k = 0; t < duration; ++k) {
    if (++budget.generatedBeats > ProjectReader::kMaxGeneratedBeats) {
      n.Child("tempo").Fail("the tempo makes more beats than the " + std::to_string(ProjectReader::kMaxGeneratedBeats) +
                            " a project may generate in all");
    }
    a.beats.times.push_back(t);
    a.beats.values.push_back(strengths[k % strengths.size()]);
    t = static_cast<float>(t + 60.0 / a.tempoSeries.ValueAt(t));
  }
}

// The beats as listed, or generated from the tempo; the fields of generated beats go with the tempo only.
void ReadBeats(const Node& n, MusicAnalysis& a, float duration, Budget& budget) {
  if (auto v = n.Optional("beats")) {
    for (const char* generated : {"beatStrengths", "firstBeat"}) {
      if (n.Has(generated)) {
        n.Child(generated).Fail(std::string("\"") + generated + "\" describes generated beats; it goes without \"beats\"");
      }
    }
    a.beats = ReadSeries(*v, duration, 0.0, 1.0e6);
  } else if (!a.tempoSeries.times.empty()) {
    GenerateBeats(n, a, duration, budget);
  } else if (n.Has("beatStrengths") || n.Has("firstBeat")) {
    n.Fail("missing field \"tempo\" (generated beats need a tempo)");
  }
}

void ReadPeaks(const Node& v, MusicAnalysis& a) {
  v.ExpectArray();
  if (v.Size() != 2) v.Fail("expected a [minimum, maximum] pair");
  a.peakMinimum = static_cast<short>(v.At(0).Integer(-32768, 32767));
  a.peakMaximum = static_cast<short>(v.At(1).Integer(-32768, 32767));
  if (a.peakMaximum < a.peakMinimum) v.Fail("the maximum lies below the minimum");
}

// The fades, which together fit within the item's range.
void ReadFades(const Node& n, MediaItem& item) {
  MusicAnalysis& a = item.music;
  const float length = item.range.end - item.range.start;
  if (auto v = n.Optional("fadeIn")) a.fadeIn = v->NonNegativeSeconds();
  if (auto v = n.Optional("fadeOut")) a.fadeOut = v->NonNegativeSeconds();
  if (a.fadeIn + a.fadeOut > length) {
    n.Child(n.Has("fadeOut") ? "fadeOut" : "fadeIn").Fail("the fades (" + Num(a.fadeIn + a.fadeOut) + " s) are longer than the track (" + Num(length) + " s)");
  }
}

// The six track points, in time order on both the media and the timeline.
void ReadTrackPoints(const Node& v, MusicAnalysis& a, float duration) {
  static const char* const kNames[] = {"start", "fadeInStart", "fadeInEnd", "fadeOutStart", "fadeOutEnd", "end"};
  v.OnlyKeys({"start", "fadeInStart", "fadeInEnd", "fadeOutStart", "fadeOutEnd", "end"});
  TrackPoint* slots[] = {&a.points.start,        &a.points.fadeInStart, &a.points.fadeInEnd,
                         &a.points.fadeOutStart, &a.points.fadeOutEnd,  &a.points.end};
  for (int i = 0; i < 6; ++i) {
    Node p = v.Required(kNames[i]);
    *slots[i] = ReadTrackPoint(p, duration);
    if (i > 0 && (slots[i]->media < slots[i - 1]->media || slots[i]->timeline < slots[i - 1]->timeline)) {
      p.Fail(std::string("out of time order: \"") + kNames[i] + "\" lies before \"" + kNames[i - 1] + "\"");
    }
  }
  if (!(a.points.end.timeline > a.points.start.timeline)) v.Child("end").Fail("the track ends where it starts on the timeline");
  a.hasPoints = true;
}

void ReadMusicAnalysis(const Node& n, MediaItem& item, Budget& budget) {
  n.OnlyKeys({"tempo", "beats", "beatStrengths", "firstBeat", "events", "levels", "peaks", "fadeIn", "fadeOut", "points"});
  MusicAnalysis& a = item.music;
  const float d = item.duration;
  if (auto v = n.Optional("tempo")) a.tempoSeries = ReadSteadyOrSeries(*v, d, 1.0, kMaxTempo, &a.tempo);
  ReadBeats(n, a, d, budget);
  if (auto v = n.Optional("events")) a.events = ReadSeries(*v, d, 0.0, 1.0e6);
  if (auto v = n.Optional("levels")) a.levels = ReadSteadyOrSeries(*v, d, 0.0, 1.0, nullptr);
  if (auto v = n.Optional("peaks")) ReadPeaks(*v, a);
  ReadFades(n, item);
  if (auto v = n.Optional("points")) ReadTrackPoints(*v, a, d);
}

// A share of the picture's width or height: a key rectangle lies within the picture.
float Fraction(const Node& n) {
  const float v = n.Float();
  if (v < 0.0f || v > 1.0f) n.OutOfRange("value", v, 0.0, 1.0, "the rectangle leaves the picture");
  return v;
}

// A rotation in degrees as one turn in [0, 360): -90 is 270, 450 is 90, 45 stays 45. The styles
// read the quarter turn nearest to it and hand the angle itself to the picture effect, so no
// negative angle reaches them. Only a finite number is a rotation (Number() refuses the rest).
double TurnWithinACircle(const Node& n) {
  double turn = std::fmod(n.Number(), 360.0);
  if (turn < 0.0) turn += 360.0;
  // A tiny negative angle rounds up to 360 when 360 is added: that is the whole turn, 0. The
  // sum with +0 makes -0 (from -0 or -360) plain 0.
  if (turn >= 360.0) turn = 0.0;
  return turn + 0.0;
}

void ReadKeyFrames(const Node& n, MediaItem& item) {
  n.OnlyKeys({"type", "keys"});
  item.hasKeyFrames = true;
  item.keyType = static_cast<LONG>(n.Required("type").Integer(0, 3));
  if (auto keys = n.Optional("keys")) {
    keys->ExpectArray();
    for (size_t i = 0; i < keys->Size(); ++i) {
      Node k = keys->At(i);
      PictureKey key;
      if (k.Value().is_object()) {
        k.OnlyKeys({"rect", "time"});
        if (auto t = k.Optional("time")) key.time = t->NonNegativeSeconds();
      }
      // A key is a rectangle, or an object with the rectangle and the key's time.
      const Node rect = k.Value().is_object() ? k.Required("rect") : k;
      rect.ExpectArray();
      if (rect.Size() != 4) rect.Fail("expected a [left, top, right, bottom] rectangle");
      key.left = Fraction(rect.At(0));
      key.top = Fraction(rect.At(1));
      key.right = Fraction(rect.At(2));
      key.bottom = Fraction(rect.At(3));
      item.keys.push_back(key);
    }
  }
}

_VX_SOURCE_TYPE ReadMediaType(const Node& n) {
  const std::string type = n.String();
  if (type == "video") return VX_SOURCE_TYPE_VIDEO;
  if (type == "picture" || type == "image") return VX_SOURCE_TYPE_IMAGE;
  if (type == "music") return VX_SOURCE_TYPE_MUSIC;
  if (type == "audio") return VX_SOURCE_TYPE_AUDIO;
  n.Fail("unknown media type \"" + type + "\" (expected video, picture, music or audio)");
}

// The file, its description and the item's id (by default its place in the list, from 1).
void ReadNames(const Node& n, MediaItem& item, size_t index, const std::string& baseFolder) {
  Node fileNode = n.Required("file");
  std::string file = fileNode.String();
  if (file.empty()) fileNode.Fail("an empty file name");
  item.file = ResolvePath(baseFolder, file);
  if (auto v = n.Optional("description")) item.description = ResolvePath(baseFolder, v->String());
  item.id = static_cast<int>(index) + 1;
  if (auto v = n.Optional("id")) item.id = static_cast<int>(v->Integer(INT32_MIN, INT32_MAX));
}

// The duration (required of timed media) and the range used, within the duration for timed media.
void ReadDurationAndRange(const Node& n, MediaItem& item, bool timed) {
  if (timed) {
    Node dur = n.Required("duration");
    item.duration = dur.NonNegativeSeconds();
    if (!(item.duration > 0.0f)) dur.Fail("the duration must be above 0");
  } else if (auto v = n.Optional("duration")) {
    item.duration = v->NonNegativeSeconds();
  }
  const float limit = timed ? item.duration : -1.0f;
  item.range = {0.0f, item.duration};
  if (auto v = n.Optional("range")) {
    item.range = ReadRange(*v);
    if (limit >= 0.0f && item.range.end > limit) v->Fail("the range ends at " + Num(item.range.end) + ", after the media's end " + Num(limit));
    if (timed && !(item.range.end > item.range.start)) v->Fail("an empty range");
  }
}

void ReadAnalysis(const Node& v, MediaItem& item, Budget& budget) {
  if (item.type == VX_SOURCE_TYPE_VIDEO) {
    ReadVideoAnalysis(v, item);
  } else if (item.type == VX_SOURCE_TYPE_MUSIC) {
    ReadMusicAnalysis(v, item, budget);
  } else {
    v.Fail("only video clips and music have an analysis");
  }
}

MediaItem ReadMediaItem(const Node& n, size_t index, const std::string& baseFolder, Budget& budget) {
  n.OnlyKeys({"type", "file", "description", "id", "duration", "range", "exclusions", "inclusions", "highlights",
              "sync", "needToAnalyse", "rotation", "keyFrames", "analysis"});
  MediaItem item;
  item.type = ReadMediaType(n.Required("type"));
  const bool timed = item.type == VX_SOURCE_TYPE_VIDEO || item.type == VX_SOURCE_TYPE_MUSIC;
  ReadNames(n, item, index, baseFolder);
  ReadDurationAndRange(n, item, timed);
  const float limit = timed ? item.duration : -1.0f;
  if (auto v = n.Optional("exclusions")) item.exclusions = ReadRanges(*v, limit, false);
  if (auto v = n.Optional("inclusions")) item.inclusions = ReadRanges(*v, limit, false);
  if (auto v = n.Optional("highlights")) item.highlights = ReadRanges(*v, limit, false);
  if (auto v = n.Optional("sync")) item.hasSync = v->Bool();
  if (auto v = n.Optional("needToAnalyse")) item.needToAnalyse = v->Bool();
  if (auto v = n.Optional("rotation")) item.rotation = TurnWithinACircle(*v);
  if (auto v = n.Optional("keyFrames")) {
    if (item.type != VX_SOURCE_TYPE_IMAGE) v->Fail("only pictures have key frames");
    ReadKeyFrames(*v, item);
  }
  if (auto v = n.Optional("analysis")) ReadAnalysis(*v, item, budget);
  return item;
}

// Refuses a file whose music, laid over its duration as the host lays it, would carry more
// points in one series than the host builds; `place` is where the file asks for that duration.
void CheckLaidMusic(const Project& p, const Node& place) {
  std::vector<const MediaItem*> tracks;
  for (const MediaItem& m : p.media) {
    if (m.type == VX_SOURCE_TYPE_MUSIC) tracks.push_back(&m);
  }
  const std::vector<TrackLaying> laid = LayMusicTracks(tracks, p.musicDuration, kMaxMusicLayings);
  static const struct {
    TimedSeries MusicAnalysis::*series;
    const char* name;
  } kSeries[] = {{&MusicAnalysis::beats, "beat"},
                 {&MusicAnalysis::events, "event"},
                 {&MusicAnalysis::tempoSeries, "tempo"},
                 {&MusicAnalysis::levels, "level"}};
  for (const auto& kind : kSeries) {
    size_t total = 0;
    for (size_t k = 0; k < laid.size(); ++k) {
      const SeriesWindow w = LaidWindow(tracks[laid[k].track]->music.*kind.series, laid[k].points, k + 1 == laid.size());
      total += w.last - w.first;
    }
    if (total > ProjectReader::kMaxLaidPoints) {
      const float length = laid.back().points.end.timeline;
      place.Fail("the music laid over " + Num(length) + " s carries " + std::to_string(total) + " " + kind.name +
                 " points, more than the " + std::to_string(ProjectReader::kMaxLaidPoints) + " a project may ask for");
    }
  }
}

// Whether the text's first character after JSON's white space (and a UTF-8 byte order mark, which
// the parser skips) may begin a JSON value. Empty text is left to the parser.
bool BeginsAsJson(const std::string& text) {
  std::string_view rest(text);
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  const std::string_view::size_type first = rest.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return true;
  const char c = rest[first];
  return std::string_view("{[\"-0123456789tfn").find(c) != std::string_view::npos;
}

// "line L, column C" of a byte of the text.
std::string LineAndColumn(const std::string& text, size_t at) {
  at = std::min(at, text.size());
  size_t line = 1, column = 1;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The library's text without its "[json.exception.<kind>.<n>] " prefix; of a parse error also
// without the position it repeats ("parse error at line L, column C: ").
std::string WithoutLibraryPrefix(const std::string& what) {
  std::string out = what;
  if (!out.empty() && out[0] == '[') {
    const std::string::size_type close = out.find("] ");
    if (close != std::string::npos) out.erase(0, close + 2);
  }
  if (out.rfind("parse error", 0) == 0) {
    const std::string::size_type colon = out.find(": ");
    if (colon != std::string::npos) out.erase(0, colon + 2);
  }
  return out;
}

// Hears where the library gives up on a text and why. Only its parse_error matters; every
// value is accepted and dropped.
class ErrorLocator : public nlohmann::json_sax<json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string& lastToken, const json::exception& e) override {
    const bool syntax = dynamic_cast<const json::parse_error*>(&e) != nullptr;
    // A syntax error is placed at the byte where reading stopped; a value the library cannot
    // hold (a number beyond a double) at the start of that value.
    if (syntax) {
      offset_ = position > 0 ? position - 1 : 0;
      problem_ = "not valid JSON: " + WithoutLibraryPrefix(e.what());
    } else {
      offset_ = position >= lastToken.size() ? position - lastToken.size() : 0;
      problem_ = WithoutLibraryPrefix(e.what());
    }
    return false;
  }

  size_t Offset() const { return offset_; }
  const std::string& Problem() const { return problem_; }

 private:
  size_t offset_ = 0;
  std::string problem_ = "not valid JSON";
};

// Finds a member given twice in one object as the text is parsed (the library would keep the
// last and drop the other without a word), and where: a JSON pointer to it. Comment members
// (names beginning with '_') may repeat, and nothing inside one is looked at.
class RepeatedMembers {
 public:
  void Hear(json::parse_event_t event, const json& parsed) {
    using Event = json::parse_event_t;
    if (!place_.empty()) return;  // the first one found is the one named
    switch (event) {
      case Event::object_start:
      case Event::array_start:
        open_.push_back({event == Event::object_start, InComment(), {}, {}, 0});
        break;
      case Event::key: {
        Container& object = open_.back();
        object.key = parsed.get<std::string>();
        if (object.inComment || object.key.starts_with('_')) break;
        if (!object.keys.insert(object.key).second) {
          place_ = Pointer();
          member_ = object.key;
        }
        break;
      }
      case Event::object_end:
      case Event::array_end:
        open_.pop_back();
        EndOfValue();
        break;
      case Event::value: EndOfValue(); break;
      default: break;
    }
  }

  // The pointer to the first repeated member, and its name; empty when there is none.
  const std::string& Place() const { return place_; }
  const std::string& Member() const { return member_; }

 private:
  struct Container {
    bool object;
    bool inComment;                // inside a comment member: not looked at
    std::string key;               // an object's member being read
    std::set<std::string> keys;    // an object's members so far
    std::size_t index;             // an array's element being read
  };

  bool InComment() const {
    if (open_.empty()) return false;
    const Container& parent = open_.back();
    return parent.inComment || (parent.object && parent.key.starts_with('_'));
  }
  void EndOfValue() {
    if (!open_.empty() && !open_.back().object) ++open_.back().index;
  }
  std::string Pointer() const {
    std::string pointer;
    for (const Container& c : open_) pointer += "/" + (c.object ? EscapePointerToken(c.key) : std::to_string(c.index));
    return pointer;
  }

  std::vector<Container> open_;  // the containers being read, outermost first
  std::string place_;
  std::string member_;
};

// The media items read while the text is parsed: each element of the root's "media" array is
// read into a MediaItem as soon as the parser has it whole, and then dropped, so the document
// never holds the items' analysis alongside the items themselves. A refused item is kept as the
// error to give, at its turn, once the whole text is known to be JSON.
class MediaAsParsed {
 public:
  MediaAsParsed(const std::string& name, const std::string& baseFolder) : name_(name), baseFolder_(baseFolder) {}

  // The parser's callback: true keeps the value in the document.
  bool Hear(int depth, json::parse_event_t event, json& parsed) {
    using Event = json::parse_event_t;
    if (depth == 1 && event == Event::key) {
      // A file that gives "media" twice is refused (RepeatedMembers), whatever its items hold.
      atMedia_ = parsed.is_string() && parsed.get_ref<const std::string&>() == "media";
      return true;
    }
    if (depth == 1 && event == Event::array_start) {
      inMedia_ = atMedia_;
      return true;
    }
    if (depth == 1 && (event == Event::array_end || event == Event::object_start || event == Event::value)) {
      inMedia_ = false;
      return true;
    }
    // An element of the media array is whole at its end (an object or array) or as a value.
    if (depth == 2 && inMedia_ && (event == Event::object_end || event == Event::array_end || event == Event::value)) {
      Read(parsed);
      return false;
    }
    return true;
  }

  // The items in order; throws the first refused item's error.
  std::vector<MediaItem> Take() {
    if (error_) std::rethrow_exception(error_);
    return std::move(items_);
  }
  std::size_t Count() const { return count_; }

 private:
  void Read(const json& value) {
    const std::size_t index = count_++;
    if (error_) return;  // a refused file gives its first error only
    try {
      items_.push_back(ReadMediaItem(Node(value, "/media/" + std::to_string(index), name_), index, baseFolder_, budget_));
    } catch (...) {
      error_ = std::current_exception();
    }
  }

  const std::string& name_;
  const std::string& baseFolder_;
  bool atMedia_ = false;
  bool inMedia_ = false;
  std::vector<MediaItem> items_;
  std::exception_ptr error_;
  std::size_t count_ = 0;
  Budget budget_;
};

Project ReadRoot(const Node& root, const std::string& name, MediaAsParsed& items) {
  root.OnlyKeys({"format", "output", "preferences", "host", "music", "media"});
  Project p;
  p.file = name;
  if (auto v = root.Optional("format")) {
    if (v->Integer(INT32_MIN, INT32_MAX) != 1) v->Fail("unknown format version (this host reads format 1)");
  }
  p.videoFormat = VX_VIDEO_FORMAT{1000000, 25.0f, 24, 320, 240, 0, 0.9f, 0, 0};
  p.audioFormat = VX_AUDIO_FORMAT{44100, 2, 16};
  if (auto out = root.Optional("output")) {
    out->OnlyKeys({"video", "audio"});
    if (auto v = out->Optional("video")) ReadVideoFormat(*v, p.videoFormat);
    if (auto v = out->Optional("audio")) ReadAudioFormat(*v, p.audioFormat);
  }
  if (auto v = root.Optional("preferences")) ReadPreferences(*v, p.preferences);
  if (auto h = root.Optional("host")) {
    h->OnlyKeys({"dataDllVersion", "videoRQVersion", "musicRQVersion"});
    if (auto v = h->Optional("dataDllVersion")) p.dataDllVersion = static_cast<LONG>(v->Integer(INT32_MIN, INT32_MAX));
    if (auto v = h->Optional("videoRQVersion")) p.videoRQVersion = static_cast<LONG>(v->Integer(INT32_MIN, INT32_MAX));
    if (auto v = h->Optional("musicRQVersion")) p.musicRQVersion = static_cast<LONG>(v->Integer(INT32_MIN, INT32_MAX));
  }
  if (auto m = root.Optional("music")) {
    m->OnlyKeys({"duration"});
    if (auto v = m->Optional("duration")) {
      // A music of no length lays no track at all, and no style makes a movie of that.
      p.musicDuration = v->NonNegativeSeconds();
      if (!(p.musicDuration > 0.0f)) v->Fail("the music duration must be above 0 (leave it out to lay every track once)");
    }
  }
  Node media = root.Required("media");
  media.ExpectArray();
  p.media = items.Take();
  CheckLaidMusic(p, root.Has("music") && root.Child("music").Has("duration") ? root.Child("music").Child("duration") : media);
  return p;
}

}  // namespace

// Whatever the reading held is let go before the message is made: by then there is memory for it.
Project ProjectReader::Parse(const std::string& text, const std::string& name, const std::string& baseFolder,
                            const Checkpoint& checkpoint) {
  try {
    return ParseText(text, name, baseFolder, checkpoint);
  } catch (const ProjectOutOfMemory&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw ProjectOutOfMemory(name);
  }
}

Project ProjectReader::ReadFile(const std::string& path, const Checkpoint& checkpoint) {
  try {
    return ReadWholeFile(path, checkpoint);
  } catch (const ProjectOutOfMemory&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw ProjectOutOfMemory(path);
  }
}

Project ProjectReader::ParseText(const std::string& text, const std::string& name, const std::string& baseFolder,
                                 const Checkpoint& checkpoint) {
  // A file whose first character begins no JSON value is no JSON at all (a picture, a clip, some
  // other text): named as such rather than by the first byte the parser trips on. Text that
  // begins as JSON keeps the line and column of its fault.
  if (!BeginsAsJson(text)) throw ProjectError(name, "file", "is not a project file (a project file is JSON text)");
  // The JSON library stops at a NUL byte as at the end of the text, so whatever follows one
  // would pass unread.
  if (const std::string::size_type nul = text.find('\0'); nul != std::string::npos) {
    throw ProjectError(name, LineAndColumn(text, nul), "not valid JSON: a NUL byte");
  }
  json doc;
  MediaAsParsed items(name, baseFolder);
  RepeatedMembers repeated;
  std::size_t events = 0;
  try {
    doc = json::parse(text, [&](int depth, json::parse_event_t event, json& parsed) {
      if (checkpoint && ++events % 1024 == 0) checkpoint();
      repeated.Hear(event, parsed);
      return items.Hear(depth, event, parsed);
    });
  } catch (const json::exception&) {
    // Syntax errors and numbers beyond a double alike: the library's own parse again, through a
    // handler that hears where it stopped and why.
    ErrorLocator locator;
    json::sax_parse(text, &locator);
    Refuse(name, LineAndColumn(text, locator.Offset()), locator.Problem());
  }
  if (!repeated.Place().empty())
    Refuse(name, repeated.Place(), "the member \"" + repeated.Member() + "\" is given twice");
  Node root(doc, "", name);
  root.ExpectObject();
  try {
    return ReadRoot(root, name, items);
  } catch (const json::exception& e) {
    // Every value is checked for its kind before it is read, so this is not expected; still the
    // one message of a refused file rather than the library's own.
    Refuse(name, "/", WithoutLibraryPrefix(e.what()));
  }
}

Project ProjectReader::ReadWholeFile(const std::string& path, const Checkpoint& checkpoint) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw ProjectError(path, "file", "is a folder, not a project file");
  // Only a regular file is opened: a FIFO nobody writes to would block the opening for good, and a
  // device such as /dev/zero would never end.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(OpenRegularFile(path), std::fclose);
  if (!in) {
    throw ProjectError(path, "file", errno == EINVAL ? "is not a regular file" : "cannot be opened");
  }
  // Read into one string, up to the first short read: a file that shrinks while it is read ends
  // where the reading stops (and is then most likely refused as cut short).
  std::string text;
  if (const std::uintmax_t size = std::filesystem::file_size(path, ec); !ec) text.reserve(size);
  char chunk[1 << 16];
  for (;;) {
    if (checkpoint) checkpoint();
    const std::size_t n = std::fread(chunk, 1, sizeof chunk, in.get());
    text.append(chunk, n);
    if (n < sizeof chunk) break;
  }
  if (std::ferror(in.get())) throw ProjectError(path, "file", "cannot be read");
  std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) throw ProjectError(path, "file", "its folder cannot be found (" + ec.message() + ")");
  return Parse(text, path, absolute.parent_path().string(), checkpoint);
}
