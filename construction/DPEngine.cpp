#include "construction/DPEngine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "framework/EngineFailure.h"
#include "framework/InsufficientDiskSpaceError.h"
#include "framework/ProgressState.h"
#include "platform/crt/Crt.h"
#include "platform/win32/Files.h"
#include "support/TempFile.h"
#include "support/ThreadPool.h"

namespace constr {

namespace {

// The temporary folder as the user names it, without the separator at its end.
std::string ScratchFolder() {
  std::string folder = TempFolder();
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// What `bytes` takes, rounded up: "45 KB" (10^3 bytes) below a megabyte, else "1036 MB" (10^6
// bytes). A size that rounds up to 1000 KB is 1 MB.
std::string ScratchFileSize(std::int64_t bytes) {
  char text[32];
  const double kilobytes = std::ceil(static_cast<double>(bytes) / 1e3);
  if (kilobytes < 1000) std::snprintf(text, sizeof text, "%.0f KB", kilobytes);
  else std::snprintf(text, sizeof text, "%.0f MB", std::ceil(static_cast<double>(bytes) / 1e6));
  return text;
}

// Why the scratch file could not be made or written, from the error the system gave: a lack of
// space only when space is what was lacking.
std::string ScratchFileError(int err) {
  switch (err) {
    case ENOSPC: {
      char text[64];
      std::snprintf(text, sizeof text, "too little free space (%.0f MB free)",
                    static_cast<double>(utils::GetTempDiskFreeSpace()) / 1e6);
      return text;
    }
    case ENOENT:
      return "it does not exist";
    case ENOTDIR:
      return "it is not a folder";
    case EACCES:
    case EPERM:
    case EROFS:
      return "it cannot be written (" + std::string(std::strerror(err)) + ")";
    default:
      return std::strerror(err);
  }
}

// The user's word on a folder that kept the name of the scratch file: the files of the kind left
// there empty, this one included, and the way out.
std::string KeptScratchFiles() {
  const std::size_t left = utils::CountEmptyStaleTempFiles();
  return "the temporary folder '" + ScratchFolder() + "' does not let files be removed: " + std::to_string(left) +
         (left == 1 ? " empty scratch file stays" : " empty scratch files stay") +
         " there; TMPDIR can name another folder";
}

// The user's reason when a tick read back lies outside its window or a row cannot be read back.
std::string DamagedScratchFile() {
  return "the placement's scratch file in the temporary folder '" + ScratchFolder() + "' was damaged while in use";
}

}  // namespace

// Streams the back-pointer rows through a scratch file: row u (for section u + 1) holds slack + 1
// ticks. Writes that fail mean the disk filled up after the space check or the file met a limit;
// reads that fail or give a tick outside the predecessor's window mean the file was damaged. Each
// failure carries the user's reason: the room the file needs and the folder, with the system's
// reason when a call failed (the free space alone tells nothing more, and the folder is left to
// the host to look at), or the damage.
class RowStore {
 public:
  RowStore(int slack, int sections) : rowInts_(slack + 1), bytes_(std::int64_t(slack + 1) * sections * 4) {
    if (static_cast<std::uint64_t>(bytes_) > utils::GetTempDiskFreeSpace()) throw InsufficientDiskSpaceError(NoRoom());
    if (!file_.Create(bytes_)) throw InsufficientDiskSpaceError(NoRoom(errno));
  }

  void Write(const std::int32_t* row) {
    const int bytes = rowInts_ * 4;
    if (!file_.Write(row, bytes)) throw InsufficientDiskSpaceError(NoRoom(errno));
  }

  void Read(int u, std::int32_t* row) {
    const std::int64_t at = std::int64_t(rowInts_) * u * 4;
    const int bytes = rowInts_ * 4;
    if (file_.Seek(at, utils::SeekOrigin::Begin) != at || !file_.Read(row, bytes)) throw EngineFailure(DamagedScratchFile());
  }

  // Ends the file now; false when the folder kept its name (on the file, emptied).
  bool End() { return file_.Discard(); }

 private:
  // "no room for the placement's scratch file of 45 KB in the temporary folder '/tmp'", followed
  // by ": " and the reason for `err` when it is not 0.
  std::string NoRoom(int err = 0) const {
    const std::string said = "no room for the placement's scratch file of " + ScratchFileSize(bytes_) +
                             " in the temporary folder '" + ScratchFolder() + "'";
    return err == 0 ? said : said + ": " + ScratchFileError(err);
  }

