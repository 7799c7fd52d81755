// Holder of the host's video analysis: the clips and pictures of the production.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "construction/AnalysisHolder.h"
#include "construction/Slice.h"
#include "interfaces/vxhost.h"

namespace constr {

class VideoData : public FactoryHolder<IVideoData, &IVXInterfaceObjectFactory::CreateVideoData> {
 public:
  // (start, end) in seconds of the item's own time.
  using Range = std::pair<float, float>;

  VideoData() = default;

  // Lazy forwarders: they work on Get(); with no object to be had they do nothing and return
  // 0, false or 0.0.
  void BeginConstruction();
  void SelectItem(int item);
  int GetItemCount();
  int GetPictureCount();
  bool IsVideo(int item);
  float GetTotalVideoDuration();
  float GetItemStart();
  float GetItemEnd();
  int GetItemID();

  // Existing-only forwarders, for the selected item: empty results when the holder is empty.
  std::string GetItemName() const;
  std::vector<Slice> GetSlices() const;
  std::vector<float> GetShotBounds() const;
  std::vector<Range> GetHighlights() const;
  std::vector<Range> GetRanges() const;
};

}  // namespace constr
