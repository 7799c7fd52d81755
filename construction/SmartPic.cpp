#include "construction/SmartPic.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "interfaces/vxhost.h"
#include "interfaces/vxstyle.h"
#include "platform/com/com.h"
#include "platform/imaging/imaging.h"

namespace constr {

namespace {

// The source-list type that numbers clips and pictures together, as the host's video data does.
constexpr LONG kVisualSources = 3;

// Pictures are decoded on several threads when there are enough of them; each thumbnail depends
// only on its own file, so the result is the same as one after the other.
constexpr int kMaxThumbnailThreads = 8;
constexpr std::size_t kParallelFrom = 4;

}  // namespace

SmartPic::SmartPic() = default;
SmartPic::~SmartPic() = default;

void SmartPic::Resize(int n) {
  const std::size_t size = static_cast<std::size_t>(std::max(n, 0));
  coherent_.assign(size, Histogram{});
  incoherent_.assign(size, Histogram{});
  brightness_.assign(size, 0.0f);
  colourfulness_.assign(size, 0.0f);
  bonuses_.assign(size, 0.0f);
}

float SmartPic::GetQuality(int i) const { return std::min(brightness_[i], colourfulness_[i]); }

imaging::Image SmartPic::LoadThumbnail(const std::string& fileName) {
  imaging::Image thumb;
  if (imaging::MakeThumbnail(fileName, kThumbWidth, kThumbHeight, &thumb) != imaging::ImageStatus::Ok ||
      thumb.width != kThumbWidth || thumb.height != kThumbHeight || thumb.channels != 3) {
    // A picture that cannot be read is looked at as an all-black thumbnail.
    thumb.width = kThumbWidth;
    thumb.height = kThumbHeight;
    thumb.channels = 3;
    thumb.pixels.assign(static_cast<std::size_t>(kPixels) * 3, 0);
  }
  return thumb;
}

void SmartPic::SelectPictures(std::vector<int>& out, int wanted, const std::vector<PictureRecord>& pictures,
                              IVXAppInfo* app) {
  out.clear();
  const int n = static_cast<int>(pictures.size());
  Resize(n);

  // 1. Thumbnails and their analysis.
  std::vector<imaging::Image> thumbs(pictures.size());
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads =
      pictures.size() < kParallelFrom
          ? 1
          : std::min<std::size_t>({pictures.size(), static_cast<std::size_t>(hardware),
                                   static_cast<std::size_t>(kMaxThumbnailThreads)});
  if (threads <= 1) {
    for (std::size_t i = 0; i < pictures.size(); ++i) thumbs[i] = LoadThumbnail(pictures[i].fileName);
  } else {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
      for (std::size_t i = next++; i < pictures.size(); i = next++) thumbs[i] = LoadThumbnail(pictures[i].fileName);
    };
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // fewer helpers: the calling thread takes what is left
      }
    }
    work();
    for (std::thread& t : pool) t.join();
  }
  for (int i = 0; i < n; ++i) AnalysePicture(i, thumbs[static_cast<std::size_t>(i)]);
  thumbs.clear();

  // 2. The host's key frames.
  for (int i = 0; i < n; ++i) bonuses_[i] = HostBonus(app, pictures[static_cast<std::size_t>(i)].itemIndex);

  // 3. The choice.
  if (wanted < 1 || n == 0) return;
  std::vector<int> chosen;
  if (wanted >= n) {
    for (int i = 0; i < n; ++i) chosen.push_back(i);
  } else {
    chosen = ChooseInOrder(n, wanted);
  }
  out.reserve(chosen.size());
  for (int p : chosen) out.push_back(pictures[static_cast<std::size_t>(p)].itemIndex);
}

void SmartPic::AnalysePicture(int i, const imaging::Image& thumb) {
  ComputeHistograms(i, thumb);
  brightness_[i] = BrightnessScore(thumb);
  colourfulness_[i] = ColourfulnessScore(thumb);
}

void SmartPic::ComputeHistograms(int i, const imaging::Image& thumb) {
  Histogram& coherent = coherent_[i];
  Histogram& incoherent = incoherent_[i];
  for (int y = 0; y < kThumbHeight; ++y) {
    for (int x = 0; x < kThumbWidth; ++x) {
      const std::uint8_t* p = thumb.Pixel(x, y);
      const int bin = ColourBin(p[0], p[1], p[2]);
      if (IsCoherentPixel(thumb, x, y, bin)) {
        ++coherent[bin];
      } else {
        ++incoherent[bin];
      }
    }
  }
}

bool SmartPic::IsCoherentPixel(const imaging::Image& thumb, int x, int y, int bin) {
  static constexpr int kDx[8] = {-1, 1, -1, 1, -1, 1, 0, 0};
  static constexpr int kDy[8] = {-1, -1, 1, 1, 0, 0, -1, 1};
  int same = 0;
  for (int k = 0; k < 8; ++k) {
    const int nx = x + kDx[k];
    const int ny = y + kDy[k];
    if (nx < 0 || nx >= kThumbWidth || ny < 0 || ny >= kThumbHeight) continue;
    const std::uint8_t* p = thumb.Pixel(nx, ny);
    if (ColourBin(p[0], p[1], p[2]) == bin) ++same;
  }
  return same == 8;
}

float SmartPic::BrightnessScore(const imaging::Image& thumb) {
  int bright = 0;
  for (int y = 0; y < kThumbHeight; ++y) {
    for (int x = 0; x < kThumbWidth; ++x) {
      const std::uint8_t* p = thumb.Pixel(x, y);
      const int luma = static_cast<int>(0.3f * p[0] + (0.59f * p[1] + 0.11f * p[2]));
      if (luma > 114.75f) ++bright;
    }
  }
  const float f = bright * (1.0f / kPixels);
  return f >= 0.2f ? 1.0f : f * 5.0f;
}