  int rowInts_;
  std::int64_t bytes_;
  utils::TempFile file_;
};

namespace {
float Component(const std::vector<float>& v, std::size_t j) { return j < v.size() ? v[j] : 0.0f; }
}  // namespace

DPEngine::DPEngine() : kernel_(BestScanKernel()), threads_(utils::UsableCpus()) {}

DPEngine::~DPEngine() = default;

void DPEngine::ResampleFeatures(const std::vector<float>& times, const std::vector<std::vector<float>>& features,
                                float total) {
  tickCount_ = static_cast<int>(total / kTickLength);
  if (tickCount_ < 0) tickCount_ = 0;
  const std::size_t samples = std::min(times.size(), features.size());
  featureWidth_ = 0;
  for (std::size_t k = 0; k < samples; ++k) featureWidth_ = std::max(featureWidth_, features[k].size());
  tickFeatures_.assign(std::size_t(tickCount_) * featureWidth_, 0.0f);
  if (samples == 0) return;
  // Tick j takes the last sample strictly before its time; tick 0, and a tick with no earlier
  // sample, takes sample 0. The sample times ascend, so one cursor walks them.
  std::size_t k = 0;
  for (int j = 0; j < tickCount_; ++j) {
    const float t = static_cast<float>(j) * kTickLength;
    while (k + 1 < samples && times[k + 1] < t) ++k;
    const std::size_t pick = (j == 0 || !(times[k] < t)) ? 0 : k;
    const std::vector<float>& f = features[pick];
    std::copy(f.begin(), f.end(), tickFeatures_.begin() + std::ptrdiff_t(std::size_t(j) * featureWidth_));
  }
}

void DPEngine::Setup(const std::vector<TimeSegment>& media, float total, const std::vector<float>& featureTimes,
                     const std::vector<std::vector<float>>& features,
                     const std::vector<std::pair<float, float>>& highlights, const std::vector<float>& shotEnds,
                     const std::vector<std::vector<float>>& targets, const std::vector<std::vector<float>>& weights) {
  ResampleFeatures(featureTimes, features, total);
  sectionLengths_.clear();
  totalSectionTicks_ = 0;
  for (const TimeSegment& m : media) {
    const float ticks = std::ceil(m.GetLength() / kTickLength);
    sectionLengths_.push_back(ticks > 0 ? static_cast<int>(ticks) : 0);
  }
  sectionCount_ = static_cast<int>(sectionLengths_.size());
  highlightTicks_.clear();
  shotEndTicks_.clear();
  tickJitter_.clear();
  tickQuality_.clear();
  if (sectionCount_ == 0) return;

  for (const auto& [a, b] : highlights)
    highlightTicks_.emplace_back(static_cast<int>(a / kTickLength), static_cast<int>(b / kTickLength));
  for (float e : shotEnds) shotEndTicks_.push_back(static_cast<int>(e / kTickLength));
  for (int len : sectionLengths_) totalSectionTicks_ += len;
  targets_ = targets;
  weights_ = weights;
  targets_.resize(std::size_t(sectionCount_));
  weights_.resize(std::size_t(sectionCount_));

  tickJitter_.resize(std::size_t(tickCount_));
  for (int j = 0; j < tickCount_; ++j) tickJitter_[std::size_t(j)] = static_cast<float>(crt::rand()) * placement::kJitterScale / 32767;
  tickQuality_.resize(std::size_t(tickCount_));
  for (int j = 0; j < tickCount_; ++j)
    tickQuality_[std::size_t(j)] = featureWidth_ > 2 ? tickFeatures_[std::size_t(j) * featureWidth_ + 2] : 0.0f;
}

void DPEngine::Solve(std::vector<int>& starts) {
  scratchFolderNotice_.clear();
  starts.assign(std::size_t(sectionCount_), 0);
  if (sectionCount_ == 0) return;
  if (Slack() <= 0) {
    PackWithoutSlack(starts);
    return;
  }
  RowStore rows(Slack(), sectionCount_);  // deleted on every way out of here
  RunDynamicProgram(starts, rows);
  if (!rows.End()) scratchFolderNotice_ = KeptScratchFiles();
}

void DPEngine::PackWithoutSlack(std::vector<int>& starts) const {
  const int overlap = static_cast<int>(
      std::ceil(static_cast<double>(totalSectionTicks_ - tickCount_) / static_cast<double>(sectionCount_)));
  starts[0] = 0;
  for (int i = 1; i < sectionCount_; ++i) {
    const int s = starts[std::size_t(i - 1)] + sectionLengths_[std::size_t(i - 1)] - overlap;
    starts[std::size_t(i)] = s < 0 ? 0 : s;
  }
}

namespace {
constexpr int kChunk = 128;  // offsets per unit of work handed to a thread
// Offsets per part of a row's preparation (a multiple of kScanBlock and of kChunk).
constexpr int kPrepPart = 64 * kScanBlock;
static_assert(kPrepPart % kChunk == 0);
// Scan chunks per look at the cancel request: a look takes the progress lock, a chunk costs a few
// microseconds.
constexpr int kChunksPerCancelCheck = 8;
// Rows of fewer offsets are worked on the calling thread alone: below this, waking the helpers
// for every row costs more than they give.
constexpr int kParallelOffsets = 16384;

bool HoldsNaN(const float* first, const float* last) {
  return std::any_of(first, last, [](float v) { return std::isnan(v); });
}
}  // namespace

void DPEngine::ScanSection(const ScanRow& row, utils::ThreadPool& pool, const std::int32_t* carries,
                           std::int32_t* prefixArg, RowStore* rows, const std::int32_t* pendingRow) const {
  const int offsets = row.slack + 1;
  // Offset i costs i + 1 candidates: chunks are handed out from the expensive end so the
  // threads finish together. Chunk 0, when there is a row to write, writes it meanwhile.
  const int scanChunks = (offsets + kChunk - 1) / kChunk;
  const int first = pendingRow ? 1 : 0;
  const ScanKernel kernel = kernel_;
  pool.Run(scanChunks + first, [&](int c) {
    if (c < first) {
      rows->Write(pendingRow);
      return;
    }
    c -= first;
    if (c % kChunksPerCancelCheck == 0) CheckCancel();
    const int i0 = (scanChunks - 1 - c) * kChunk;
    const int i1 = std::min(offsets, i0 + kChunk);
    // An offset's scan reads only its own prefixArg entry, so its chunk completes it (a chunk
    // lies inside one part).
    if (carries && i0 >= kPrepPart) CarryScanPart(row.prev, i0, i1, carries[i0 / kPrepPart], prefixArg);
    ScanOffsets(row, i0, i1, kernel);
  });
}

// The tables of one run of the program, by offset in a section's window (slack + 1 of them): the
// scores of the section being placed and of the one before, its local scores, what a row's scan
// reads beside them, and two back-pointer rows, this section's and the one before, which goes to
// the scratch file while this one is scanned.
struct DPEngine::Tables {
  // threads: the pool's; with more than one, the local scores of that many sections are made at
  // once ahead of their scans, and a row's preparation for the vector kernels runs in parts.
  Tables(int slack, int threads, ScanKernel kernel, std::vector<float> reversedGaps)
      : slack(slack), inParts(threads > 1 && kernel != ScanKernel::Sequential), rgap(std::move(reversedGaps)),
        score(Width()), prev(Width()), backPointer(Width()), prefixArg(Width()), writing(Width()),
        blockTree(ScanTreeSize(slack)), locals(static_cast<std::size_t>(threads)),
        partNaN(static_cast<std::size_t>(threads > 1 ? (slack + kPrepPart) / kPrepPart : 0)),
        carries(partNaN.size()) {}

