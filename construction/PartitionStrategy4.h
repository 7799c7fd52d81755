// Gathers what the placement program needs from the virtual video and the music, runs it, and
// moves every media segment to its chosen start on virtual time.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "construction/MusicData.h"
#include "construction/Slice.h"
#include "construction/TimeSegment.h"

namespace constr {

class MediaSelector;
class VideoVirtualSrc;

class PartitionStrategy4 {
 public:
  PartitionStrategy4() = default;
  virtual ~PartitionStrategy4() = default;

  // One media segment per cut, each starting at 0 with the length of material its cut needs. On
  // return each lies at its start on the virtual time; contiguous flags the segments the next one
  // follows without a gap (never the last).
  virtual void Partition(MediaSelector& selector, MusicData& music, std::shared_ptr<VideoVirtualSrc> source,
                         std::vector<TimeSegment>& cuts, std::vector<TimeSegment>& media,
                         std::vector<bool>& contiguous);

  // What the last Partition's placement program said of the temporary folder (DPEngine::
  // ScratchFolderNotice): empty, or one line for the user.
  const std::string& ScratchFolderNotice() const { return scratchFolderNotice_; }

  // One target descriptor and weight mask per cut, from the music level at the cut's start. A
  // component of -1 means no preference and gets weight 0.
  static void BuildSectionTargets(MediaSelector& selector, MusicData& music, const std::vector<TimeSegment>& cuts,
                                  std::vector<std::vector<float>>& targets, std::vector<std::vector<float>>& weights);

 private:
  std::string scratchFolderNotice_;
};

}  // namespace constr
