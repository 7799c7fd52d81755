#include "construction/SmartPic.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <immintrin.h>

#include "construction/InterfaceFactory.h"
#include "construction/PictureReads.h"
#include "framework/EngineFailure.h"
#include "framework/ProgressState.h"
#include "interfaces/vxhost.h"
#include "interfaces/vxstyle.h"
#include "platform/com/Com.h"
#include "platform/imaging/Imaging.h"
#include "support/ThreadPool.h"

namespace constr {

namespace {

// Pictures are decoded on several threads when there are enough of them; each thumbnail depends
// only on its own file, so the result is the same as one after the other.
constexpr int kMaxThreads = 8;
constexpr int kParallelFrom = 4;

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

imaging::Image SmartPic::LoadThumbnail(const std::string& fileName, std::string* why) {
  imaging::Image thumb;
  const imaging::ImageStatus status = imaging::MakeThumbnail(fileName, kThumbWidth, kThumbHeight, &thumb);
  if (status != imaging::ImageStatus::Ok || thumb.width != kThumbWidth || thumb.height != kThumbHeight ||
      thumb.channels != 3) {
    if (why) *why = status != imaging::ImageStatus::Ok ? imaging::StatusText(status) : "no thumbnail of the picture";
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
  undecoded_.clear();
  const int n = static_cast<int>(pictures.size());
  Resize(n);

  // 1. Thumbnails and their analysis; each picture's analysis fills only its own entries, so
  // it is made on the thread that made the thumbnail. A cancel is looked at before each picture.
  // Memory or file descriptors running out is a failure of the construction, never a picture
  // taken for black.
  const int threads = n < kParallelFrom ? 1 : std::min({n, utils::UsableCpus(), kMaxThreads});
  std::vector<std::string> why(static_cast<std::size_t>(n));
  ReadingPictures([&] {
    utils::ThreadPool pool("thumbnails", threads);
    pool.Run(n, [&](int i) {
      CheckCancel();
      const std::size_t at = static_cast<std::size_t>(i);
      AnalysePicture(i, LoadThumbnail(pictures[at].fileName, &why[at]));
    });
  });
  for (int i = 0; i < n; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    if (!why[at].empty()) undecoded_.push_back({pictures[at].fileName, why[at]});
  }

  // 2. The host's key frames.
  for (int i = 0; i < n; ++i) bonuses_[i] = HostBonus(app, pictures[static_cast<std::size_t>(i)].itemIndex);

  // 3. The choice.
  if (wanted < 1 || n == 0) return;
  std::vector<int> chosen;
  if (wanted >= n) {
    for (int i = 0; i < n; ++i) chosen.push_back(i);
  } else {
    chosen = NamingOutOfMemory("out of memory while the pictures to show were chosen",
                               [&] { return ChooseInOrder(n, wanted); });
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
  // Without the application object, its source list or the source's key frames: no bonus.
  return GetImageKeyType(app, itemIndex) == VX_KEY_TYPE_HOST ? kHostKeyFrameBonus : 0.0f;
}

namespace {

// The best predecessor of one picture: over the candidates t in [t0, t1), the value
// ((((prev[t] + halfDistance[t]) + gap[t]) + quality) + bonus), summed in that order, and the
// first t whose value is the largest above 0 (-1 and 0 when none is above 0), as a loop that
// keeps a value only when it is strictly greater would find it.
struct Candidates {
  const float* prev;
  const float* halfDistance;
  const float* gap;
  float quality;
  float bonus;
};

// Goes on through the candidates t0..t1 in ascending order from the best found so far, keeping
// the first strictly greater value.
inline void ContinueScalar(const Candidates& c, int t0, int t1, float& best, int& at) {
  for (int t = t0; t < t1; ++t) {
    float v = c.prev[t];
    v += c.halfDistance[t];
    v += c.gap[t];
    v += c.quality;
    v += c.bonus;
    if (v > best) {
      best = v;
      at = t;
    }
  }
}

void BestScalar(const Candidates& c, int t0, int t1, float& best, int& at) {
  best = 0.0f;
  at = -1;
  ContinueScalar(c, t0, t1, best, at);
}

// Eight lanes, each keeping the first strictly greater value of the candidates it sees in
// ascending order; then the largest value of the lanes and, among the lanes holding it, the
// smallest position. Every value is the same four single additions as in the scalar loop.
__attribute__((target("avx2"))) void BestAvx2(const Candidates& c, int t0, int t1, float& best, int& at) {
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256 quality = _mm256_set1_ps(c.quality);
  const __m256 bonus = _mm256_set1_ps(c.bonus);
  __m256 value = _mm256_setzero_ps();
  __m256i index = _mm256_set1_epi32(-1);
  int t = t0;
  for (; t + 8 <= t1; t += 8) {
    __m256 v = _mm256_add_ps(_mm256_loadu_ps(c.prev + t), _mm256_loadu_ps(c.halfDistance + t));
    v = _mm256_add_ps(v, _mm256_loadu_ps(c.gap + t));
    v = _mm256_add_ps(v, quality);
    v = _mm256_add_ps(v, bonus);
    const __m256 gt = _mm256_cmp_ps(v, value, _CMP_GT_OQ);
    value = _mm256_blendv_ps(value, v, gt);
    const __m256i position = _mm256_add_epi32(lanes, _mm256_set1_epi32(t));
    index = _mm256_castps_si256(_mm256_blendv_ps(_mm256_castsi256_ps(index), _mm256_castsi256_ps(position), gt));
  }
  alignas(32) float values[8];
  alignas(32) std::int32_t indices[8];
  _mm256_store_ps(values, value);
  _mm256_store_si256(reinterpret_cast<__m256i*>(indices), index);
  best = 0.0f;
  at = -1;
  for (int l = 0; l < 8; ++l) {
    if (values[l] > best || (values[l] == best && indices[l] >= 0 && indices[l] < at)) {
      best = values[l];
      at = indices[l];
    }
  }
  // The candidates past the last whole vector come after every one above.
  ContinueScalar(c, t, t1, best, at);
}

using BestFunction = void (*)(const Candidates&, int, int, float&, int&);

BestFunction ChooseBest() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? BestAvx2 : BestScalar;
}

// The choice is shared among threads when its candidates together, and those of one row, weigh
// enough: below that, waking the helpers for every row costs more than they give.
constexpr double kParallelCandidates = 4.0e6;
constexpr double kParallelRowCandidates = 131072.0;
// Candidates per chunk of a row handed to a thread (each chunk looks at the cancel request once).
constexpr int kChunkCandidates = 32768;

}  // namespace

namespace {

// The picture choice as a table of m rows (picks) by n columns (pictures): cell (i, j) holds the
// best score of i + 1 picks ending at picture j and the pick before it. Row 0 is each picture's
// own score; row i is made from row i - 1 alone, a picture at a time, so the pictures of a row
// may be scanned on several threads at once.
class ChoiceProgram {
 public:
  // own[j] = 0.3 x quality(j) + bonus(j); quality[j] = 0.3 x quality(j); distance(j, k) the
  // histogram distance of two pictures.
  ChoiceProgram(int n, int m, const std::vector<float>& own, std::vector<float> quality, const float* bonuses,
                std::function<int(int, int)> distance)
      : n_(n), m_(m), band_(n - m + 1), width_(static_cast<std::size_t>(std::max(band_, 0))),
        table_(static_cast<std::size_t>(m), std::vector<Cell>(static_cast<std::size_t>(n))),
        halfDistance_(static_cast<std::size_t>(n) * width_, 0.0f), gap_(width_), quality_(std::move(quality)),
        bonuses_(bonuses), distance_(std::move(distance)),
        shiftedPrevious_(static_cast<std::size_t>(n) + width_, 0.0f), best_(ChooseBest()) {
    for (auto& row : table_)
      for (int j = 0; j < n; ++j) row[static_cast<std::size_t>(j)] = Cell{-1, own[static_cast<std::size_t>(j)]};
    for (int t = 0; t < band_; ++t) gap_[static_cast<std::size_t>(t)] = std::sqrt(static_cast<float>(band_ - t));
  }

  int Band() const { return band_; }

  // What a transition k -> j adds, by the parts that depend on one side only or on j - k only:
  // 0.5 times the histogram distance (exact in a float), the gap score sqrt(j - k) and the
  // picture's own quality term and bonus. A transition spans at most band = n - m + 1 positions;
  // picture j's candidates k in [j - band, j - 1] are laid out at t = k - (j - band) so that they
  // ascend with k, and gap[t] = sqrt(band - t). This fills picture j's half distances.
  void PrepareDistances(int j) {
    float* out = halfDistance_.data() + static_cast<std::size_t>(j) * width_;
    for (int k = std::max(0, j - band_); k < j; ++k) out[k - (j - band_)] = 0.5f * static_cast<float>(distance_(j, k));
  }

  // Cell (i, j) from row i - 1, its candidates k running from i - 1 to j - 1.
  void ScanPicture(int i, int j) {
    const Candidates c{shiftedPrevious_.data() + j, halfDistance_.data() + static_cast<std::size_t>(j) * width_,
                       gap_.data(), quality_[static_cast<std::size_t>(j)], bonuses_[j]};
    float score = 0.0f;
    int t = -1;
    best_(c, (i - 1) - (j - band_), band_, score, t);
    table_[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = Cell{t < 0 ? -1 : (j - band_) + t, score};
  }

  // Row i's scores become what the next row's candidates read: shifted so that picture j's
  // candidates read prev[(j - band) + t], kept band positions past the start so that no pointer
  // before it is ever formed.
  void TakeRow(int i) {
    const std::vector<Cell>& row = table_[static_cast<std::size_t>(i)];
    for (std::size_t k = 0; k < row.size(); ++k) shiftedPrevious_[width_ + k] = row[k].score;
  }

  // The last pick is the best cell of the last row, the earliest on ties; each pick before it
  // is the predecessor stored with the pick after it.
  std::vector<int> TraceBack() const {
    std::vector<int> picks(static_cast<std::size_t>(m_));
    const std::vector<Cell>& lastRow = table_[static_cast<std::size_t>(m_ - 1)];
    int last = m_ - 1;
    for (int j = m_; j < n_; ++j) {
      if (lastRow[static_cast<std::size_t>(j)].score > lastRow[static_cast<std::size_t>(last)].score) last = j;
    }
    picks[static_cast<std::size_t>(m_ - 1)] = last;
    for (int i = m_ - 2; i >= 0; --i) {
      const int next = picks[static_cast<std::size_t>(i + 1)];
      int p = table_[static_cast<std::size_t>(i + 1)][static_cast<std::size_t>(next)].predecessor;
      // Every transition scores at least 1 (the gap term), so a predecessor is always stored; the
      // fallback only keeps the picks ordered and in range.
      if (p < i || p >= next) p = next - 1;
      picks[static_cast<std::size_t>(i)] = p;
    }
    return picks;
  }

 private:
  struct Cell {
    int predecessor;
    float score;
  };

  int n_, m_, band_;
  std::size_t width_;
  std::vector<std::vector<Cell>> table_;
  std::vector<float> halfDistance_;  // per picture, its candidates' half distances
  std::vector<float> gap_;
  std::vector<float> quality_;
  const float* bonuses_;
  std::function<int(int, int)> distance_;
  std::vector<float> shiftedPrevious_;
  BestFunction best_;
};

// The threads of a choice: its rows are shared only when its candidates together, and those of
// one row, weigh enough.
int ChoiceThreads(int m, int band) {
  const double rowCandidates = static_cast<double>(band) * static_cast<double>(band) / 2.0;
  const bool fanOut = m >= 2 && static_cast<double>(m) * rowCandidates >= kParallelCandidates &&
                      rowCandidates >= kParallelRowCandidates;
  return fanOut ? std::min(utils::UsableCpus(), kMaxThreads) : 1;
}

}  // namespace

std::vector<int> SmartPic::ChooseInOrder(int n, int m) const {
  std::vector<float> own(static_cast<std::size_t>(n)), quality(static_cast<std::size_t>(n));
  for (int j = 0; j < n; ++j) {
    own[static_cast<std::size_t>(j)] = 0.3f * GetQuality(j) + bonuses_[j];
    quality[static_cast<std::size_t>(j)] = 0.3f * GetQuality(j);
  }
  ChoiceProgram program(n, m, own, std::move(quality), bonuses_.data(),
                        [this](int j, int k) { return HistogramDistance(j, k); });

  // Each picture of a row depends only on the row before, so a row's pictures are shared among
  // threads, a row at a time; each picture's cell is made whole by one thread. Every chunk looks
  // at the cancel request first.
  utils::ThreadPool pool("picture choice", ChoiceThreads(m, std::max(program.Band(), 0)));
  const int chunk = std::max(8, kChunkCandidates / std::max(program.Band(), 1));
  auto inChunks = [&](int first, int last, const std::function<void(int)>& each) {
    pool.Run((last - first + chunk) / chunk, [&](int c) {
      CheckCancel();
      const int from = first + c * chunk;
      for (int j = from, end = std::min(last + 1, from + chunk); j < end; ++j) each(j);
    });
  };
  inChunks(1, n - 1, [&](int j) { program.PrepareDistances(j); });
  if (m >= 2) program.TakeRow(0);
  for (int i = 1; i < m; ++i) {
    inChunks(i, n - m + i, [&](int j) { program.ScanPicture(i, j); });
    program.TakeRow(i);
  }
  return program.TraceBack();
}

}  // namespace constr
