// The generated material the construction benchmarks share: real JPEG pictures made once into a
// cache folder, clips with shots, highlights and slices, music tracks at a wandering tempo, and
// the project file around them. Every number comes from a small generator of its own, so the
// engine's random state is not touched by the making of the data and each run makes the same data.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_thumbnails/SyntheticJpeg.h"
#include "platform/imaging/Imaging.h"

namespace benchdata {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A failure ends the run through main, so temporary folders are removed.
[[noreturn]] inline void Fail(const std::string& what) { throw std::runtime_error(what); }

// xorshift64: small, deterministic, and apart from the engine's generator.
class Draw {
 public:
  explicit Draw(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  double Uniform(double a, double b) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return a + (b - a) * static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }
  int Below(int n) { return std::min(n - 1, static_cast<int>(Uniform(0, n))); }

 private:
  std::uint64_t state_;
};

inline double Round3(double v) { return std::round(v * 1000.0) / 1000.0; }

// ---- The pictures, made once ----------------------------------------------------------------

inline constexpr int kCachedPictures = 300;
inline constexpr int kPictureWidth = 3000;
inline constexpr int kPictureHeight = 2000;
// Bumped whenever the pictures made change, so an old cache is made afresh.
inline constexpr const char* kCacheStamp = "bench_construct pictures v1: 300 of 3000x2000, quality 90";

inline std::string PicturePath(const fs::path& cache, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "photo%03d.jpg", i);
  return (cache / name).string();
}

inline bool CacheComplete(const fs::path& cache) {
  std::ifstream stamp(cache / "complete");
  std::string text;
  std::getline(stamp, text);
  if (text != kCacheStamp) return false;
  std::error_code ec;
  for (int i = 0; i < kCachedPictures; ++i) {
    if (fs::file_size(PicturePath(cache, i), ec) == 0 || ec) return false;
  }
  return true;
}

// Makes the pictures on a few threads (each file written under a temporary name, then renamed),
// then the stamp that says the cache is complete. Returns the seconds it took; 0 when the cache
// was complete already.
inline double EnsurePictures(const fs::path& cache) {
  if (CacheComplete(cache)) return 0.0;
  const auto t0 = Clock::now();
  std::printf("making the %d pictures of %s\n", kCachedPictures, cache.c_str());
  fs::create_directories(cache);
  fs::remove(cache / "complete");
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    try {
      for (int i = next++; i < kCachedPictures && !failed; i = next++) {
        const imaging::Image photo =
            synthetic::PhotoLike(kPictureWidth, kPictureHeight, static_cast<std::uint32_t>(i * 7919 + 3));
        const std::string path = PicturePath(cache, i);
        synthetic::WriteFile(path + ".part", synthetic::EncodeJpeg(photo, 90));
        fs::rename(path + ".part", path);
      }
    } catch (const std::exception&) {
      failed = true;
    }
  };
  const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  if (failed) Fail("cannot make the pictures in " + cache.string());
  std::ofstream(cache / "complete") << kCacheStamp << "\n";
  return Seconds(t0, Clock::now());
}

// ---- The media items --------------------------------------------------------------------------

inline constexpr double kSliceSeconds = 1.0;

// What the generated analysis holds, for a benchmark that prints it.
struct AnalysisFacts {
  int shots = 0;
  int highlights = 0;
  int slices = 0;
  double minTempo = 1e9, maxTempo = 0;
};

