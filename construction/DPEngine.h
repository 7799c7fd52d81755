// The placement program: for every media section, its start tick on the virtual video. Time is
// quantised into ticks of 0.25 s; the program maximises the sum of a local score per section
// start and a gap score per skip between consecutive sections. The back-pointer rows go to a
// scratch file, one row per section, so long productions with much spare footage stay in
// bounded memory.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "construction/DPScan.h"
#include "construction/TimeSegment.h"

namespace utils {
class ThreadPool;
}

namespace constr {

// The objective the placement program maximises, at a glance. A section of L ticks starting at
// tick t scores
//   boundary + highlight + quality + similarity + jitter[t]      (summed in float, in that order)
// and a skip of g ticks between two consecutive sections scores kGapScale / sqrt(g) (a skip of 0
// scores as one of 1 tick).
// - highlight: every highlight (a, b) in ticks gives the starts a - L .. b - 1 kHighlightBonus
//   plus sin(n x pi / (b - a + L)), n counted from 0 at the first of them;
// - boundary: every shot end inside the section adds a triangle of L values, kBoundaryPenalty at
//   both ends of the section and kBoundaryPenalty + 1 in its middle;
// - quality: the mean over the section's ticks of 0 above kQualityFloor, kNoQualityPenalty at
//   exactly 0, and (kQualityFloor - q) x kQualitySlope in between;
// - similarity: kSimilarityWeight less the mean over the section's ticks of the weighted absolute
//   difference to the section's target descriptor (nothing when no weight is set);
// - jitter: one platform rand() per tick, scaled by kJitterScale / 32767.
namespace placement {
inline constexpr float kTickLength = 0.25f;
inline constexpr float kHighlightBonus = 2.5f;
inline constexpr float kBoundaryPenalty = -3.0f;
inline constexpr float kQualityFloor = 0.5f;
inline constexpr float kQualitySlope = -2.0f;
inline constexpr float kNoQualityPenalty = -5.0f;
inline constexpr float kSimilarityWeight = 1.0f;
inline constexpr float kJitterScale = 0.01f;
inline constexpr double kGapScale = -0.9;
}  // namespace placement

class RowStore;

class DPEngine {
 public:
  DPEngine();
  virtual ~DPEngine();
  DPEngine(const DPEngine&) = delete;
  DPEngine& operator=(const DPEngine&) = delete;

  // media: one segment per section (its length is what matters); total: the virtual video's
  // length in seconds; feature times and vectors: the virtual video's feature track;
  // highlights: (start, end) in seconds; shotEnds: seconds; targets and weights: one
  // descriptor and weight mask per section. Draws one platform rand() per tick for the jitter.
  void Setup(const std::vector<TimeSegment>& media, float total, const std::vector<float>& featureTimes,
             const std::vector<std::vector<float>>& features, const std::vector<std::pair<float, float>>& highlights,
             const std::vector<float>& shotEnds, const std::vector<std::vector<float>>& targets,
             const std::vector<std::vector<float>>& weights);

  // The start tick of every section. Throws InsufficientDiskSpaceError when the scratch file
  // cannot be had or filled, CancelException when a cancellation is requested while it runs
  // (seen before each section and within a row's work on every thread), and
  // std::runtime_error when a back-pointer row cannot be read back; the scratch file is gone
  // when this returns or throws, but for its name in a folder that refuses to remove names,
  // where it stays empty (ScratchFolderNotice then says so).
  void Solve(std::vector<int>& starts);

  // After a Solve that returned: empty, or the line for the user when the temporary folder kept
  // the name of the scratch file ("the temporary folder '/t' does not let files be removed: 3
  // empty scratch files stay there; TMPDIR can name another folder"), counting every empty
  // scratch file of this user's left there, this one's included.
  const std::string& ScratchFolderNotice() const { return scratchFolderNotice_; }

  // Moves each media segment to its start and flags the segments followed without a gap.
  void ApplyStarts(std::vector<TimeSegment>& media, const std::vector<int>& starts,
                   std::vector<bool>& contiguous) const;

  // How the predecessor scan runs. The default is the widest vector kernel of the processor on
  // every CPU the process may use (rows too short to share run on the calling thread alone); any
  // setting gives the same starts.
  void SetScanKernel(ScanKernel kernel) { kernel_ = kernel; }
  void SetThreadCount(int threads) { threads_ = threads < 1 ? 1 : threads; }

