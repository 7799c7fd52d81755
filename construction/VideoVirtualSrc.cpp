/*
 * Builds the virtual video from the host's items and answers queries on it. Build runs one fixed
 * pipeline. For each pass, every video item's usable ranges are cut into pieces at bracketed shot
 * bounds and even splits, and picture items become fixed-length pieces. The pieces are then
 * shuffled within a bound, pictures are spread in when pictureMode is set, everything is laid end
 * to end from virtual 0, neighbours that continue the same source are merged, and a feature track
 * is sampled. The queries read shots_ as the last Build left it, and every per-item read of video_
 * follows a SelectItem of that item.
 */
#include "construction/VideoVirtualSrc.h"

#include <algorithm>
#include <climits>

#include "framework/ProgressState.h"

namespace constr {

namespace {

// max(1, (int)x) for the shuffle bounds, without undefined behaviour when x is not finite or out
// of int range (a pass count below 1 would divide by 0).
int ShuffleBound(double x) {
  if (!(x >= 1.0)) return 1;  // also NaN
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  return std::max(1, static_cast<int>(x));
}

// The feature components the engine reads from every sample; shorter host vectors are padded
// with zeros so a reader of component k never runs past the end.
constexpr std::size_t kFeatureComponents = 5;

// Loops over the virtual video's pieces look for a cancel once every this many pieces; a piece
// costs little, a look at the request takes a lock.
constexpr int kCancelStride = 256;

std::vector<float> PaddedFeatures(std::vector<float> features) {
  if (features.size() < kFeatureComponents) features.resize(kFeatureComponents, 0.0f);
  return features;
}

// The slice whose features describe a piece starting at s when no slice starts exactly there: the
// last slice starting before s (the first slice when none does). j is the first slice starting at
// or after s. -1 when the item has no slices.
int SliceEndingAtOrBefore(int j, int count) {
  if (count == 0) return -1;
  return std::max(j - 1, 0);
}

}  // namespace

// ---- Build -------------------------------------------------------------------------------------

void VideoVirtualSrc::Build(const VideoData& video, float randomness, const std::vector<int>& pictures,
                            float pieceLength, float pictureDuration, int passes, bool pictureMode) {
  // The used flags let each entry of pictures become at most one piece over all passes, so an item
  // listed twice yields one piece in each of the first two passes.
  video_ = video;
  shots_.clear();
  featureTimes_.clear();
  featureVectors_.clear();
  std::vector<bool> used(pictures.size(), false);  // shared by all passes

  const int count = video_.GetItemCount();
  // These look at the first and last items of the production, not at the pictures list;
  // InsertPictures uses them to pin a picture to either end of the sequence.
  const bool firstIsPicture = count > 0 && !video_.IsVideo(0);
  const bool lastIsPicture = count > 0 && !video_.IsVideo(count - 1);

  for (int pass = 0; pass < passes; ++pass) {
    for (int item = 0; item < count; ++item) {
      CheckCancel();
      // Selected before the item's reads, because the ranges, shot bounds, highlights and the ID
      // read by MakePiece all belong to the selected item.
      video_.SelectItem(item);
      if (video_.IsVideo(item)) {
        AddVideoPieces(item, pieceLength);
      } else if (!pictureMode) {
        AddPicturePiece(item, pictures, used, pictureDuration);
      }
    }
  }

  ShuffleVideoPieces(randomness, passes);
  if (!pictures.empty() && pictureMode) {
    InsertPictures(pictures, pictureDuration, randomness, passes, firstIsPicture, lastIsPicture);
  }
  // Runs after the insertion, so it overwrites the virtual ranges set on inserted pictures. It
  // runs before the merge and the sampling, which both read virtual times.
  LayEndToEnd();
  MergeAdjacentShots();
  // The int 0 is thrown, not an exception class, so callers must catch an int.
  if (shots_.empty()) throw 0;
  CollectFeatures();
}

// The item ID comes from the currently selected item, so callers select `item` first; the virtual
// range stays at 0 until LayEndToEnd.
VideoShots VideoVirtualSrc::MakePiece(int item, float start, float length, bool picture) {
  VideoShots piece;
  piece.SetItemIndex(item);
  piece.SetItemID(video_.GetItemID());
  piece.SetSourceRange(start, length, picture);
  return piece;
}

void VideoVirtualSrc::AddVideoPieces(int item, float pieceLength) {
  const std::vector<Range> ranges = video_.GetRanges();
  const std::vector<Range> highlights = video_.GetHighlights();
  std::vector<float> cuts = video_.GetShotBounds();
  // Bracketing comes before the split and the highlight filter, so split points fall between
  // bracket points, and a bracket deep inside a highlight is dropped like any other candidate.
  BracketCuts(cuts);
  AddItemBoundsAndSplit(cuts, pieceLength);
  DropCutsInsideHighlights(cuts, highlights);
  for (const Range& range : ranges) AddRangePieces(item, range, cuts);
}

void VideoVirtualSrc::AddRangePieces(int item, const Range& range, const std::vector<float>& cuts) {
  const float rs = range.first;
  const float re = range.second;
  float a = rs;
  auto addPiece = [&](float b) {
    // A piece of at most kMinPieceLength is dropped, but `a` still moves to b, so that footage is
    // skipped rather than added to the next piece. Example: range (0, 10) with cuts {4.9, 5, 5.1}
    // gives pieces [0, 4.9] and [5.1, 10].
    if (b - a > kMinPieceLength) shots_.push_back(MakePiece(item, a, b - a, false));
    a = b;
  };
  for (float c : cuts) {
    // Candidates on or outside the range bounds are ignored; the cuts are sorted, so pieces come
    // out in source order.
    if (rs < c && c < re) addPiece(c);
  }
  addPiece(re);
}

void VideoVirtualSrc::AddPicturePiece(int item, const std::vector<int>& pictures, std::vector<bool>& used,
                                      float pictureDuration) {
  for (std::size_t j = 0; j < pictures.size(); ++j) {
    // The first unused entry for this item wins; marking it makes a later pass take the item's
    // next entry, or none.
    if (pictures[j] != item || used[j]) continue;
    used[j] = true;
    shots_.push_back(MakePiece(item, 0.0f, pictureDuration, true));
    return;
  }
}

void VideoVirtualSrc::ShuffleVideoPieces(float randomness, int passes) {
  const int n = static_cast<int>(shots_.size());
  // With no randomness, or with two pieces or fewer, the built order stays.
  if (randomness == 0.0f || n <= 2) return;
  // Example: 11 pieces, randomness 0.5, 1 pass gives 10 x 0.25 + 0.5 = 3, so each piece moves at
  // most 3 places; more passes shrink the bound.
  const int bound = ShuffleBound((n - 1) * randomness * randomness / passes + 0.5);
  // A picture at either end is kept out of the shuffled span; this only arises outside
  // pictureMode, where picture items are already in the list.
  const int first = shots_.front().IsPicture() ? 1 : 0;
  const int last = shots_.back().IsPicture() ? n - 2 : n - 1;
  BoundedShuffle(shots_, bound, first, last);
}

void VideoVirtualSrc::LayEndToEnd() {
  float t = 0.0f;
  for (VideoShots& piece : shots_) {
    piece.SetVirtualRange(t, piece.GetDuration());
    t += piece.GetDuration();
  }
}

void VideoVirtualSrc::BracketCuts(std::vector<float>& cuts) {
  std::vector<float> out;
  out.reserve(cuts.size() * 3);
  for (float c : cuts) {
    // Example: bounds {5, 8} become {4.9, 5, 5.1, 7.9, 8, 8.1}; the sort puts the brackets of
    // close bounds in order.
    out.push_back(c - 0.1f);
    out.push_back(c);
    out.push_back(c + 0.1f);
  }
  std::sort(out.begin(), out.end());
  cuts.swap(out);
}

void VideoVirtualSrc::AddItemBoundsAndSplit(std::vector<float>& cuts, float pieceLength) {
  const float s = video_.GetItemStart();
  const float e = video_.GetItemEnd();
  // The item's start and end close the list unless a candidate already equals them; the cuts are
  // sorted, so the front and back are the extremes.
  if (cuts.empty() || cuts.front() != s) cuts.insert(cuts.begin(), s);
  if (cuts.back() != e) cuts.push_back(e);
  // A piece length that is not a positive finite number gives no even split.
  const bool split = pieceLength > 0.0f && std::isfinite(pieceLength);
  std::vector<float> out;
  out.reserve(cuts.size());
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const float a = cuts[i];
    const float b = cuts[i + 1];
    out.push_back(a);
    if (!split) continue;
    const float gap = b - a;
    // Each gap is cut into m = floor(gap / pieceLength) equal parts by m - 1 points. Example: gap
    // 0 to 10 with pieceLength 3 gives m = 3 and points 3.33 and 6.67; a gap shorter than twice
    // pieceLength stays whole.
    const float pieces = std::floor(gap / pieceLength);
    // More pieces than an int holds would exhaust memory long before; stop at the int range.
    const int m = pieces >= 2147483520.0f ? INT_MAX : (pieces > 0.0f ? static_cast<int>(pieces) : 0);
    for (int j = 1; j < m; ++j) out.push_back(a + j * gap / m);
  }
  std::sort(out.begin(), out.end());
  cuts.swap(out);
}