float SmartPic::ColourfulnessScore(const imaging::Image& thumb) {
  int sum[3] = {0, 0, 0};
  for (int y = 0; y < kThumbHeight; ++y) {
    for (int x = 0; x < kThumbWidth; ++x) {
      const std::uint8_t* p = thumb.Pixel(x, y);
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
    }
  }
  float mean[3];
  for (int c = 0; c < 3; ++c) mean[c] = sum[c] * (1.0f / kPixels);
  int spread = 0;
  for (int y = 0; y < kThumbHeight; ++y) {
    for (int x = 0; x < kThumbWidth; ++x) {
      const std::uint8_t* p = thumb.Pixel(x, y);
      for (int c = 0; c < 3; ++c) spread += std::abs(static_cast<int>(p[c] - mean[c]));
    }
  }
  const float v = spread * (1.0f / 3600);
  return v >= 35.0f ? 1.0f : v * (1.0f / 35);
}

int SmartPic::HistogramDistance(int i, int j) const {
  int coherent = 0;
  int incoherent = 0;
  for (int b = 0; b < kBins; ++b) {
    coherent += std::abs(coherent_[i][b] - coherent_[j][b]);
    incoherent += std::abs(incoherent_[i][b] - incoherent_[j][b]);
  }
  return coherent + 3 * incoherent;
}

float SmartPic::GapScore(int j, int k) { return std::sqrt(static_cast<float>(j - k)); }

float SmartPic::HostBonus(IVXAppInfo* app, int itemIndex) const {
  if (!app) return 0.0f;
  // An application object without the source list gives no bonus.
  ComPtr<IVXSourceList> sources;
  if (FAILED(app->QueryInterface(sources.ReleaseAndGetAddressOf())) ||
      !sources) {
    return 0.0f;
  }
  ComPtr<IVXMediaSource> source;
  if (FAILED(sources->GetSource(kVisualSources, itemIndex, source.GetAddressOf())) || !source) return 0.0f;
  ComPtr<IVXImageKeyFrames> keys;
  if (FAILED(source->QueryInterface(keys.ReleaseAndGetAddressOf())) ||
      !keys) {
    return 0.0f;
  }
  LONG type = 0;
  if (FAILED(keys->GetKeyType(&type))) return 0.0f;
  return type == VX_KEY_TYPE_HOST ? kHostKeyFrameBonus : 0.0f;
}

std::vector<int> SmartPic::ChooseInOrder(int n, int m) const {
  struct Cell {
    int predecessor;
    float score;
  };
  const std::size_t columns = static_cast<std::size_t>(n);
  std::vector<float> own(columns);
  for (int j = 0; j < n; ++j) own[static_cast<std::size_t>(j)] = 0.3f * GetQuality(j) + bonuses_[j];
  std::vector<std::vector<Cell>> table(static_cast<std::size_t>(m), std::vector<Cell>(columns));
  for (auto& row : table) {
    for (int j = 0; j < n; ++j) row[static_cast<std::size_t>(j)] = Cell{-1, own[static_cast<std::size_t>(j)]};
  }

  // The distances a transition can need: k < j no more than n - m + 1 apart. Computed once each
  // instead of once per transition.
  const int band = n - m + 1;
  std::vector<int> distance(columns * static_cast<std::size_t>(std::max(band, 0)), 0);
  auto dist = [&](int j, int k) -> int& {
    return distance[static_cast<std::size_t>(j) * static_cast<std::size_t>(band) + static_cast<std::size_t>(j - k - 1)];
  };
  for (int j = 1; j < n; ++j) {
    for (int k = std::max(0, j - band); k < j; ++k) dist(j, k) = HistogramDistance(j, k);
  }

  for (int i = 1; i < m; ++i) {
    const std::vector<Cell>& previous = table[static_cast<std::size_t>(i - 1)];
    std::vector<Cell>& row = table[static_cast<std::size_t>(i)];
    for (int j = i; j <= n - m + i; ++j) {
      float best = 0.0f;
      int predecessor = -1;
      for (int k = i - 1; k <= j - 1; ++k) {
        float v = previous[static_cast<std::size_t>(k)].score;
        v += 0.5f * static_cast<float>(dist(j, k));
        v += 1.0f * GapScore(j, k);
        v += 0.3f * GetQuality(j);
        v += bonuses_[j];
        if (v > best) {
          best = v;
          predecessor = k;
        }
      }
      row[static_cast<std::size_t>(j)] = Cell{predecessor, best};
    }
  }

  std::vector<int> picks(static_cast<std::size_t>(m));
  const std::vector<Cell>& lastRow = table[static_cast<std::size_t>(m - 1)];
  int last = m - 1;
  for (int j = m; j < n; ++j) {
    if (lastRow[static_cast<std::size_t>(j)].score > lastRow[static_cast<std::size_t>(last)].score) last = j;
  }
  picks[static_cast<std::size_t>(m - 1)] = last;
  for (int i = m - 2; i >= 0; --i) {
    const int next = picks[static_cast<std::size_t>(i + 1)];
    int p = table[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(next)].predecessor;
    // Every transition scores at least 1 (the gap term), so a predecessor is always stored; the
    // fallback only keeps the picks ordered and in range.
    if (p < i || p >= next) p = next - 1;
    picks[static_cast<std::size_t>(i)] = p;
  }
  return picks;
}

}  // namespace constr