inline nlohmann::json Clip(int index, double duration, Draw& draw, AnalysisFacts& facts) {
  using nlohmann::json;
  json shots = json::array(), bounds = json::array(), highlights = json::array(), slices = json::array();
  for (double t = 0; t < duration;) {
    double end = std::min(duration, t + draw.Uniform(2.0, 9.0));
    if (duration - end < 1.0) end = duration;  // no sliver of a shot at the end
    shots.push_back({Round3(t), Round3(end)});
    if (end < duration) bounds.push_back(Round3(end));
    ++facts.shots;
    if (draw.Below(4) == 0 && end - t > 1.0) {
      const double h = t + draw.Uniform(0.0, (end - t) * 0.5);
      highlights.push_back({Round3(h), Round3(std::min(end, h + draw.Uniform(0.5, 3.0)))});
      ++facts.highlights;
    }
    t = end;
  }
  for (double t = 0; t + 1e-9 < duration; t += kSliceSeconds) {
    json signature = json::array(), features = json::array();
    for (int k = 0; k < 8; ++k) signature.push_back(200 + draw.Below(180));
    for (int k = 0; k < 5; ++k) features.push_back(Round3(draw.Uniform(0, 1)));
    slices.push_back({{"start", Round3(t)},
                      {"end", Round3(std::min(duration, t + kSliceSeconds))},
                      {"signature", signature},
                      {"features", features}});
    ++facts.slices;
  }
  char file[32];
  std::snprintf(file, sizeof file, "clips/clip%04d.avi", index);
  json clip = {{"type", "video"},
               {"file", file},
               {"id", 1000 + index},
               {"duration", Round3(duration)},
               {"highlights", highlights},
               {"sync", index % 3 != 0},
               {"analysis", {{"shots", shots}, {"shotBounds", bounds}, {"slices", slices}}}};
  // Now and then the user cut off a shaky end.
  if (index % 10 == 3) clip["exclusions"] = json::array({json::array({Round3(duration - 4.0), Round3(duration)})});
  return clip;
}

// A picture item; now and then turned, or with the host's key frames.
inline nlohmann::json Picture(int index, const std::string& file) {
  using nlohmann::json;
  json item = {{"type", "picture"}, {"file", file}, {"id", 3000 + index}};
  if (index % 10 == 7) item["rotation"] = 90;
  if (index % 25 == 5)
    item["keyFrames"] = {{"type", 3},
                         {"keys", {{{"rect", {0.0, 0.0, 1.0, 1.0}}, {"time", 0.0}},
                                   {{"rect", {0.3, 0.2, 0.8, 0.7}}, {"time", 3.0}}}}};
  if (index % 25 == 17) item["keyFrames"] = {{"type", 0}, {"keys", {{0.2, 0.2, 0.8, 0.8}}}};
  return item;
}

inline nlohmann::json MusicTrack(int index, double duration, Draw& draw, AnalysisFacts& facts) {
  using nlohmann::json;
  // The tempo wanders around a base tempo of its own, a point every 5 s.
  const double base = 90.0 + 25.0 * index;
  json tempo = json::array(), events = json::array(), levels = json::array();
  for (double t = 0; t <= duration; t += 5.0) {
    const double bpm = Round3(base + 18.0 * std::sin(t / 37.0 + index) + 6.0 * std::sin(t / 11.0));
    facts.minTempo = std::min(facts.minTempo, bpm);
    facts.maxTempo = std::max(facts.maxTempo, bpm);
    tempo.push_back({Round3(t), bpm});
  }
  for (double t = draw.Uniform(2.0, 6.0); t < duration; t += draw.Uniform(4.0, 10.0))
    events.push_back({Round3(t), Round3(draw.Uniform(0.4, 1.0))});
  for (double t = 0; t <= duration; t += 1.0)
    levels.push_back({Round3(t), Round3(0.5 + 0.35 * std::sin(t / 23.0 + index) + draw.Uniform(-0.1, 0.1))});
  char file[32];
  std::snprintf(file, sizeof file, "music/track%d.wav", index);
  return {{"type", "music"},
          {"file", file},
          {"id", 5000 + index},
          {"duration", duration},
          {"analysis",
           {{"tempo", tempo},
            {"beatStrengths", {1.0, 0.5, 0.75, 0.5}},
            {"events", events},
            {"levels", levels},
            {"peaks", {-29000, 30000}},
            {"fadeIn", 0.5},
            {"fadeOut", 3.0}}}};
}

// The project around the media: a 640 x 480 output, the music's length asked, music laid by the
// style (flags 0x0403).
inline nlohmann::json Project(nlohmann::json media, double musicSeconds) {
  using nlohmann::json;
  return {{"format", 1},
          {"output",
           {{"video", {{"width", 640}, {"height", 480}, {"frameRate", 25}, {"bitRate", 2000000},
                       {"pixelDepth", 24}, {"quality", 0.9}}},
            {"audio", {{"sampleRate", 44100}, {"channels", 2}, {"sampleSize", 16}}}}},
          {"preferences", {{"duration", musicSeconds}, {"shuffle", 0.3}, {"seed", 7}, {"flags", "0x0403"}}},
          {"music", {{"duration", musicSeconds}}},
          {"media", std::move(media)}};
}

}  // namespace benchdata