void VideoVirtualSrc::DropCutsInsideHighlights(std::vector<float>& cuts, const std::vector<Range>& highlights) {
  auto inside = [&](float c) {
    for (const Range& h : highlights) {
      // Only candidates more than 0.1001 s inside a highlight go, so a highlight stays in one
      // piece while cuts near its edges remain. Example: highlight (10, 20) keeps 10.05 and 19.95
      // but drops 15.
      if (h.first + 0.1f + 0.0001f < c && c < h.second - 0.1f - 0.0001f) return true;
    }
    return false;
  };
  cuts.erase(std::remove_if(cuts.begin(), cuts.end(), inside), cuts.end());
}

void VideoVirtualSrc::InsertPictures(std::vector<int> pictures, float pictureDuration, float randomness,
                                     int passes, bool firstIsPicture, bool lastIsPicture) {
  // pictures is taken by value so the shuffle below leaves the caller's list in its order.
  const int pieces = static_cast<int>(shots_.size());
  const int n = static_cast<int>(pictures.size());
  const int total = n + pieces;
  if (randomness != 0.0f && n > 3) {
    // Example: 7 pictures, randomness 1, 1 pass gives 4 + 0.5, so a bound of 4.
    const int bound = ShuffleBound((n - 3) * randomness * randomness / passes + 0.5);
    BoundedShuffle(pictures, bound, 1, n - 2);  // the first and last picture keep their places
  }

  std::vector<int> pos(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    long long p;
    // Example with 3 pictures and 7 pieces (total 10): both ends pinned gives slots 0, 4, 9; first
    // only gives 0, 3, 6; last only gives 9, 6, 3; neither gives 2, 5, 7. The products are taken
    // in long long so i x total cannot overflow int.
    if (firstIsPicture && lastIsPicture) {
      p = n > 1 ? static_cast<long long>(i) * (total - 1) / (n - 1) : 0;
    } else if (firstIsPicture) {
      p = static_cast<long long>(i) * total / n;
    } else if (lastIsPicture) {
      p = total - static_cast<long long>(i) * total / n - 1;
    } else {
      p = static_cast<long long>(i + 1) * total / (n + 1);
    }
    pos[static_cast<std::size_t>(i)] = static_cast<int>(p);
  }
  // Pictures fill the slots in ascending order, so the first picture takes the earliest slot
  // whichever formula was used.
  std::sort(pos.begin(), pos.end());

  std::vector<VideoShots> out;
  out.reserve(static_cast<std::size_t>(total));
  int nextPicture = 0;
  int nextPiece = 0;
  for (int j = 0; j < total; ++j) {
    if (j % kCancelStride == 0) CheckCancel();
    // The positions are distinct slots of [0, total); the second test only keeps the fill in
    // bounds should they ever not be.
    if (nextPicture < n && (j == pos[static_cast<std::size_t>(nextPicture)] || nextPiece >= pieces)) {
      const int item = pictures[static_cast<std::size_t>(nextPicture++)];
      // MakePiece reads the ID of the selected item, so the picture's item is selected first.
      video_.SelectItem(item);
      VideoShots piece = MakePiece(item, 0.0f, pictureDuration, true);
      piece.SetVirtualRange(0.0f, pictureDuration);
      out.push_back(piece);
    } else {
      out.push_back(shots_[static_cast<std::size_t>(nextPiece++)]);
    }
  }
  shots_.swap(out);
}