  std::size_t Width() const { return std::size_t(slack) + 1; }
  int Parts() const { return static_cast<int>(partNaN.size()); }
  ScanRow Row(int prevLo) {
    return ScanRow{prev.data(), rgap.data(), local.data(), slack, prevLo, blockTree.data(), prefixArg.data(),
                   score.data(), backPointer.data()};
  }

  const int slack;
  const bool inParts;
  const std::vector<float> rgap;
  std::vector<float> score, prev, local;
  std::vector<std::int32_t> backPointer, prefixArg, writing;
  std::vector<float> blockTree;
  std::vector<std::vector<float>> locals;  // the sections ahead, by section - 1 modulo their count
  std::vector<char> partNaN;               // per part of a row: whether its prev holds a NaN
  std::vector<std::int32_t> carries;       // per part of a row: the carry CarryScanPart still has to apply
};

// Section 0 takes its local scores; every later section s takes, for each start, the best of the
// previous section's scores plus the gap, plus its own local score, and keeps the predecessor.
void DPEngine::RunDynamicProgram(std::vector<int>& starts, RowStore& rows) {
  const int slack = Slack();
  const bool fanOut = threads_ > 1 && sectionCount_ > 1 && slack + 1 >= kParallelOffsets;
  utils::ThreadPool pool("placement", fanOut ? threads_ : 1);
  Tables t(slack, pool.Threads(), kernel_, ReversedGapTable());
  ComputeLocalScores(0, 0, slack, t.local);
  t.score = t.local;
  int lo = 0;
  for (int s = 1; s < sectionCount_; ++s) {
    CheckCancel();
    SetProgress(s * 60 / sectionCount_ + 10, 100);
    const int prevLo = lo;
    lo += sectionLengths_[std::size_t(s - 1)];
    t.prev.swap(t.score);
    TakeLocalScores(s, lo, pool, t);
    const bool hasNaN = PrepareRow(pool, t);
    ScanRowAndStorePrevious(t.Row(prevLo), hasNaN, s > 1, pool, t, rows);
    t.backPointer.swap(t.writing);  // stored while the next row is scanned
  }
  if (sectionCount_ > 1) rows.Write(t.writing.data());
  TraceBack(t.score, lo, rows, starts);
}

void DPEngine::TakeLocalScores(int s, int lo, utils::ThreadPool& pool, Tables& t) const {
  const int ahead = static_cast<int>(t.locals.size());
  if ((s - 1) % ahead == 0) {
    const int count = std::min(ahead, sectionCount_ - s);
    std::vector<int> los(static_cast<std::size_t>(count), lo);
    for (int k = 1; k < count; ++k)
      los[std::size_t(k)] = los[std::size_t(k - 1)] + sectionLengths_[std::size_t(s + k - 1)];
    pool.Run(count, [&](int k) {
      CheckCancel();
      ComputeLocalScores(s + k, los[std::size_t(k)], los[std::size_t(k)] + t.slack, t.locals[std::size_t(k)]);
    });
  }
  t.local.swap(t.locals[std::size_t((s - 1) % ahead)]);
}

bool DPEngine::PrepareRow(utils::ThreadPool& pool, Tables& t) const {
  if (t.inParts) return PrepareRowInParts(pool, t);
  const bool hasNaN = HoldsNaN(t.prev.data(), t.prev.data() + t.prev.size());
  if (!hasNaN && kernel_ != ScanKernel::Sequential)
    PrepareScanRow(t.prev.data(), t.slack, t.blockTree.data(), t.prefixArg.data());
  return hasNaN;
}

bool DPEngine::PrepareRowInParts(utils::ThreadPool& pool, Tables& t) const {
  const int offsets = t.slack + 1;
  pool.Run(t.Parts(), [&](int p) {
    CheckCancel();
    const int from = p * kPrepPart, to = std::min(offsets, from + kPrepPart);
    t.partNaN[std::size_t(p)] = HoldsNaN(t.prev.data() + from, t.prev.data() + to);
    PrepareScanPart(t.prev.data(), t.slack, from, to, t.blockTree.data(), t.prefixArg.data());
  });
  if (std::any_of(t.partNaN.begin(), t.partNaN.end(), [](char c) { return c != 0; })) return true;
  FinishScanTree(t.slack, t.blockTree.data());
  // Part p's carry is the first maximum of the parts before it: the carry of part p - 1 or that
  // part's own last entry, whichever is strictly larger.
  std::int32_t carry = t.prefixArg[std::size_t(std::min(offsets, kPrepPart) - 1)];
  for (int p = 1; p < t.Parts(); ++p) {
    t.carries[std::size_t(p)] = carry;
    const std::int32_t last = t.prefixArg[std::size_t(std::min(offsets, (p + 1) * kPrepPart) - 1)];
    if (t.prev[std::size_t(last)] > t.prev[std::size_t(carry)]) carry = last;
  }
  return false;
}

void DPEngine::ScanRowAndStorePrevious(const ScanRow& row, bool hasNaN, bool hasPrevious, utils::ThreadPool& pool,
                                       Tables& t, RowStore& rows) const {
  const std::int32_t* pendingRow = hasPrevious ? t.writing.data() : nullptr;
  if (hasNaN) {
    if (pendingRow) rows.Write(pendingRow);
    ScanOffsets(row, 0, t.slack + 1, ScanKernel::Sequential);
  } else if (t.inParts) {
    ScanSection(row, pool, t.carries.data(), t.prefixArg.data(), &rows, pendingRow);
  } else {
    ScanSection(row, pool, nullptr, nullptr, &rows, pendingRow);
  }
}

std::vector<float> DPEngine::ReversedGapTable() const {
  const std::size_t width = std::size_t(Slack()) + 1;
  std::vector<float> gap(std::max<std::size_t>(std::size_t(tickCount_), width));
  gap[0] = static_cast<float>(placement::kGapScale);
  for (std::size_t g = 1; g < gap.size(); ++g)
    gap[g] = static_cast<float>(placement::kGapScale / std::sqrt(static_cast<double>(g)));
  std::vector<float> rgap(width);
  for (std::size_t k = 0; k < width; ++k) rgap[k] = gap[width - 1 - k];
  return rgap;
}

void DPEngine::TraceBack(const std::vector<float>& lastScores, int lastLo, RowStore& rows,
                         std::vector<int>& starts) const {
  const int slack = Slack();
  std::size_t best = 0;
  for (std::size_t i = 1; i < lastScores.size(); ++i)
    if (lastScores[i] > lastScores[best]) best = i;
  int lo = lastLo;
  starts[std::size_t(sectionCount_ - 1)] = lo + static_cast<int>(best);

  // The window of section u + 1 starts at lo, that of section u at lo - length[u].
  std::vector<std::int32_t> backPointer(lastScores.size());
  for (int u = sectionCount_ - 2; u >= 0; --u) {
    rows.Read(u, backPointer.data());
    const int nextLo = lo;
    lo -= sectionLengths_[std::size_t(u)];
    const int p = backPointer[std::size_t(starts[std::size_t(u + 1)] - nextLo)];
    if (p < lo || p > lo + slack) throw EngineFailure(DamagedScratchFile());
    starts[std::size_t(u)] = p;
  }
}

void DPEngine::ComputeLocalScores(int s, int lo, int hi, std::vector<float>& scores) const {
  const std::size_t n = std::size_t(hi - lo + 1);
  std::vector<float> boundary(n, 0.0f), highlight(n, 0.0f), quality(n, 0.0f), similarity(n, 0.0f);
  AddHighlightScores(s, lo, hi, highlight.data());
  AddBoundaryScores(s, lo, hi, boundary.data());
  AddQualityScores(s, lo, hi, quality.data());
  AddSimilarityScores(s, lo, hi, similarity.data());
  scores.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    float v = boundary[i];
    v += highlight[i];
    v += quality[i];
    v += similarity[i];
    v += tickJitter_[std::size_t(lo) + i];
    scores[i] = v;
  }
}

// Highlights reward the starts whose section covers them, most where the highlight sits in the
// middle of the section. Only the starts of the window are kept: nothing is written past the last
// tick however far a mapped highlight reaches.
void DPEngine::AddHighlightScores(int s, int lo, int hi, float* out) const {
  const int len = sectionLengths_[std::size_t(s)];
  const float pi = static_cast<float>(4.0 * std::atan2(1.0, 1.0));
  for (const auto& [a, b] : highlightTicks_) {
    const int w = (b - a) + len;
    int n = 0;
    for (int t = a - len; t <= b - 1; ++t, ++n) {
      if (t < 0 || t < lo || t > hi) continue;
      out[t - lo] += std::sin(static_cast<float>(n) * pi / static_cast<float>(w)) + placement::kHighlightBonus;
    }
  }
}

// Every shot end inside a section costs between 3 (at its ends) and 2 (in its middle).
void DPEngine::AddBoundaryScores(int s, int lo, int hi, float* out) const {
  const int len = sectionLengths_[std::size_t(s)];
  if (len <= 0) return;
  const float half = static_cast<float>(len) * 0.5f;
  std::vector<float> value(static_cast<std::size_t>(len));
  for (int i = 0; i < len; ++i)
    value[std::size_t(i)] = static_cast<float>(i) < half
                                ? static_cast<float>(i) / half + placement::kBoundaryPenalty
                                : static_cast<float>(len - 1 - i) / (static_cast<float>(len) - half) +
                                      placement::kBoundaryPenalty;
  for (int b : shotEndTicks_) {
    if (b < lo || b > hi + len + 1) continue;
    for (int l = 0; l < len; ++l) {
      const int t = b - l;
      if (t < 0 || t >= tickCount_ || t < lo || t > hi) continue;
      out[t - lo] += value[std::size_t(l)];
    }
  }
}

namespace {
// The mean of per-tick values d over ticks t .. t + len - 1 for every start t of [lo, hi], as a
// running float sum: the leaving value subtracted, then the entering one added. A section of no
// ticks has mean 0.
template <class PerTick>
void RunningMeans(int lo, int hi, int len, int tickCount, PerTick d, float* means) {
  if (len <= 0) {
    std::fill(means, means + (hi - lo + 1), 0.0f);
    return;
  }
  // The per-tick values of every tick the window's sections cover, computed once.
  std::vector<float> values(static_cast<std::size_t>(hi - lo + len));
  for (std::size_t k = 0; k < values.size(); ++k) {
    const int tick = lo + static_cast<int>(k);
    values[k] = tick < tickCount ? d(tick) : 0.0f;
  }
  float sum = 0.0f;
  for (int k = 0; k < len; ++k) sum += values[std::size_t(k)];
  for (int t = lo; t <= hi; ++t) {
    const std::size_t i = std::size_t(t - lo);
    if (t > lo) {
      sum -= values[i - 1];
      sum += values[i + std::size_t(len) - 1];
    }
    means[i] = sum / static_cast<float>(len);
  }
}
}  // namespace

void DPEngine::AddQualityScores(int s, int lo, int hi, float* out) const {
  const int len = sectionLengths_[std::size_t(s)];
  std::vector<float> means(static_cast<std::size_t>(hi - lo + 1));
  RunningMeans(
      lo, hi, len, tickCount_,
      [&](int k) {
        const float q = tickQuality_[std::size_t(k)];
        if (q > placement::kQualityFloor) return 0.0f;
        if (q == 0.0f) return placement::kNoQualityPenalty;
        return (placement::kQualityFloor - q) * placement::kQualitySlope;
      },
      means.data());
  for (int t = lo; t <= hi; ++t) out[t - lo] += means[std::size_t(t - lo)];
}

float DPEngine::WeightedAbsDifference(const std::vector<float>& target, const std::vector<float>& weights,
                                      const float* features, std::size_t featureCount) {
  float sum = 0.0f;
  int used = 0;
  for (std::size_t j = 0; j < target.size(); ++j) {
    const float w = Component(weights, j);
    if (w == 0.0f) continue;
    const float f = j < featureCount ? features[j] : 0.0f;
    sum += w * std::fabs(f - target[j]);
    ++used;
  }
  return used == 0 ? 0.0f : sum / static_cast<float>(used);
}

void DPEngine::AddSimilarityScores(int s, int lo, int hi, float* out) const {
  const std::vector<float>& weights = weights_[std::size_t(s)];
  if (std::all_of(weights.begin(), weights.end(), [](float w) { return w == 0.0f; })) return;
  const std::vector<float>& target = targets_[std::size_t(s)];
  const int len = sectionLengths_[std::size_t(s)];
  std::vector<float> means(static_cast<std::size_t>(hi - lo + 1));
  RunningMeans(
      lo, hi, len, tickCount_,
      [&](int k) {
        return WeightedAbsDifference(target, weights, tickFeatures_.data() + std::size_t(k) * featureWidth_,
                                     featureWidth_);
      },
      means.data());
  for (int t = lo; t <= hi; ++t) out[t - lo] += placement::kSimilarityWeight - means[std::size_t(t - lo)];
}

void DPEngine::ApplyStarts(std::vector<TimeSegment>& media, const std::vector<int>& starts,
                           std::vector<bool>& contiguous) const {
  const std::size_t n = std::min(media.size(), starts.size());
  for (std::size_t i = 0; i < n; ++i) {
    const float shift = static_cast<float>(starts[i] * kTickLength);
    media[i].start += shift;
    media[i].stop += shift;
  }
  contiguous.assign(n, false);
  for (std::size_t i = 0; i + 1 < n; ++i)
    contiguous[i] = starts[i] + sectionLengths_[i] == starts[i + 1];
}

}  // namespace constr
