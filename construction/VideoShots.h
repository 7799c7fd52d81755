// One piece of the virtual video: a stretch of one video item (or one picture shown for a while)
// and where it lies on the virtual time axis.
#pragma once

namespace constr {

class VideoShots {
 public:
  VideoShots() = default;
  VideoShots(const VideoShots&) = default;
  VideoShots& operator=(const VideoShots&) = default;
  virtual ~VideoShots() = default;

  // source start = start, source end = start + length, duration = length.
  void SetSourceRange(float start, float length, bool picture);
  // virtual start = start, virtual end = start + length.
  void SetVirtualRange(float start, float length);

  void SetItemIndex(int item) { itemIndex_ = item; }
  void SetItemID(int id) { itemID_ = id; }
  void SetVirtualEnd(float end) { virtualEnd_ = end; }
  void SetSourceEnd(float end) { sourceEnd_ = end; }
  void SetDuration(float duration) { duration_ = duration; }

  int GetItemIndex() const { return itemIndex_; }
  int GetItemID() const { return itemID_; }
  float GetDuration() const { return duration_; }
  bool IsPicture() const { return picture_; }
  float GetVirtualStart() const { return virtualStart_; }
  float GetVirtualEnd() const { return virtualEnd_; }
  float GetSourceStart() const { return sourceStart_; }
  float GetSourceEnd() const { return sourceEnd_; }

 private:
  int itemIndex_ = -1;
  int itemID_ = -1;
  bool picture_ = false;
  float sourceStart_ = 0.0f;
  float sourceEnd_ = 0.0f;
  float duration_ = 0.0f;
  float virtualStart_ = 0.0f;
  float virtualEnd_ = 0.0f;
};

}  // namespace constr