void VideoVirtualSrc::MergeAdjacentShots() {
  std::vector<VideoShots> out;
  out.reserve(shots_.size());
  const std::size_t n = shots_.size();
  for (std::size_t k = 0; k < n;) {
    if (k % kCancelStride == 0) CheckCancel();
    VideoShots run = shots_[k];
    float duration = shots_[k].GetDuration();
    while (k + 1 < n) {
      const VideoShots& cur = shots_[k];
      const VideoShots& next = shots_[k + 1];
      if (cur.GetItemIndex() != next.GetItemIndex()) break;
      // Pieces of one picture item always join; video pieces join only when the next one continues
      // the source within 0.0001 s. Example: item 2 pieces [0, 3.33] and [3.33, 6.67], next to
      // each other, become [0, 6.67] with the summed duration.
      const bool joined = !video_.IsVideo(cur.GetItemIndex()) ||
                          std::fabs(cur.GetSourceEnd() - next.GetSourceStart()) < 0.0001;
      if (!joined) break;
      duration += next.GetDuration();
      // The run takes the last piece's virtual and source ends and keeps the first piece's starts,
      // which relies on the virtual ranges already laid end to end.
      run.SetVirtualEnd(next.GetVirtualEnd());
      run.SetSourceEnd(next.GetSourceEnd());
      ++k;
    }
    run.SetDuration(duration);
    out.push_back(run);
    ++k;
  }
  shots_.swap(out);
}

