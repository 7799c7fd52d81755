// The placement engine alone on what a construction gave it: the same sections, the same virtual
// video, the same targets and the same tick jitter. A construction benchmark compares the whole
// construction with this, one of its two inherent costs.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "construction/DPEngine.h"
#include "construction/MediaSelector.h"
#include "construction/MusicData.h"
#include "construction/PartitionStrategy4.h"
#include "construction/TimeSegment.h"
#include "construction/VideoVirtualSrc.h"
#include "platform/crt/crt.h"

namespace benchdata {

struct SolveFacts {
  double seconds = 0;  // of Solve alone
  int sections = 0;
  int ticks = 0;
};

// `randState` is the generator's state when the construction's placement began; `cuts` and
// `media` the lists as the construction handed them to the media selection.
inline SolveFacts SolveAlone(constr::MediaSelector& selector, constr::MusicData& music,
                             const std::vector<constr::TimeSegment>& cuts,
                             const std::vector<constr::TimeSegment>& media, std::uint32_t randState) {
  std::shared_ptr<constr::VideoVirtualSrc> source = selector.GetVirtualSource();
  std::vector<float> featureTimes;
  std::vector<std::vector<float>> features;
  source->GetFeatureTrack(featureTimes, features);
  std::vector<constr::VideoVirtualSrc::Range> highlights;
  source->GetHighlightRanges(highlights);
  std::vector<float> shotEnds;
  source->GetShotEnds(shotEnds);
  // The draws from here on are those of the construction's placement: the same tick jitter.
  crt::SetRandState(randState);
  std::vector<std::vector<float>> targets, weights;
  constr::PartitionStrategy4::BuildSectionTargets(selector, music, cuts, targets, weights);
  constr::DPEngine engine;
  engine.Setup(media, source->GetTotalLength(), featureTimes, features, highlights, shotEnds, targets, weights);
  SolveFacts facts;
  facts.sections = engine.SectionCount();
  facts.ticks = engine.TickCount();
  std::vector<int> starts;
  const auto t0 = std::chrono::steady_clock::now();
  engine.Solve(starts);
  facts.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return facts;
}

}  // namespace benchdata