  static constexpr float kTickLength = placement::kTickLength;

  int TickCount() const { return tickCount_; }
  int SectionCount() const { return sectionCount_; }
  int Slack() const { return tickCount_ - totalSectionTicks_; }

 protected:
  // The program's terms as Setup left them, for a subclass (a test's) to check one by one.
  const std::vector<int>& SectionLengths() const { return sectionLengths_; }
  const std::vector<float>& TickJitter() const { return tickJitter_; }
  const std::vector<float>& TickQuality() const { return tickQuality_; }
  // The local score of every start in the window [lo, lo + slack] of section s.
  void ComputeLocalScores(int s, int lo, int hi, std::vector<float>& scores) const;
  // The mean over the components of nonzero weight of weight x |feature - target| (features past
  // featureCount read 0); 0 when every weight is 0.
  static float WeightedAbsDifference(const std::vector<float>& target, const std::vector<float>& weights,
                                     const float* features, std::size_t featureCount);

 private:
  struct Tables;

  void ResampleFeatures(const std::vector<float>& times, const std::vector<std::vector<float>>& features, float total);
  void PackWithoutSlack(std::vector<int>& starts) const;
  // The program itself: the tables set up, then section by section its local scores taken, the
  // row of the section before prepared for the scan, the row scanned while the back-pointers of
  // the row before are stored; at the end the starts traced back.
  void RunDynamicProgram(std::vector<int>& starts, RowStore& rows);
  // Section s's local scores (window from lo). They depend on no earlier section, so those of the
  // next sections are made at once with them, on the pool's threads, when the batch made before
  // is used up.
  void TakeLocalScores(int s, int lo, utils::ThreadPool& pool, Tables& t) const;
  // Readies prev for the scan (PrepareScanRow or its parts; nothing for the sequential kernel).
  // True when prev holds a NaN: then the row is scanned by the sequential loop alone.
  bool PrepareRow(utils::ThreadPool& pool, Tables& t) const;
  bool PrepareRowInParts(utils::ThreadPool& pool, Tables& t) const;
  // Scans the row into score and backPointer; the back-pointers of the row before, when
  // hasPrevious, go to the scratch file meanwhile.
  void ScanRowAndStorePrevious(const ScanRow& row, bool hasNaN, bool hasPrevious, utils::ThreadPool& pool, Tables& t,
                               RowStore& rows) const;
  // The gap score of every skip the rows can hold, reversed as ScanRow reads it.
  std::vector<float> ReversedGapTable() const;
  // The last section's start is its best-scoring one, the earliest on ties; each earlier start is
  // read back from the row of the section after it. lastLo: the first tick of the last window.
  void TraceBack(const std::vector<float>& lastScores, int lastLo, RowStore& rows, std::vector<int>& starts) const;
  void AddHighlightScores(int s, int lo, int hi, float* out) const;
  void AddBoundaryScores(int s, int lo, int hi, float* out) const;
  void AddQualityScores(int s, int lo, int hi, float* out) const;
  void AddSimilarityScores(int s, int lo, int hi, float* out) const;
  // carries, when given, holds per part of a row's preparation the carry CarryScanPart still has
  // to apply to prefixArg (the row's) before the part's offsets are scanned (none for part 0).
  // pendingRow, when given, is the row before, written to rows beside the scan.
  void ScanSection(const ScanRow& row, utils::ThreadPool& pool, const std::int32_t* carries, std::int32_t* prefixArg,
                   RowStore* rows, const std::int32_t* pendingRow) const;

  int tickCount_ = 0;
  int sectionCount_ = 0;
  int totalSectionTicks_ = 0;
  std::vector<int> sectionLengths_;
  std::vector<std::pair<int, int>> highlightTicks_;
  std::vector<int> shotEndTicks_;
  std::size_t featureWidth_ = 0;
  std::vector<float> tickFeatures_;  // tickCount_ x featureWidth_, missing components 0
  std::vector<std::vector<float>> targets_;
  std::vector<std::vector<float>> weights_;
  std::vector<float> tickJitter_;
  std::vector<float> tickQuality_;

  ScanKernel kernel_;
  int threads_;
  std::string scratchFolderNotice_;
};

}  // namespace constr