int VideoVirtualSrc::CompareSampleTime(float a, float b) {
  if (a > b) return 1;
  if (a < b) return -1;
  return 0;
}

// The analysed slices of one video item, in start order, with their features read on demand.
struct VideoVirtualSrc::ItemSlices {
  std::vector<Slice> slices;
  std::vector<float> starts;
  std::vector<std::vector<float>> features;
  std::vector<bool> loaded;

  // A slice's features are read from the host and padded on first use only, then served from the
  // cache to every piece and pass that samples it.
  const std::vector<float>& Features(std::size_t i) {
    if (!loaded[i]) {
      features[i] = PaddedFeatures(slices[i].GetFeatures());
      loaded[i] = true;
    }
    return features[i];
  }
};

void VideoVirtualSrc::CollectFeatures() {
  const int count = video_.GetItemCount();
  std::vector<ItemSlices> items(static_cast<std::size_t>(std::max(count, 0)));
  // All video items' slices are loaded before any piece is sampled, each after its own SelectItem
  // since GetSlices reads the selected item; pieces from several passes then share one load.
  for (int i = 0; i < count; ++i) {
    CheckCancel();
    if (!video_.IsVideo(i)) continue;
    video_.SelectItem(i);
    LoadSlices(items[static_cast<std::size_t>(i)]);
  }

  featureTimes_.clear();
  featureVectors_.clear();
  const std::vector<float> pictureFeatures(std::begin(kPictureFeatures), std::end(kPictureFeatures));
  for (std::size_t k = 0; k < shots_.size(); ++k) {
    if (k % kCancelStride == 0) CheckCancel();
    const VideoShots& piece = shots_[k];
    video_.SelectItem(piece.GetItemIndex());
    // A picture piece gives a single sample at its virtual start with the fixed picture features.
    if (piece.IsPicture()) {
      featureTimes_.push_back(piece.GetVirtualStart());
      featureVectors_.push_back(pictureFeatures);
      continue;
    }
    const int itemIndex = piece.GetItemIndex();
    // An item index outside the production's items gives no samples.
    if (itemIndex < 0 || itemIndex >= count) continue;
    SamplePiece(k, items[static_cast<std::size_t>(itemIndex)]);
  }
}

