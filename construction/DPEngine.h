// The placement program: for every media section, its start tick on the virtual video. Time is
// quantised into ticks of 0.25 s; the program maximises the sum of a local score per section
// start and a gap score per skip between consecutive sections. The back-pointer rows go to a
// scratch file, one row per section, so long productions with much spare footage stay in
// bounded memory.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "construction/DPScan.h"
#include "construction/TimeSegment.h"

namespace constr {

class RowStore;
class WorkerPool;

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
  // cannot be had, CancelException when a cancellation is pending at a section boundary, and
  // std::runtime_error when a back-pointer row cannot be read back; the scratch file is gone
  // when this returns or throws.
  void Solve(std::vector<int>& starts);

  // Moves each media segment to its start and flags the segments followed without a gap.
  void ApplyStarts(std::vector<TimeSegment>& media, const std::vector<int>& starts,
                   std::vector<bool>& contiguous) const;

  // How the predecessor scan runs. The default is the widest vector kernel of the processor on
  // every hardware thread; any setting gives the same starts.
  void SetScanKernel(ScanKernel kernel) { kernel_ = kernel; }
  void SetThreadCount(int threads) { threads_ = threads < 1 ? 1 : threads; }

  static constexpr float kTickLength = 0.25f;

  int TickCount() const { return tickCount_; }
  int SectionCount() const { return sectionCount_; }
  int Slack() const { return tickCount_ - totalSectionTicks_; }
  const std::vector<int>& SectionLengths() const { return sectionLengths_; }
  const std::vector<float>& TickJitter() const { return tickJitter_; }
  const std::vector<float>& TickQuality() const { return tickQuality_; }

  // The local score of every start in the window [lo, lo + slack] of section s (exposed so tests
  // can check the terms one by one).
  void ComputeLocalScores(int s, int lo, int hi, std::vector<float>& scores) const;
  static float WeightedAbsDifference(const std::vector<float>& target, const std::vector<float>& weights,
                                     const float* features, std::size_t featureCount);

 private:
  void ResampleFeatures(const std::vector<float>& times, const std::vector<std::vector<float>>& features, float total);
  void PackWithoutSlack(std::vector<int>& starts) const;
  void RunDynamicProgram(std::vector<int>& starts, RowStore& rows);
  void AddHighlightScores(int s, int lo, int hi, float* out) const;
  void AddBoundaryScores(int s, int lo, int hi, float* out) const;
  void AddQualityScores(int s, int lo, int hi, float* out) const;
  void AddSimilarityScores(int s, int lo, int hi, float* out) const;
  void ScanSection(const ScanRow& row, WorkerPool* pool) const;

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
};

}  // namespace constr
