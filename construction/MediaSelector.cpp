#include "construction/MediaSelector.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "construction/PartitionStrategy4.h"
#include "construction/SmartPic.h"
#include "construction/VideoVirtualSrc.h"
#include "framework/EngineFailure.h"
#include "framework/ProgressState.h"
#include "interfaces/PreferenceFlags.h"
#include "support/StageTimer.h"

namespace constr {

MediaSelector::MediaSelector() : source_(std::make_shared<VideoVirtualSrc>()) {}
MediaSelector::~MediaSelector() = default;

void MediaSelector::SetSources(IVXAppInfo* app, MusicData music, VideoData video) {
  app_ = app;
  random_ = randomStart_;
  music_ = std::move(music);
  video_ = std::move(video);
}

int MediaSelector::CountPictureSlots(float musicLength, float minimumShare, int passes, double videoFraction,
                                     float averageCut) {
  const int pictures = video_.GetPictureCount();
  if (pictures == 0) return 0;
  const float total = video_.GetTotalVideoDuration();
  // What the pictures can fill, each once per pass, and the part the video cannot fill.
  const float x = static_cast<float>(pictures * passes) * averageCut / musicLength;
  const double y = 1.0 - static_cast<float>(passes) * total * videoFraction / musicLength;
  const double share = std::min<double>(x, std::max<double>(minimumShare, y));
  const double slots = std::ceil((musicLength * share - 0.01) / averageCut);
  // A music length or cut length from a broken analysis (0, negative, not a number) leaves no
  // count to convert; such music is refused by the cut-point selection that follows.
  if (!(slots > 0.0) || !(slots <= static_cast<double>(pictures) * std::max(passes, 1) + 1.0)) return 0;
  return static_cast<int>(slots);
}

void MediaSelector::SelectMedia(std::vector<TimeSegment>& cuts, std::vector<TimeSegment>& media, double videoFraction,
                                float naturalDuration, float averageCut, ULONG flags) {
  const float musicLength = music_.GetDuration();
  const int passes = PassCount(musicLength, naturalDuration);

  std::vector<int> pictures;
  undecoded_.clear();
  scratchFolderNotice_.clear();
  {
    utils::StageScope stage("picture reading");
    const int slots = CountPictureSlots(musicLength, 0.5f, passes, videoFraction, averageCut);
    if (slots != 0) pictures = ChoosePictures(slots, passes);
  }

  {
    utils::StageScope stage("virtual video");
    const float total = video_.GetTotalVideoDuration();
    const int pictureCount = video_.GetPictureCount();
    const int divisions = static_cast<int>(static_cast<double>(cuts.size()) * 1.5);
    const float pieceLength = static_cast<float>(
        passes * (total + static_cast<float>(pictureCount) * averageCut / videoFraction) / divisions);
    const float pictureDuration = static_cast<float>(averageCut / videoFraction);
    const bool pictureMode = (flags & kPrefPicturePlacementChosen) ? (flags & kPrefSpreadPictures) != 0 : true;
    BuildVirtualSource(pictures, pieceLength, pictureDuration, passes, pictureMode);
  }

  utils::StageScope stage("placement");
  std::vector<bool> contiguous;
  PartitionStrategy4 partition;
  NamingOutOfMemory("out of memory while the clips and pictures were placed along the music",
                    [&] { partition.Partition(*this, music_, source_, cuts, media, contiguous); });
  scratchFolderNotice_ = partition.ScratchFolderNotice();

  MergeContiguousSegments(cuts, media, contiguous);
  SplitAtShotEnds(media);
  DistributeMusicTime(cuts, media);

  for (std::size_t i = 0; i < media.size() && i < cuts.size(); ++i) {
    CheckCancel();
    const bool picture = source_->IsPictureAt((media[i].start + media[i].stop) * 0.5f);
    cuts[i].picture = picture;
    media[i].picture = picture;
  }
  MergePictureRuns(cuts, media);
  for (TimeSegment& m : media) {
    CheckCancel();
    source_->MapToSource(m);
  }
}

int MediaSelector::PassCount(float musicLength, float naturalDuration) {
  // A natural duration of 0 (and any ratio that is no count at all: NaN, infinite, beyond an int)
  // gives one pass; converting such a value to int would be undefined.
  if (naturalDuration == 0.0f) return 1;
  const double passes = std::ceil(musicLength / naturalDuration - 0.02);
  if (!(passes >= 1.0) || passes > static_cast<double>(std::numeric_limits<int>::max())) return 1;
  return static_cast<int>(passes);
}

std::vector<int> MediaSelector::ChoosePictures(int wanted, int passes) {
  std::vector<PictureRecord> records;
  const int items = video_.GetItemCount();
  for (int i = 0; i < items; ++i) {
    CheckCancel();
    if (video_.IsVideo(i)) continue;
    video_.SelectItem(i);
    records.push_back({video_.GetItemName(), i});
  }
  const int n = static_cast<int>(records.size());
  std::vector<int> chosen;
  int count = wanted;
  // Once a pass has fewer slots than pictures the count stays, so every such pass makes the same
  // choice from the same pictures: their thumbnails are made and weighed once.
  std::optional<std::vector<int>> picked;
  for (int pass = 0; pass < passes; ++pass) {
    if (count >= n) {
      // Every picture, in item order; a shortfall carries into the next pass.
      for (const PictureRecord& r : records) chosen.push_back(r.itemIndex);
      if (count > n) count -= n;
    } else {
      if (!picked) {
        SmartPic smart;
        picked.emplace();
        smart.SelectPictures(*picked, count, records, app_);
        undecoded_ = smart.UndecodedPictures();
      }
      chosen.insert(chosen.end(), picked->begin(), picked->end());
    }
  }
  return chosen;
}

void MediaSelector::BuildVirtualSource(const std::vector<int>& pictures, float pieceLength, float pictureDuration,
                                       int passes, bool pictureMode) {
  source_->Build(video_, randomness_, pictures, pieceLength, pictureDuration, passes, pictureMode);
}

namespace {
// Replaces both lists by runs: a run starts at pair i and takes in the following pairs while
// joined(i) holds, its stops extended by their lengths. Both lists are renumbered.
template <class Joined>
void MergeRuns(std::vector<TimeSegment>& cuts, std::vector<TimeSegment>& media, Joined joined) {
  const std::size_t n = std::min(cuts.size(), media.size());
  std::vector<TimeSegment> newCuts, newMedia;
  for (std::size_t i = 0; i < n;) {
    CheckCancel();
    TimeSegment cut = cuts[i], seg = media[i];
    std::size_t j = i;
    while (j + 1 < n && joined(j)) {
      ++j;
      cut.stop += cuts[j].GetLength();
      seg.stop += media[j].GetLength();
    }
    newCuts.push_back(cut);
    newMedia.push_back(seg);
    i = j + 1;
  }
  for (std::size_t i = 0; i < newCuts.size(); ++i) {
    newCuts[i].index = static_cast<int>(i);
    newMedia[i].index = static_cast<int>(i);
  }
  cuts.swap(newCuts);
  media.swap(newMedia);
}
}  // namespace

void MediaSelector::MergeContiguousSegments(std::vector<TimeSegment>& cuts, std::vector<TimeSegment>& media,
                                            const std::vector<bool>& contiguous) {
  MergeRuns(cuts, media, [&](std::size_t i) { return i < contiguous.size() && contiguous[i]; });
}

void MediaSelector::SplitAtShotEnds(std::vector<TimeSegment>& media) const {
  std::vector<TimeSegment> out;
  for (const TimeSegment& m : media) {
    CheckCancel();
    const float length = m.GetLength();
    float at = m.start;
    float remaining = length;
    while (remaining > 0.2 * length) {
      const float ahead = source_->GetShotEndAfter(at) - at;
      // No shot end ahead (a segment placed at or past the end of the virtual video): the rest
      // goes in one piece instead of taking nothing for ever.
      const float take = ahead > 0.0f ? std::min(remaining, ahead) : remaining;
      TimeSegment piece;
      piece.start = at;
      piece.stop = at + take;
      piece.index = m.index;
      out.push_back(piece);
      at += take;
      remaining -= take;
    }
  }
  media.swap(out);
}

void MediaSelector::DistributeMusicTime(std::vector<TimeSegment>& cuts, std::vector<TimeSegment>& media) {
  std::vector<TimeSegment> newCuts;
  std::size_t k = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    CheckCancel();
    const int index = static_cast<int>(i);
    std::size_t end = k;
    float sum = 0.0f;
    while (end < media.size() && media[end].index == index) sum += media[end++].GetLength();
    float offset = 0.0f;
    for (; k < end; ++k) {
      // The offset grows by the share itself, not by stop - start read back, which can differ
      // from it in the last bit.
      const float share = cuts[i].GetLength() * (media[k].GetLength() / sum);
      TimeSegment cut = cuts[i];
      cut.start = cuts[i].start + offset;
      cut.stop = cut.start + share;
      offset += share;
      newCuts.push_back(cut);
    }
  }
  cuts.swap(newCuts);
  for (std::size_t i = 0; i < media.size(); ++i) media[i].index = static_cast<int>(i);
}

