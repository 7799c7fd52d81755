// The virtual video of one construction: the usable footage of every video item cut into pieces
// at cut candidates (shot bounds and even splits), together with the chosen pictures, repeated
// for a number of passes, optionally shuffled, and laid end to end on one time axis (virtual
// seconds from 0). It also carries a feature track sampled on virtual time and reports the items'
// highlights in virtual time; the placement engine scores against both, and media selection maps
// placed segments back to items and source times.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "construction/TimeSegment.h"
#include "construction/VideoData.h"
#include "construction/VideoShots.h"
#include "platform/crt/Crt.h"

namespace constr {

// Shuffles elements [first, last] of v so that none ends farther than `bound` positions from
// where it started. Draws exactly one platform rand() per position first..last, in order; does
// nothing (and draws nothing) when last <= first or bound <= 0. `last` beyond the vector is
// clamped to its last element.
template <class T>
void BoundedShuffle(std::vector<T>& v, int bound, int first, int last) {
  const int size = static_cast<int>(v.size());
  if (last > size - 1) last = size - 1;
  if (first < 0) first = 0;
  if (last <= first || bound <= 0) return;
  // home[p]: the index, before the shuffle, of the element now at position p.
  std::vector<int> home(v.size());
  for (std::size_t p = 0; p < home.size(); ++p) home[p] = static_cast<int>(p);
  std::vector<int> candidates;
  candidates.reserve(static_cast<std::size_t>(last - first + 1));
  for (int i = first; i <= last; ++i) {
    candidates.clear();
    // A candidate b takes the element now at i, which came from home[i]: it lies within the
    // bound of home[i], so only that stretch is looked at (in ascending order, as the draw
    // indexes the list).
    const int lo = static_cast<int>(std::max<long long>(first, static_cast<long long>(home[i]) - bound));
    const int hi = static_cast<int>(std::min<long long>(last, static_cast<long long>(home[i]) + bound));
    for (int b = lo; b <= hi; ++b) {
      if (std::abs(home[b] - i) <= bound) candidates.push_back(b);
    }
    // i itself always qualifies (its element came from at most `bound` away and goes back
    // there), so the list is never empty.
    const int c = candidates[static_cast<std::size_t>(crt::rand()) % candidates.size()];
    using std::swap;
    swap(v[i], v[c]);
    swap(home[i], home[c]);
  }
}

class VideoVirtualSrc {
 public:
  using Range = std::pair<float, float>;

  // The feature components of a picture piece.
  static constexpr float kPictureFeatures[5] = {0.9f, 0.0f, 0.2f, 0.9f, 0.9f};
  // Pieces this short or shorter are dropped: the 0.2 s bracket around a kept shot bound never
  // becomes a piece.
  static constexpr double kMinPieceLength = 0.11;

  VideoVirtualSrc() = default;
  virtual ~VideoVirtualSrc() = default;

  // Rebuilds pieces, virtual times and the feature track. pictures: picture item indices (an item
  // may occur once per pass); pictureMode spreads them evenly over the whole sequence instead of
  // placing them at their own item positions. Throws the int 0 when no piece is left.
  void Build(const VideoData& video, float randomness, const std::vector<int>& pictures, float pieceLength,
             float pictureDuration, int passes, bool pictureMode);

  // Virtual end of the last piece (0 before a successful Build).
  float GetTotalLength() const;
  // Virtual end of the first piece ending after t; the last piece's end for t at or past it.
  float GetShotEndAfter(float t) const;
  // Replaces out by the virtual ends of all pieces but the last.
  void GetShotEnds(std::vector<float>& out) const;
  // Index of the first piece ending after t; the last piece for t at or past the total length.
  int GetShotIndexAt(float t) const;
  // True when a picture piece lies strictly around t.
  bool IsPictureAt(float t) const;
  // Maps a segment on virtual time to its item and source times, through the piece holding its
  // start (the last piece for a start at or past the total length).
  void MapToSource(TimeSegment& segment) const;
  void GetFeatureTrack(std::vector<float>& times, std::vector<std::vector<float>>& vectors) const;
  // Appends the highlights in virtual time and a point range per picture piece, then sorts the
  // whole list by start, then end.
  void GetHighlightRanges(std::vector<Range>& out);

  const std::vector<VideoShots>& GetShots() const { return shots_; }

 private:
  // The analysed slices of one video item, in start order, with their features read on demand.
  struct ItemSlices;

  float SourceToVirtual(float t, int k) const;
  // The first piece of item `item` holding the middle of the range, as (found, range in virtual
  // time).
  bool MapSourceRange(int item, const Range& range, Range& out) const;
  // A piece of item `item` (the selected one) over [start, start + length) of its source.
  VideoShots MakePiece(int item, float start, float length, bool picture);
  // The pieces of the selected video item: its usable ranges cut at the cut candidates.
  void AddVideoPieces(int item, float pieceLength);
  void AddRangePieces(int item, const Range& range, const std::vector<float>& cuts);
  // One piece for the first chosen picture at `item` not yet used in an earlier pass, if any.
  void AddPicturePiece(int item, const std::vector<int>& pictures, std::vector<bool>& used, float pictureDuration);
  // Shuffles the pieces within a bound; a picture at either end keeps its place.
  void ShuffleVideoPieces(float randomness, int passes);
  // Gives every piece its virtual range, one after the other from 0.
  void LayEndToEnd();
  static void BracketCuts(std::vector<float>& cuts);
  void AddItemBoundsAndSplit(std::vector<float>& cuts, float pieceLength);
  static void DropCutsInsideHighlights(std::vector<float>& cuts, const std::vector<Range>& highlights);
  void InsertPictures(std::vector<int> pictures, float pictureDuration, float randomness, int passes,
                      bool firstIsPicture, bool lastIsPicture);
  void MergeAdjacentShots();
  void CollectFeatures();
  // Reads the selected item's slices, sorted by start.
  void LoadSlices(ItemSlices& item);
  static void SortSlicesByStart(ItemSlices& item);
  // Appends the feature samples of piece k, whose item's slices are `item`.
  void SamplePiece(std::size_t k, ItemSlices& item);
  // 1 when slice start a is later than b, -1 when earlier, 0 when equal.
  static int CompareSampleTime(float a, float b);
  // Index of the piece queries at virtual time t refer to; -1 when there is no piece.
  int PieceAfter(float t) const;

  VideoData video_;
  std::vector<VideoShots> shots_;
  std::vector<float> featureTimes_;
  std::vector<std::vector<float>> featureVectors_;
};

}  // namespace constr