void VideoVirtualSrc::LoadSlices(ItemSlices& item) {
  item.slices = video_.GetSlices();
  item.starts.reserve(item.slices.size());
  for (Slice& s : item.slices) item.starts.push_back(s.GetStart());
  // Equal starts count as sorted here, and SortSlicesByStart also keeps them in host order, so
  // both paths agree.
  if (!std::is_sorted(item.starts.begin(), item.starts.end())) SortSlicesByStart(item);
  // features and loaded stay parallel to slices, with one cache entry and one flag per slice.
  item.features.resize(item.slices.size());
  item.loaded.assign(item.slices.size(), false);
}

void VideoVirtualSrc::SortSlicesByStart(ItemSlices& item) {
  // Slices with equal starts keep their host order.
  std::vector<std::size_t> order(item.slices.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  // Sorting an index permutation lets slices and starts be rebuilt in step, so they stay parallel.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return CompareSampleTime(item.starts[a], item.starts[b]) < 0;
  });
  std::vector<Slice> slices;
  std::vector<float> starts;
  slices.reserve(order.size());
  starts.reserve(order.size());
  for (std::size_t k : order) {
    slices.push_back(item.slices[k]);
    starts.push_back(item.starts[k]);
  }
  item.slices.swap(slices);
  item.starts.swap(starts);
}

void VideoVirtualSrc::SamplePiece(std::size_t k, ItemSlices& item) {
  const VideoShots& piece = shots_[k];
  const int m = static_cast<int>(item.starts.size());
  const float s = piece.GetSourceStart();
  const float e = piece.GetSourceEnd();
  const int j = static_cast<int>(std::lower_bound(item.starts.begin(), item.starts.end(), s) - item.starts.begin());
  // When no slice starts exactly at s, the slice before s (or the first) gives a sample at the
  // piece's virtual start, so every piece whose item has slices has a sample at its start.
  // Example: starts {0, 2, 4, 6} and a piece of source [3, 7] at virtual 10 give slice 2 at 10,
  // then slices 4 and 6 at 11 and 13.
  if (j == m || item.starts[static_cast<std::size_t>(j)] > s) {
    // An item without slices has nothing to sample.
    const int p = SliceEndingAtOrBefore(j, m);
    if (p >= 0) {
      featureTimes_.push_back(piece.GetVirtualStart());
      featureVectors_.push_back(item.Features(static_cast<std::size_t>(p)));
    }
  }
  // Slices starting within 0.001 s of the piece's end are not sampled for this piece.
  for (int i = j; i < m && item.starts[static_cast<std::size_t>(i)] < e - 0.001; ++i) {
    featureTimes_.push_back(SourceToVirtual(item.starts[static_cast<std::size_t>(i)], static_cast<int>(k)));
    featureVectors_.push_back(item.Features(static_cast<std::size_t>(i)));
  }
}

// ---- Queries -----------------------------------------------------------------------------------

float VideoVirtualSrc::SourceToVirtual(float t, int k) const {
  const VideoShots& piece = shots_[static_cast<std::size_t>(k)];
  // Piece k keeps one fixed offset between source and virtual time, so t is expected to lie in its
  // source range.
  return t - piece.GetSourceStart() + piece.GetVirtualStart();
}

int VideoVirtualSrc::PieceAfter(float t) const {
  if (shots_.empty()) return -1;
  // Linear scan. Since the pieces lie end to end, this finds the piece with start <= t < end, and
  // any t before 0 gives the first piece.
  for (std::size_t k = 0; k < shots_.size(); ++k) {
    if (shots_[k].GetVirtualEnd() > t) return static_cast<int>(k);
  }
  // At or past the end of the virtual video: the last piece.
  return static_cast<int>(shots_.size()) - 1;
}

