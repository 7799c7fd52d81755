// The host's video analysis: the clips and pictures of the media list numbered together in list
// order. Calls about one item answer for the item last selected; with no valid selection they
// give empty names, counts of 0 and times of 0.
#pragma once

#include <memory>

#include "host/HostAnalysisObject.h"
#include "host/HostSession.h"
#include "interfaces/vxhost.h"

class HostVideoData final : public IVideoData, public HostAnalysisObject {
 public:
  HostVideoData(std::shared_ptr<HostSession> session, bool hostHeld);

  void Release() override;
  void SelectItem(int item) override;
  int GetItemCount() override;
  int GetPictureCount() override;
  int GetItemNameLength() override;
  void GetItemName(char* name) override;
  int GetSliceCount() override;
  void GetSlices(ISlice** slices) override;
  int GetShotBoundCount() override;
  void GetShotBounds(float* times) override;
  float GetTotalVideoDuration() override;
  int GetItemID() override;
  bool IsVideo(int item) override;
  int GetHighlightCount() override;
  void GetHighlights(float* pairs) override;
  int GetRangeCount() override;
  void GetRanges(float* pairs) override;
  float GetItemStart() override;
  float GetItemEnd() override;
  void BeginConstruction() override;

  int SelectedItem() const { return selected_; }

 private:
  ~HostVideoData() override = default;
  void Destroy() override { delete this; }
  const MediaItem* Selected();

  std::shared_ptr<HostSession> session_;
  int selected_ = -1;
};
