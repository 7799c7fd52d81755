/*
 * Prepares and runs the placement. Each cut and media segment is numbered by position, and the
 * virtual source's feature track, highlight ranges and shot ends are read. One target and one
 * weight mask are built per cut. All of this goes to DPEngine, whose Setup, Solve and ApplyStarts
 * run in that order.
 */
#include "construction/PartitionStrategy4.h"

#include "construction/DPEngine.h"
#include "construction/MediaSelector.h"
#include "construction/VideoVirtualSrc.h"
#include "framework/ProgressState.h"

namespace constr {

void PartitionStrategy4::Partition(MediaSelector& selector, MusicData& music, std::shared_ptr<VideoVirtualSrc> source,
                                   std::vector<TimeSegment>& cuts, std::vector<TimeSegment>& media,
                                   std::vector<bool>& contiguous) {
  // A cut and the media segment at the same index get that index and lose the picture flag. Cuts
  // past the end of media are numbered alone.
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    cuts[i].picture = false;
    cuts[i].index = static_cast<int>(i);
    if (i < media.size()) {
      media[i].picture = false;
      media[i].index = static_cast<int>(i);
    }
  }

  std::vector<float> featureTimes;
  std::vector<std::vector<float>> features;
  source->GetFeatureTrack(featureTimes, features);
  std::vector<VideoVirtualSrc::Range> highlights;
  source->GetHighlightRanges(highlights);
  std::vector<float> shotEnds;
  source->GetShotEnds(shotEnds);

  std::vector<std::vector<float>> targets, weights;
  BuildSectionTargets(selector, music, cuts, targets, weights);

  DPEngine engine;
  engine.Setup(media, source->GetTotalLength(), featureTimes, features, highlights, shotEnds, targets, weights);
  std::vector<int> starts;
  // Cleared before Solve, so a Solve that throws leaves no notice from an earlier run.
  scratchFolderNotice_.clear();
  engine.Solve(starts);
  scratchFolderNotice_ = engine.ScratchFolderNotice();
  // Moves each media segment to its solved start and fills contiguous.
  engine.ApplyStarts(media, starts, contiguous);
}

void PartitionStrategy4::BuildSectionTargets(MediaSelector& selector, MusicData& music,
                                             const std::vector<TimeSegment>& cuts,
                                             std::vector<std::vector<float>>& targets,
                                             std::vector<std::vector<float>>& weights) {
  const float duration = music.GetDuration();
  TimedData level = music.GetLevelSeries(0.0f, duration);
  targets.clear();
  weights.clear();
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    // A cancel request is looked at before each cut's descriptor is made.
    CheckCancel();
    const float at = level.ValueAt(cuts[i].start);
    Slice descriptor = selector.GetTargetDescriptor(at, static_cast<unsigned>(i));
    std::vector<float> target = descriptor.GetFeatures();
    std::vector<float> weight(target.size());
    // A component counts when it is 0 or more. For example, the target (0.4, -1, 0.7, -1, -1) gets
    // the weights (1, 0, 1, 0, 0).
    for (std::size_t j = 0; j < target.size(); ++j) weight[j] = target[j] >= 0.0f ? 1.0f : 0.0f;
    targets.push_back(std::move(target));
    weights.push_back(std::move(weight));
  }
}

}  // namespace constr
