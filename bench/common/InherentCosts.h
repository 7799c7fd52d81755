// The two inherent costs a construction benchmark compares the whole construction with: the
// placement engine alone on what the construction gave it (the same sections, virtual video,
// targets and tick jitter), and the pictures' thumbnails alone.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "construction/DPEngine.h"
#include "construction/MediaSelector.h"
#include "construction/MusicData.h"
#include "construction/PartitionStrategy4.h"
#include "construction/SmartPic.h"
#include "construction/TimeSegment.h"
#include "construction/VideoVirtualSrc.h"
#include "platform/crt/Crt.h"
#include "platform/imaging/Imaging.h"
#include "support/ThreadPool.h"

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

// The thumbnails of every picture alone, on as many threads as the picture choice uses (at most
// eight). Returns the seconds; `threadsUsed` (when given) tells how many threads made them.
inline double ThumbnailsAlone(const std::vector<std::string>& files, unsigned* threadsUsed = nullptr) {
  const unsigned cpus = static_cast<unsigned>(utils::UsableCpus());
  const unsigned threads =
      files.size() < 4 ? 1u : std::min<unsigned>({static_cast<unsigned>(files.size()), cpus, 8u});
  if (threadsUsed) *threadsUsed = threads;
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    imaging::Image thumb;
    for (std::size_t i = next++; i < files.size(); i = next++) {
      if (imaging::MakeThumbnail(files[i], constr::SmartPic::kThumbWidth, constr::SmartPic::kThumbHeight, &thumb) !=
          imaging::ImageStatus::Ok)
        failed = true;
    }
  };
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (std::thread& t : pool) t.join();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (failed) throw std::runtime_error("a picture could not be read");
  return seconds;
}

}  // namespace benchdata
