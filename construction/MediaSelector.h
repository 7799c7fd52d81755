// Decides which footage and which pictures lie under which music segment: chooses the pictures,
// builds the virtual video, lets the placement program place every media segment on it, merges,
// splits and redistributes the segments, and maps them back to their items and source times. It
// also serves the placement program with a target descriptor per music section.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "construction/MusicData.h"
#include "construction/Slice.h"
#include "construction/SmartPic.h"
#include "construction/TimeSegment.h"
#include "construction/TransferCurve.h"
#include "construction/VideoData.h"
#include "platform/com/Types.h"
#include "support/RandomSource.h"

struct IVXAppInfo;

namespace constr {

class VideoVirtualSrc;

class MediaSelector {
 public:
  MediaSelector();
  virtual ~MediaSelector();
  MediaSelector(const MediaSelector&) = delete;
  MediaSelector& operator=(const MediaSelector&) = delete;

  // The shuffle amount, 0 .. 1.
  void SetRandomness(float randomness) { randomness_ = randomness; }
  // The host objects of one construction; the application object is kept without a reference.
  // The descriptors' random components start again from the same slots, so the same seed gives
  // the same draws at every construction.
  void SetSources(IVXAppInfo* app, MusicData music, VideoData video);

  // How many picture slots a production of music length M has, with passes K, video fraction F
  // and average cut length L; 0 without pictures, and 0 when M or L is such that no count results
  // (0, not a number, infinite).
  int CountPictureSlots(float musicLength, float minimumShare, int passes, double videoFraction, float averageCut);

  // cuts: music time; media: one per cut, from 0 with the length of material its cut needs. On
  // return both correspond one to one and the media segments are in item time.
  void SelectMedia(std::vector<TimeSegment>& cuts, std::vector<TimeSegment>& media, double videoFraction,
                   float naturalDuration, float averageCut, ULONG flags);

  std::shared_ptr<VideoVirtualSrc> GetVirtualSource() const { return source_; }

  // A five-component descriptor for music section `index` at music level `level`; -1 in a
  // component means no preference.
  virtual Slice GetTargetDescriptor(float level, unsigned index);
  virtual void SetRandomRanges(const float* values, int n);
  const std::vector<float>& GetRandomRanges() const { return randomRanges_; }
  virtual void SetComponent2List(const float* values, int n);
  virtual void AddComponent2Points(const std::pair<float, float>* points, int n);
  virtual void SetComponent3List(const float* values, int n);

  // Passes over the footage for music of the given length: at least 1, and one more for every
  // natural duration the music is longer (with a small tolerance).
  static int PassCount(float musicLength, float naturalDuration);

  // The pictures the last SelectMedia could not decode when it chose among them, in item order
  // (none when every picture was shown without a choice).
  const std::vector<UndecodedPicture>& UndecodedPictures() const { return undecoded_; }
  // What the last SelectMedia's placement said of the temporary folder (DPEngine::
  // ScratchFolderNotice): empty, or one line for the user.
  const std::string& ScratchFolderNotice() const { return scratchFolderNotice_; }

  // Whether pictures are shown as still frames; nothing in the system sets it.
  bool GetStillFrameMode() const { return stillFrameMode_; }

 protected:
  std::vector<int> ChoosePictures(int wanted, int passes);
  void BuildVirtualSource(const std::vector<int>& pictures, float pieceLength, float pictureDuration, int passes,
                          bool pictureMode);
  static void MergeContiguousSegments(std::vector<TimeSegment>& cuts, std::vector<TimeSegment>& media,
                                      const std::vector<bool>& contiguous);
  void SplitAtShotEnds(std::vector<TimeSegment>& media) const;
  static void DistributeMusicTime(std::vector<TimeSegment>& cuts, std::vector<TimeSegment>& media);
  void MergePictureRuns(std::vector<TimeSegment>& cuts, std::vector<TimeSegment>& media) const;

  float randomness_ = 0.0f;
  std::shared_ptr<VideoVirtualSrc> source_;
  MusicData music_;
  VideoData video_;
  IVXAppInfo* app_ = nullptr;
  std::vector<float> component2List_;
  TransferCurve<float> component2Curve_{true};
  std::vector<float> component3List_;
  std::vector<float> randomRanges_;
  RandomSource random_;
  // The slots the random source was made with: every construction starts from them again.
  RandomSource randomStart_{random_};
  bool stillFrameMode_ = false;
  std::vector<UndecodedPicture> undecoded_;
  std::string scratchFolderNotice_;
};

}  // namespace constr