float VideoVirtualSrc::GetTotalLength() const { return shots_.empty() ? 0.0f : shots_.back().GetVirtualEnd(); }

float VideoVirtualSrc::GetShotEndAfter(float t) const {
  const int k = PieceAfter(t);
  return k < 0 ? 0.0f : shots_[static_cast<std::size_t>(k)].GetVirtualEnd();
}

void VideoVirtualSrc::GetShotEnds(std::vector<float>& out) const {
  out.clear();
  // The last piece's end is the total length, not a boundary between pieces, so it is left out.
  for (std::size_t k = 0; k + 1 < shots_.size(); ++k) out.push_back(shots_[k].GetVirtualEnd());
}

int VideoVirtualSrc::GetShotIndexAt(float t) const { return PieceAfter(t); }

bool VideoVirtualSrc::IsPictureAt(float t) const {
  for (const VideoShots& piece : shots_) {
    // The bounds are strict, so at the exact start or end of a picture piece the answer is false.
    if (piece.GetVirtualStart() < t && t < piece.GetVirtualEnd() && piece.IsPicture()) return true;
  }
  return false;
}

void VideoVirtualSrc::MapToSource(TimeSegment& segment) const {
  const int k = PieceAfter(segment.start);
  if (k < 0) return;
  const VideoShots& piece = shots_[static_cast<std::size_t>(k)];
  if (piece.IsPicture()) {
    segment.picture = true;
    segment.start = 0.0f;
    // A picture has no source time to map, so both ends become 0.
    segment.stop = 0.0f;
  } else {
    segment.picture = false;
    const float shift = piece.GetSourceStart() - piece.GetVirtualStart();
    segment.start += shift;
    // Both ends shift by the offset of the start's piece, even when the stop lies in a later
    // piece. Example: source start 12 at virtual start 30 turns [31, 33] into [13, 15].
    segment.stop += shift;
  }
  segment.itemIndex = piece.GetItemIndex();
  segment.itemID = piece.GetItemID();
}

void VideoVirtualSrc::GetFeatureTrack(std::vector<float>& times, std::vector<std::vector<float>>& vectors) const {
  times = featureTimes_;
  vectors = featureVectors_;
}

bool VideoVirtualSrc::MapSourceRange(int item, const Range& range, Range& out) const {
  // Only the middle picks the piece. With several passes the same source sits in several pieces,
  // and the first in virtual order is used. Example: highlight (10, 20) in a piece of source [8,
  // 25] at virtual 40 maps to (42, 52).
  const double middle = (range.first + range.second) * 0.5;
  for (const VideoShots& piece : shots_) {
    if (piece.GetItemIndex() == item && piece.GetSourceStart() <= middle && middle <= piece.GetSourceEnd()) {
      const float offset = piece.GetVirtualStart() - piece.GetSourceStart();
      out = Range(range.first + offset, range.second + offset);
      return true;
    }
  }
  return false;
}

void VideoVirtualSrc::GetHighlightRanges(std::vector<Range>& out) {
  const int count = video_.GetItemCount();
  for (int i = 0; i < count; ++i) {
    CheckCancel();
    video_.SelectItem(i);
    if (!video_.IsVideo(i)) continue;
    for (const Range& h : video_.GetHighlights()) {
      Range mapped;
      // A highlight whose middle lies in no piece, for example in a dropped stretch, is left out;
      // out is appended to, not cleared.
      if (MapSourceRange(i, h, mapped)) out.push_back(mapped);
    }
  }
  for (const VideoShots& piece : shots_) {
    if (!piece.IsPicture()) continue;
    // Each picture adds a zero-length range at its middle.
    const float c = static_cast<float>((piece.GetVirtualStart() + piece.GetVirtualEnd()) * 0.5);
    out.emplace_back(c, c);
  }
  std::sort(out.begin(), out.end());
}

}  // namespace constr
