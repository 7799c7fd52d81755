// Picture analysis of the pan and zoom compositor on 12-megapixel JPEGs: ImageComp::AnalyseImages
// (sizes from the headers, through the host's media list) against a full decode of the same
// pictures, on one thread, in one run. Ends with `ratio: X`, full decode time over analysis time:
// a large ratio shows that the analysis decodes nothing.
//
// Usage: bench_pictures [rounds] (default 3)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_thumbnails/SyntheticJpeg.h"
#include "effects/ImageComp.h"
#include "host/Host.h"
#include "platform/imaging/Imaging.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kPictures = 4;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vx_bench_pictures_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  std::vector<std::string> files;
  std::string media;
  for (int i = 0; i < kPictures; ++i) {
    const imaging::Image photo = synthetic::PhotoLike(kWidth, kHeight, static_cast<std::uint32_t>(i + 1));
    const std::string path = (dir / ("photo" + std::to_string(i) + ".jpg")).string();
    synthetic::WriteFile(path, synthetic::EncodeJpeg(photo, 92));
    files.push_back(path);
    if (!media.empty()) media += ", ";
    media += R"({"type": "picture", "file": ")" + path + R"(", "rotation": )" + (i % 2 ? "90" : "0") + "}";
  }
  std::unique_ptr<Host> host = Host::FromText(R"({"media": [)" + media + "]}", "bench.json");

  std::vector<double> rotations;
  std::vector<char> portrait;
  std::vector<int> widths, heights;
  imaging::Image decoded;
  // One unmeasured pass of each so both start with the files in the page cache.
  effects::ImageComp::AnalyseImages(host->AppInfo(), rotations, portrait, &widths, &heights);
  for (const std::string& f : files) imaging::DecodePicture(f, 3, &decoded);

  double analyse = 0, decode = 0;
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    effects::ImageComp::AnalyseImages(host->AppInfo(), rotations, portrait, &widths, &heights);
    auto t1 = Clock::now();
    for (const std::string& f : files) {
      if (imaging::DecodePicture(f, 3, &decoded) != imaging::ImageStatus::Ok) {
        std::fprintf(stderr, "decode failed: %s\n", f.c_str());
        return 1;
      }
    }
    auto t2 = Clock::now();
    analyse += Seconds(t0, t1);
    decode += Seconds(t1, t2);
  }
  for (int i = 0; i < kPictures; ++i) {
    if (widths[i] != (i % 2 ? kHeight : kWidth) || heights[i] != (i % 2 ? kWidth : kHeight)) {
      std::fprintf(stderr, "wrong size for picture %d: %dx%d\n", i, widths[i], heights[i]);
      return 1;
    }
  }
  const double perPicture = 1000.0 / (rounds * kPictures);
  std::printf("pictures: %d of %dx%d, %d rounds\n", kPictures, kWidth, kHeight, rounds);
  std::printf("AnalyseImages %.3f ms per picture, full decode %.3f ms per picture\n", analyse * perPicture,
              decode * perPicture);
  std::error_code ec;
  fs::remove_all(dir, ec);
  std::printf("ratio: %.0f\n", decode / analyse);
  return 0;
}
