// Thumbnails of 12-megapixel JPEGs: the shipped path (embedded EXIF thumbnail when present, else
// DCT-domain scaled decoding streamed into the scaler) against a full-size decode followed by the
// same area scaling, on one thread, in one run. Prints the ratio for the pictures with an embedded
// thumbnail and for those without, and ends with `speedup: X`, the ratio for the pictures without.
//
// Usage: bench_thumbnails [rounds] (default 3)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_thumbnails/SyntheticJpeg.h"
#include "platform/imaging/Imaging.h"
#include "testing/TestSeams.h"

namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kPicturesPerHalf = 4;
constexpr int kThumbWidth = 40;
constexpr int kThumbHeight = 30;

using Clock = std::chrono::steady_clock;

struct Timing {
  double shipped = 0;
  double reference = 0;
  double meanDifference = 0;  // mean absolute difference of the two thumbnails, per channel value
};

double MeanDifference(const imaging::Image& a, const imaging::Image& b) {
  if (a.pixels.size() != b.pixels.size() || a.pixels.empty()) return -1;
  double sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
  return sum / static_cast<double>(a.pixels.size());
}

Timing Measure(const std::vector<std::string>& files, int rounds) {
  Timing t;
  imaging::Image shipped, reference;
  for (int r = 0; r < rounds; ++r) {
    for (const std::string& f : files) {
      auto t0 = Clock::now();
      if (imaging::MakeThumbnail(f, kThumbWidth, kThumbHeight, &shipped) != imaging::ImageStatus::Ok) {
        std::fprintf(stderr, "shipped thumbnail failed: %s\n", f.c_str());
        std::exit(1);
      }
      auto t1 = Clock::now();
      if (testseams::MakeThumbnailFullDecode(f, kThumbWidth, kThumbHeight, &reference) != imaging::ImageStatus::Ok) {
        std::fprintf(stderr, "reference thumbnail failed: %s\n", f.c_str());
        std::exit(1);
      }
      auto t2 = Clock::now();
      t.shipped += std::chrono::duration<double>(t1 - t0).count();
      t.reference += std::chrono::duration<double>(t2 - t1).count();
      if (r == 0) t.meanDifference += MeanDifference(shipped, reference) / static_cast<double>(files.size());
    }
  }
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("vx_bench_thumbnails_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  std::vector<std::string> withThumb, withoutThumb;
  std::uintmax_t bytes = 0;
  for (int i = 0; i < 2 * kPicturesPerHalf; ++i) {
    const imaging::Image photo = synthetic::PhotoLike(kWidth, kHeight, static_cast<std::uint32_t>(i + 1));
    const bool embedded = i % 2 == 0;
    std::vector<std::uint8_t> jpeg;
    if (embedded) {
      // A camera's thumbnail: 160 x 120 at a middling quality.
      const std::vector<std::uint8_t> thumb =
          synthetic::EncodeJpeg(imaging::ResizeArea(photo, 160, 120), 75);
      const std::vector<std::uint8_t> exif = synthetic::ExifWithThumbnail(thumb);
      jpeg = synthetic::EncodeJpeg(photo, 92, &exif);
    } else {
      jpeg = synthetic::EncodeJpeg(photo, 92);
    }
    const std::string path = (dir / ("photo" + std::to_string(i) + ".jpg")).string();
    synthetic::WriteFile(path, jpeg);
    bytes += jpeg.size();
    (embedded ? withThumb : withoutThumb).push_back(path);
  }
  std::printf("pictures: %d of %dx%d (%d with an embedded thumbnail), %.1f MB on average, %d rounds\n",
              2 * kPicturesPerHalf, kWidth, kHeight, kPicturesPerHalf,
              static_cast<double>(bytes) / (2.0 * kPicturesPerHalf) / 1e6, rounds);

  // One unmeasured pass so both paths start with the files in the page cache.
  Measure(withThumb, 1);
  Measure(withoutThumb, 1);
  const Timing with = Measure(withThumb, rounds);
  const Timing without = Measure(withoutThumb, rounds);
  const double perPicture = 1000.0 / (rounds * kPicturesPerHalf);

  std::printf("with embedded thumbnail:    shipped %8.3f ms, full decode %8.3f ms per picture, ratio %.1f"
              " (mean difference %.1f)\n",
              with.shipped * perPicture, with.reference * perPicture, with.reference / with.shipped,
              with.meanDifference);
  std::printf("without embedded thumbnail: shipped %8.3f ms, full decode %8.3f ms per picture, ratio %.1f"
              " (mean difference %.1f)\n",
              without.shipped * perPicture, without.reference * perPicture, without.reference / without.shipped,
              without.meanDifference);
  std::error_code ec;
  fs::remove_all(dir, ec);
  std::printf("speedup: %.2f\n", without.reference / without.shipped);
  return 0;
}