void MediaSelector::MergePictureRuns(std::vector<TimeSegment>& cuts, std::vector<TimeSegment>& media) const {
  MergeRuns(cuts, media, [&](std::size_t i) {
    const float a = (media[i].start + media[i].stop) * 0.5f;
    const float b = (media[i + 1].start + media[i + 1].stop) * 0.5f;
    return source_->IsPictureAt(a) && source_->IsPictureAt(b) && source_->GetShotIndexAt(a) == source_->GetShotIndexAt(b);
  });
}

Slice MediaSelector::GetTargetDescriptor(float level, unsigned index) {
  Slice descriptor;
  descriptor.Create();
  descriptor.SetFeatures01(-1.0f, -1.0f);
  if (!randomRanges_.empty()) {
    // A style sets all four bounds; one it left out reads as "no bound".
    auto range = [&](std::size_t k) { return k < randomRanges_.size() ? randomRanges_[k] : -1.0f; };
    float c0 = -1.0f, c1 = -1.0f;
    if (range(0) >= 0 && range(2) >= 0) c0 = static_cast<float>(random_.Uniform(range(0), range(2)));
    if (range(1) >= 0 && range(3) >= 0) c1 = static_cast<float>(random_.Uniform(range(1), range(3)));
    descriptor.SetFeatures01(c0, c1);
  }
  float c2 = -1.0f;
  if (component2Curve_.HasPoints()) {
    component2Curve_.Evaluate(level, &c2);
  } else if (!component2List_.empty()) {
    c2 = component2List_[index % component2List_.size()];
  }
  descriptor.SetFeature2(c2);
  descriptor.SetFeature3(component3List_.empty() ? -1.0f : component3List_[index % component3List_.size()]);
  descriptor.SetFeature4(-1.0f);
  return descriptor;
}

void MediaSelector::SetRandomRanges(const float* values, int n) { randomRanges_.assign(values, values + std::max(0, n)); }
void MediaSelector::SetComponent2List(const float* values, int n) {
  component2List_.assign(values, values + std::max(0, n));
}
void MediaSelector::SetComponent3List(const float* values, int n) {
  component3List_.assign(values, values + std::max(0, n));
}
void MediaSelector::AddComponent2Points(const std::pair<float, float>* points, int n) {
  for (int i = 0; i < n; ++i) component2Curve_.AddPoint(points[i].first, points[i].second);
}

}  // namespace constr
