/*
 * Tests VideoVirtualSrc, which lays the items of a host video out as an ordered list of pieces
 * (VideoShots) on a virtual timeline, and the BoundedShuffle that reorders them. Each test builds
 * a FakeVideo from Item values and passes its Holder to Build with a randomness, a list of picture
 * item indices, a piece length, a picture duration, a pass count and a picture-mode flag. It then
 * reads back the shots, the feature track, the shot ends, the highlights or a mapped segment.
 * Tests that shuffle seed crt::srand first and compare crt::RandState with Advance to count the
 * draws consumed. Shuffle tests also check BoundedShuffle against the reference
 * ShuffleByDefinition.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "construction/VideoVirtualSrc.h"
#include "platform/crt/Crt.h"
#include "tests/construction/virtual/FakeVideo.h"

namespace {

using constr::BoundedShuffle;
using constr::TimeSegment;
using constr::VideoShots;
using constr::VideoVirtualSrc;
using fake::Clip;
using fake::FakeVideo;
using fake::Item;
using fake::Picture;

// The platform generator's state after `draws` more draws from `state`.
std::uint32_t Advance(std::uint32_t state, int draws) {
  // One generator step per draw; with draws 0 the state comes back unchanged, which is what an
  // inactive shuffle must leave.
  for (int i = 0; i < draws; ++i) state = state * 214013u + 2531011u;
  return state;
}

// Expected values for one built piece; item indexes the case's items and is also used to look up
// the expected item ID.
struct Piece {
  int item;
  bool picture;
  float sourceStart;
  float sourceEnd;
  float duration;
};

// Formats every shot with item, picture flag, source span, duration and virtual span, only for
// failure messages.
std::string Describe(const std::vector<VideoShots>& shots) {
  std::string s;
  for (const VideoShots& p : shots) {
    s += "[" + std::to_string(p.GetItemIndex()) + (p.IsPicture() ? " picture " : " ") +
         std::to_string(p.GetSourceStart()) + ".." + std::to_string(p.GetSourceEnd()) + " dur " +
         std::to_string(p.GetDuration()) + " at " + std::to_string(p.GetVirtualStart()) + ".." +
         std::to_string(p.GetVirtualEnd()) + "] ";
  }
  return s;
}

// Pieces laid end to end from 0, each as long as its duration.
void ExpectLaidEndToEnd(const std::vector<VideoShots>& shots) {
  // The first piece must start exactly at 0 and each later one at the previous end; the span is
  // checked against the duration rather than the source span, because a merged piece may have a
  // duration shorter than its source end minus start.
  float t = 0.0f;
  for (const VideoShots& p : shots) {
    EXPECT_FLOAT_EQ(p.GetVirtualStart(), t);
    EXPECT_NEAR(p.GetVirtualEnd() - p.GetVirtualStart(), p.GetDuration(), 1e-4);
    t = p.GetVirtualEnd();
  }
}

// One table row for the layout test; pictures may repeat an index to show a picture more than
// once, and passes is the number of times the items are laid out.
struct BuildCase {
  const char* what;
  std::vector<Item> items;
  std::vector<int> pictures;
  float pieceLength;
  int passes;
  bool pictureMode;
  std::vector<Piece> expected;
};

// Works on a copy, so the base item passed in is left untouched; highlights default to none.
Item WithBound(Item item, std::vector<float> bounds, std::vector<fake::Range> highlights = {}) {
  item.bounds = std::move(bounds);
  item.highlights = std::move(highlights);
  return item;
}

// Replaces the usable source ranges of a copy of the item.
Item WithRanges(Item item, std::vector<fake::Range> ranges) {
  item.ranges = std::move(ranges);
  return item;
}

// IDs 100 + i make each clip distinct, so the item ID check can tell which item a piece came from.
std::vector<Item> Clips(int n, float length) {
  std::vector<Item> items;
  for (int i = 0; i < n; ++i) items.push_back(Clip(length, 100 + i));
  return items;
}

TEST(VideoVirtualSrcBuild, PiecesFromRangesCutsPicturesAndPasses) {
  // Passed to Build as the picture duration, so every expected picture piece spans 0..D.
  constexpr float D = 2.0f;  // picture duration
  // Picture mode: items p0, v1 .. v6, p7.
  std::vector<Item> framed = {Picture(200)};
  // framed holds p0 at index 0, the six clips at 1..6 and p7 at index 7.
  for (Item& c : Clips(6, 2.0f)) framed.push_back(c);
  framed.push_back(Picture(207));
  // Neither end a picture: v0, p1, p2, p3, v4 .. v7.
  std::vector<Item> inner = {Clip(2.0f), Picture(), Picture(), Picture(), Clip(2.0f), Clip(2.0f), Clip(2.0f),
                             Clip(2.0f)};
  std::vector<Item> firstPicture = {Picture(), Clip(2.0f), Clip(2.0f), Clip(2.0f)};
  std::vector<Item> lastPicture = {Clip(2.0f), Clip(2.0f), Clip(2.0f), Picture()};

  // Worked example, joined ranges: (0, 4) and (4.00005, 10) become one piece whose source runs
  // 0..10 but whose duration drops the gap, 4 + 5.99995 = 9.99995.
  const BuildCase cases[] = {
      {"an item (0, 10) split at 3.33 and 6.67 merges back into one piece",
       {Clip(10.0f)}, {}, 3.0f, 1, true, {{0, false, 0.0f, 10.0f, 10.0f}}},
      {"a shot bound at 5 leaves out 0.2 s around it",
       {WithBound(Clip(10.0f), {5.0f})}, {}, 3.0f, 1, true,
       {{0, false, 0.0f, 4.9f, 4.9f}, {0, false, 5.1f, 10.0f, 4.9f}}},
      {"a highlight (2, 8) suppresses the cut at 5",
       {WithBound(Clip(10.0f), {5.0f}, {{2.0f, 8.0f}})}, {}, 3.0f, 1, true, {{0, false, 0.0f, 10.0f, 10.0f}}},
      {"a cut within 0.1001 s of a highlight's edge stays",
       {WithBound(Clip(10.0f), {5.0f}, {{4.95f, 8.0f}})}, {}, 3.0f, 1, true,
       {{0, false, 0.0f, 4.9f, 4.9f}, {0, false, 5.0f, 10.0f, 5.0f}}},
      {"pieces of 0.10 s are dropped, 0.12 s kept",
       {WithRanges(Clip(10.0f), {{1.0f, 1.1f}, {2.0f, 2.12f}})}, {}, 3.0f, 1, true,
       {{0, false, 2.0f, 2.12f, 0.12f}}},
      {"ranges 0.00005 s apart join: the gap is within the 0.0001 s tolerance",
       {WithRanges(Clip(10.0f), {{0.0f, 4.0f}, {4.00005f, 10.0f}})}, {}, 10.0f, 1, true,
       {{0, false, 0.0f, 10.0f, 4.0f + (10.0f - 4.00005f)}}},
      {"ranges 0.0002 s apart stay apart",
       {WithRanges(Clip(10.0f), {{0.0f, 4.0f}, {4.0002f, 10.0f}})}, {}, 10.0f, 1, true,
       {{0, false, 0.0f, 4.0f, 4.0f}, {0, false, 4.0002f, 10.0f, 10.0f - 4.0002f}}},
      {"separate usable ranges stay separate pieces",
       {WithRanges(Clip(10.0f), {{0.0f, 4.0f}, {6.0f, 10.0f}})}, {}, 3.0f, 1, true,
       {{0, false, 0.0f, 4.0f, 4.0f}, {0, false, 6.0f, 10.0f, 4.0f}}},
      {"a listed picture shows at its own item position",
       {Clip(5.0f), Picture(), Clip(5.0f)}, {1}, 10.0f, 1, false,
       {{0, false, 0.0f, 5.0f, 5.0f}, {1, true, 0.0f, D, D}, {2, false, 0.0f, 5.0f, 5.0f}}},
      {"a picture not listed is left out",
       {Clip(5.0f), Picture(), Clip(5.0f)}, {}, 10.0f, 1, false,
       {{0, false, 0.0f, 5.0f, 5.0f}, {2, false, 0.0f, 5.0f, 5.0f}}},
      {"a picture listed once shows in the first pass only",
       {Clip(5.0f), Picture()}, {1}, 10.0f, 2, false,
       {{0, false, 0.0f, 5.0f, 5.0f}, {1, true, 0.0f, D, D}, {0, false, 0.0f, 5.0f, 5.0f}}},
      {"a picture listed twice shows in both passes",
       {Clip(5.0f), Picture()}, {1, 1}, 10.0f, 2, false,
       {{0, false, 0.0f, 5.0f, 5.0f}, {1, true, 0.0f, D, D}, {0, false, 0.0f, 5.0f, 5.0f}, {1, true, 0.0f, D, D}}},
      {"two pieces of one picture side by side merge",
       {Picture()}, {0, 0}, 10.0f, 2, false, {{0, true, 0.0f, D, 2 * D}}},
      {"picture mode, both ends pictures: 2 pictures over 6 pieces take slots 0 and 7 in list order",
       framed, {7, 0}, 10.0f, 1, true,
       {{7, true, 0.0f, D, D}, {1, false, 0.0f, 2.0f, 2.0f}, {2, false, 0.0f, 2.0f, 2.0f},
        {3, false, 0.0f, 2.0f, 2.0f}, {4, false, 0.0f, 2.0f, 2.0f}, {5, false, 0.0f, 2.0f, 2.0f},
        {6, false, 0.0f, 2.0f, 2.0f}, {0, true, 0.0f, D, D}}},
      {"picture mode, neither end: 3 pictures over 5 pieces take slots 2, 4 and 6",
       inner, {1, 2, 3}, 10.0f, 1, true,
       {{0, false, 0.0f, 2.0f, 2.0f}, {4, false, 0.0f, 2.0f, 2.0f}, {1, true, 0.0f, D, D},
        {5, false, 0.0f, 2.0f, 2.0f}, {2, true, 0.0f, D, D}, {6, false, 0.0f, 2.0f, 2.0f},
        {3, true, 0.0f, D, D}, {7, false, 0.0f, 2.0f, 2.0f}}},
      {"picture mode, first item a picture: slots i x total / n",
       firstPicture, {0, 0}, 10.0f, 1, true,
       {{0, true, 0.0f, D, D}, {1, false, 0.0f, 2.0f, 2.0f}, {0, true, 0.0f, D, D},
        {2, false, 0.0f, 2.0f, 2.0f}, {3, false, 0.0f, 2.0f, 2.0f}}},
      {"picture mode, last item a picture: slots counted from the end",
       lastPicture, {3, 3}, 10.0f, 1, true,
       {{0, false, 0.0f, 2.0f, 2.0f}, {1, false, 0.0f, 2.0f, 2.0f}, {3, true, 0.0f, D, D},
        {2, false, 0.0f, 2.0f, 2.0f}, {3, true, 0.0f, D, D}}},
  };
  // Every case builds with randomness 0, and the tables expect the pieces in layout order.
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakeVideo video(c.items);
    VideoVirtualSrc src;
    src.Build(video.Holder(), 0.0f, c.pictures, c.pieceLength, D, c.passes, c.pictureMode);
    const std::vector<VideoShots>& shots = src.GetShots();
    ASSERT_EQ(shots.size(), c.expected.size()) << Describe(shots);
    for (std::size_t k = 0; k < shots.size(); ++k) {
      SCOPED_TRACE("piece " + std::to_string(k) + ": " + Describe(shots));
      EXPECT_EQ(shots[k].GetItemIndex(), c.expected[k].item);
      // The ID must come from the item the expected piece names, not merely match the index.
      EXPECT_EQ(shots[k].GetItemID(), c.items[static_cast<std::size_t>(c.expected[k].item)].id);
      EXPECT_EQ(shots[k].IsPicture(), c.expected[k].picture);
      EXPECT_NEAR(shots[k].GetSourceStart(), c.expected[k].sourceStart, 1e-5);
      EXPECT_NEAR(shots[k].GetSourceEnd(), c.expected[k].sourceEnd, 1e-5);
      EXPECT_NEAR(shots[k].GetDuration(), c.expected[k].duration, 1e-5);
    }
    // shots.back() relies on every case here producing at least one piece.
    ExpectLaidEndToEnd(shots);
    EXPECT_FLOAT_EQ(src.GetTotalLength(), shots.back().GetVirtualEnd());
  }
}

// Build reports an empty result by throwing the int 0; only int is caught, so any other exception
// type escapes and fails the test.
TEST(VideoVirtualSrcBuild, ThrowsTheIntZeroWhenNoPieceIsLeft) {
  struct Case {
    const char* what;
    std::vector<Item> items;
    std::vector<int> pictures;
    bool pictureMode;
  };
  const Case cases[] = {
      {"items without usable ranges, picture mode, no pictures",
       {WithRanges(Clip(10.0f), {}), WithRanges(Clip(4.0f), {})}, {}, true},
      {"every range 0.11 s or shorter", {WithRanges(Clip(10.0f), {{1.0f, 1.1f}, {3.0f, 3.05f}})}, {}, true},
      {"only pictures, none listed", {Picture(), Picture()}, {}, false},
      {"no items at all", {}, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeVideo video(c.items);
    VideoVirtualSrc src;
    try {
      src.Build(video.Holder(), 0.5f, c.pictures, 3.0f, 2.0f, 1, c.pictureMode);
      // Reached only if Build returned normally.
      ADD_FAILURE() << "no exception";
    } catch (int e) {
      EXPECT_EQ(e, 0);
    }
  }
}

// Zero, negative, infinite and NaN lengths must still give two pieces from the bound at 5, the
// second starting at 5.1 as in the bound case of the layout table.
TEST(VideoVirtualSrcBuild, PieceLengthThatIsNotPositiveGivesNoEvenSplit) {
  // The split would divide by the piece length; the item's bounds and shot bounds still cut.
  for (float length : {0.0f, -1.0f, INFINITY, NAN}) {
    FakeVideo video({WithBound(Clip(10.0f), {5.0f})});
    VideoVirtualSrc src;
    src.Build(video.Holder(), 0.0f, {}, length, 2.0f, 1, true);
    ASSERT_EQ(src.GetShots().size(), 2u) << length;
    EXPECT_FLOAT_EQ(src.GetShots()[1].GetSourceStart(), 5.1f);
  }
}

// ---- Shuffles -----------------------------------------------------------------------------------

TEST(BoundedShuffle, PinnedDrawsOnThreeElements) {
  // srand(1) draws 41, 18467, 6334: position 0 picks among {0, 1} -> 1; position 1 among {0, 1}
  // -> 1 (stays); position 2 only itself.
  std::vector<int> v = {0, 1, 2};
  // Three positions in 0..2, so three draws are expected from seed 1.
  crt::srand(1);
  BoundedShuffle(v, 1, 0, 2);
  EXPECT_EQ(v, (std::vector<int>{1, 0, 2}));
  // Exactly one draw per position, including the last one, whose only candidate is itself.
  EXPECT_EQ(crt::RandState(), Advance(1, 3));
}

// Sweeps sizes 0..12, bounds including non-positive ones, and ranges that are empty or inverted
// for small n; for n 1 the pair (1, -1) gives last < first.
TEST(BoundedShuffle, ManySeedsStayWithinBoundAndRangeWithOneDrawPerPosition) {
  for (int n = 0; n <= 12; ++n) {
    for (int bound : {-1, 0, 1, 2, 3, 5, 100}) {
      for (const auto& [first, last] : {std::pair{0, n - 1}, std::pair{1, n - 2}, std::pair{2, n - 1}}) {
        for (std::uint32_t seed = 0; seed < 40; ++seed) {
          SCOPED_TRACE(testing::Message() << "n " << n << " bound " << bound << " range " << first << ".." << last
                                          << " seed " << seed);
          std::vector<int> v(static_cast<std::size_t>(n));
          std::iota(v.begin(), v.end(), 0);
          crt::srand(seed);
          BoundedShuffle(v, bound, first, last);
          // The shuffle draws only when the range has more than one position and the bound is
          // positive, then once per position; for example range 1..3 with bound 2 costs 3 draws.
          const bool active = last > first && bound > 0;
          ASSERT_EQ(crt::RandState(), Advance(seed, active ? last - first + 1 : 0));
          std::vector<int> sorted = v;
          std::sort(sorted.begin(), sorted.end());
          std::vector<int> identity(static_cast<std::size_t>(n));
          std::iota(identity.begin(), identity.end(), 0);
          ASSERT_EQ(sorted, identity);  // a permutation
          // v started as the identity, so v[p] is the original position of the element now at p.
          for (int p = 0; p < n; ++p) {
            const int from = v[static_cast<std::size_t>(p)];
            if (p < first || p > last || !active) {
              ASSERT_EQ(from, p);  // outside the range nothing moves
            } else {
              ASSERT_LE(std::abs(from - p), bound);
              ASSERT_GE(from, first);
              ASSERT_LE(from, last);
            }
          }
        }
      }
    }
  }
}

// The shuffle by its definition: every position of the range is tested as a candidate for
// position i, in ascending order; one draw picks among them.
std::vector<int> ShuffleByDefinition(std::vector<int> v, int bound, int first, int last) {
  // home[k] is the original position of the element now at k; it is swapped in step with v so
  // distances are always measured from the origin.
  std::vector<int> home(v.size());
  std::iota(home.begin(), home.end(), 0);
  for (int i = first; i <= last; ++i) {
    std::vector<int> candidates;
    for (int b = first; b <= last; ++b)
      if (std::abs(home[b] - i) <= bound && std::abs(home[i] - b) <= bound) candidates.push_back(b);
    // One rand per position, reduced modulo the candidate count to index the ascending candidate
    // list.
    const int c = candidates[static_cast<std::size_t>(crt::rand()) % candidates.size()];
    std::swap(v[i], v[c]);
    std::swap(home[i], home[c]);
  }
  return v;
}

// Ranges up to 40 long against bounds up to 7 check the candidate rule after earlier swaps, not
// just on fresh elements.
TEST(BoundedShuffle, PicksAsTheDefinitionOverLongRanges) {
  // Ranges much longer than the bound, where elements have already moved when their new
  // position's turn comes: the candidates and their order are those of the whole-range scan.
  for (int bound : {1, 2, 3, 7}) {
    for (const auto& [first, last] : {std::pair{0, 39}, std::pair{5, 33}}) {
      for (std::uint32_t seed = 0; seed < 25; ++seed) {
        std::vector<int> v(40);
        std::iota(v.begin(), v.end(), 0);
        crt::srand(seed);
        const std::vector<int> expected = ShuffleByDefinition(v, bound, first, last);
        // Reseeding gives BoundedShuffle the same draws the reference consumed.
        crt::srand(seed);
        BoundedShuffle(v, bound, first, last);
        ASSERT_EQ(v, expected) << "bound " << bound << " range " << first << ".." << last << " seed " << seed;
      }
    }
  }
}

// Bound 10 over 0..10 covers the whole range; over 400 seeds element 0 must land at each of the 11
// positions.
TEST(BoundedShuffle, LargeBoundReachesEveryPlace) {
  // With the bound as wide as the range, the first element reaches every position over the seeds.
  std::vector<bool> seen(11, false);
  for (std::uint32_t seed = 0; seed < 400; ++seed) {
    std::vector<int> v(11);
    std::iota(v.begin(), v.end(), 0);
    crt::srand(seed);
    BoundedShuffle(v, 10, 0, 10);
    seen[static_cast<std::size_t>(std::find(v.begin(), v.end(), 0) - v.begin())] = true;
  }
  EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 11);
}

// Item indices of the shots in timeline order, used to compare orderings.
std::vector<int> ItemOrder(const VideoVirtualSrc& src) {
  std::vector<int> order;
  for (const VideoShots& p : src.GetShots()) order.push_back(p.GetItemIndex());
  return order;
}

// Build's shuffle must equal BoundedShuffle applied to an unshuffled build of the same items, with
// the bound and range each case derives from the randomness.
TEST(VideoVirtualSrcBuild, ShuffleBoundRangeAndDrawsFollowTheRandomness) {
  struct Case {
    const char* what;
    std::vector<Item> items;
    std::vector<int> pictures;
    float randomness;
    int passes;
    bool pictureMode;
    // Arguments for BoundedShuffle over the item order of the unshuffled build.
    int pieceBound, first, last;  // the piece shuffle this must equal
    // 0 means no picture shuffle is expected, so it consumes no draws.
    int pictureBound;             // the picture shuffle after it (0: none)
  };
  std::vector<Item> pictureFirst = {Picture()};
  for (Item& c : Clips(10, 2.0f)) pictureFirst.push_back(c);
  std::vector<Item> pictureEnds = pictureFirst;
  pictureEnds.push_back(Picture());
  std::vector<Item> withFive = Clips(6, 2.0f);
  for (int i = 0; i < 5; ++i) withFive.push_back(Picture());
  std::vector<Item> withThree = Clips(6, 2.0f);
  for (int i = 0; i < 3; ++i) withThree.push_back(Picture());

  // Worked numbers: randomness 0.3 squared is 0.09, and 10 x 0.09 + 0.5 = 1.4 truncates to 1; with
  // pictures at both ends of 12 pieces the range is 1..10, and three pictures leave only 1..1, so
  // no picture shuffle happens.
  const Case cases[] = {
      {"randomness 1, 11 pieces: bound 10", Clips(11, 2.0f), {}, 1.0f, 1, true, 10, 0, 10, 0},
      {"randomness 0.3, 11 pieces: bound (int)(10 x 0.09 + 0.5) = 1", Clips(11, 2.0f), {}, 0.3f, 1, true, 1, 0, 10, 0},
      {"two passes halve the bound: (int)(21 / 2 + 0.5) = 11", Clips(11, 2.0f), {}, 1.0f, 2, true, 11, 0, 21, 0},
      {"a first piece that is a picture stays", pictureFirst, {0}, 1.0f, 1, false, 10, 1, 10, 0},
      {"pictures at both ends stay", pictureEnds, {0, 11}, 1.0f, 1, false, 11, 1, 10, 0},
      {"picture mode: 5 pictures shuffled over 1..3 with bound 2 after the pieces", withFive, {6, 7, 8, 9, 10}, 1.0f,
       1, true, 5, 0, 5, 2},
      {"picture mode: 3 pictures keep their order", withThree, {8, 6, 7}, 1.0f, 1, true, 5, 0, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (std::uint32_t seed : {1u, 7u, 12345u}) {
      FakeVideo video(c.items);
      VideoVirtualSrc src;
      crt::srand(seed);
      // Piece length 10 keeps each 2 s clip as one piece, so pieces map one to one onto items per
      // pass.
      src.Build(video.Holder(), c.randomness, c.pictures, 10.0f, 2.0f, c.passes, c.pictureMode);
      const std::uint32_t after = crt::RandState();

      // The same draws by hand: the pieces in pass order, then the pictures.
      FakeVideo video2(c.items);
      VideoVirtualSrc plain;
      // In picture mode the plain build lists no pictures, so its order holds only the video
      // pieces; otherwise pictures are ordinary pieces shuffled with the rest.
      plain.Build(video2.Holder(), 0.0f, c.pictureMode ? std::vector<int>{} : c.pictures, 10.0f, 2.0f, c.passes,
                  c.pictureMode);
      std::vector<int> pieces = ItemOrder(plain);
      std::vector<int> pictures = c.pictures;
      crt::srand(seed);
      // Replays the draws in Build's order, pieces first and then pictures, so the final generator
      // state must match.
      BoundedShuffle(pieces, c.pieceBound, c.first, c.last);
      // The picture list is shuffled with its first and last entries held in place.
      if (c.pictureBound > 0) BoundedShuffle(pictures, c.pictureBound, 1, static_cast<int>(pictures.size()) - 2);
      EXPECT_EQ(after, crt::RandState()) << "number of draws";
      if (c.pictureMode && !c.pictures.empty()) {
        // Pictures go to evenly spread slots; compare the order of the video pieces and of the
        // pictures separately.
        std::vector<int> videoOrder, pictureOrder;
        // Each piece goes to one of two orders according to whether it is a picture.
        for (const VideoShots& p : src.GetShots()) (p.IsPicture() ? pictureOrder : videoOrder).push_back(p.GetItemIndex());
        EXPECT_EQ(videoOrder, pieces);
        EXPECT_EQ(pictureOrder, pictures);
      } else {
        EXPECT_EQ(ItemOrder(src), pieces);
      }
    }
  }
}

// ---- Feature track ------------------------------------------------------------------------------

TEST(VideoVirtualSrcFeatures, SamplesSlicesOnVirtualTimeAndPicturesWithDefaults) {
  // Distinct vectors identify which slice each sample came from.
  const std::vector<float> f0 = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, f1 = {1, 1, 1, 1, 1}, f2 = {2, 2, 2, 2, 2},
                           f3 = {3, 3, 3, 3, 3};
  Item clip = WithRanges(Clip(10.0f), {{2.0f, 8.0f}});
  // Slices are (start time, vector) pairs; the expected track shows they are taken in time order
  // whatever order they arrive in.
  clip.slices = {{6.0f, f2}, {0.0f, f0}, {9.0f, f3}, {3.0f, f1}};  // the host may give them unordered
  Item exact = WithRanges(Clip(10.0f), {{3.0f, 8.0f}});
  exact.slices = {{0.0f, f0}, {3.0f, f1}, {6.0f, f2}};
  Item early = WithRanges(Clip(10.0f), {{2.0f, 4.0f}});
  early.slices = {{5.0f, f2}};  // every slice starts after the piece: the first one stands for it

  FakeVideo video({clip, Picture(), exact, early});
  VideoVirtualSrc src;
  // Trace: clip (2, 8) at 0..6 gives f0 at 0, f1 at 3 - 2 + 0 = 1 and f2 at 6 - 2 = 4, with the
  // slice at 9 past the piece left out; exact gives f1 at 8 and f2 at 11 without the slice at 0;
  // early gives f2 at 13.
  src.Build(video.Holder(), 0.0f, {1}, 100.0f, 2.0f, 1, false);
  // Pieces: clip (2, 8) at 0..6, picture at 6..8, exact (3, 8) at 8..13, early (2, 4) at 13..15.
  std::vector<float> times;
  std::vector<std::vector<float>> vectors;
  src.GetFeatureTrack(times, vectors);
  // The static picture feature array is copied into a vector so it compares directly with the
  // track.
  const std::vector<float> picture(std::begin(VideoVirtualSrc::kPictureFeatures),
                                   std::end(VideoVirtualSrc::kPictureFeatures));
  EXPECT_EQ(picture, (std::vector<float>{0.9f, 0.0f, 0.2f, 0.9f, 0.9f}));
  const std::vector<float> wantTimes = {0.0f, 1.0f, 4.0f, 6.0f, 8.0f, 11.0f, 13.0f};
  const std::vector<std::vector<float>> wantVectors = {f0, f1, f2, picture, f1, f2, f2};
  ASSERT_EQ(times.size(), wantTimes.size());
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_FLOAT_EQ(times[i], wantTimes[i]) << i;
  EXPECT_EQ(vectors, wantVectors);
}

TEST(VideoVirtualSrcFeatures, ItemsWithoutSlicesAndShortVectorsAreTolerated) {
  // A clip without slices gives no sample (the host is expected to deliver some, but must not
  // crash us when it does not); vectors shorter than the five components read are padded with 0.
  Item bare = Clip(4.0f);
  // bare lies at 0..4 and yields nothing; shortFeatures lies at 4..8, so its slices at 0, 2 and 3
  // appear at 4, 6 and 7, and the six-component vector keeps its full length.
  Item shortFeatures = Clip(4.0f);
  shortFeatures.slices = {{0.0f, {0.5f, 0.25f}}, {2.0f, {}}, {3.0f, {1, 2, 3, 4, 5, 6}}};
  FakeVideo video({bare, shortFeatures});
  VideoVirtualSrc src;
  src.Build(video.Holder(), 0.0f, {}, 100.0f, 2.0f, 1, true);
  std::vector<float> times;
  std::vector<std::vector<float>> vectors;
  src.GetFeatureTrack(times, vectors);
  EXPECT_EQ(times, (std::vector<float>{4.0f, 6.0f, 7.0f}));
  EXPECT_EQ(vectors, (std::vector<std::vector<float>>{
                         {0.5f, 0.25f, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}}));
}

// ---- Queries ------------------------------------------------------------------------------------

class VideoVirtualSrcQueries : public ::testing::Test {
 protected:
  // v0 (0, 4) at 0..4, picture p1 at 4..6, p2 at 6..8, v3 (1, 4) at 8..11.
  void SetUp() override {
    // Not picture mode, with items 1 and 2 listed as pictures; item IDs are 10..13.
    src.Build(video.Holder(), 0.0f, {1, 2}, 100.0f, 2.0f, 1, false);
    ASSERT_EQ(src.GetShots().size(), 4u);
  }
  FakeVideo video{{Clip(4.0f, 10), Picture(11), Picture(12), WithRanges(Clip(4.0f, 13), {{1.0f, 4.0f}})}};
  VideoVirtualSrc src;
};

TEST_F(VideoVirtualSrcQueries, ShotEndsAndIndicesClampPastTheEnd) {
  EXPECT_FLOAT_EQ(src.GetTotalLength(), 11.0f);
  // Preset to 99 to show the call replaces the contents; only the inner boundaries come back, not
  // the total length 11.
  std::vector<float> ends = {99.0f};
  src.GetShotEnds(ends);
  EXPECT_EQ(ends, (std::vector<float>{4.0f, 6.0f, 8.0f}));
  struct Case {
    float t;
    float endAfter;
    int index;
  };
  // A time on a boundary belongs to the following piece: 4.0 gives index 1.
  const Case cases[] = {{0.0f, 4.0f, 0}, {3.9f, 4.0f, 0}, {4.0f, 6.0f, 1}, {7.5f, 8.0f, 2},
                        {10.9f, 11.0f, 3},
                        // At or past the end: the last piece.
                        {11.0f, 11.0f, 3}, {50.0f, 11.0f, 3}};
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(src.GetShotEndAfter(c.t), c.endAfter) << c.t;
    EXPECT_EQ(src.GetShotIndexAt(c.t), c.index) << c.t;
  }
}

TEST_F(VideoVirtualSrcQueries, PictureTestIsStrictAtBothEnds) {
  EXPECT_FALSE(src.IsPictureAt(3.9f));
  EXPECT_FALSE(src.IsPictureAt(4.0f));
  EXPECT_TRUE(src.IsPictureAt(4.1f));
  // 6.0 ends p1 and starts p2; the strict test excludes both ends, so it is false.
  EXPECT_FALSE(src.IsPictureAt(6.0f));  // between two picture pieces
  EXPECT_TRUE(src.IsPictureAt(7.9f));
  EXPECT_FALSE(src.IsPictureAt(8.0f));
  EXPECT_FALSE(src.IsPictureAt(100.0f));
}

TEST_F(VideoVirtualSrcQueries, MapToSourceShiftsVideoAndZeroesPictures) {
  struct Case {
    float start, stop;
    int item, id;
    bool picture;
    float sourceStart, sourceStop;
  };
  // Worked example: 8.5 falls in v3, which starts at virtual 8 and source 1, so 8.5 - 8 + 1 = 1.5
  // and the stop 13 maps to 6; past the end, 20 maps to 13.
  const Case cases[] = {
      {1.0f, 3.0f, 0, 10, false, 1.0f, 3.0f},
      {4.5f, 5.5f, 1, 11, true, 0.0f, 0.0f},
      {6.0f, 7.0f, 2, 12, true, 0.0f, 0.0f},
      {8.5f, 13.0f, 3, 13, false, 1.5f, 6.0f},  // the stop shifts even beyond the piece
      // A start at or past the end maps through the last piece.
      {11.0f, 12.0f, 3, 13, false, 4.0f, 5.0f},
      {20.0f, 21.0f, 3, 13, false, 13.0f, 14.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    // picture is preset to the opposite of the expectation, so the check proves MapToSource writes
    // it.
    TimeSegment segment(c.start, c.stop - c.start, -1);
    segment.picture = !c.picture;
    src.MapToSource(segment);
    EXPECT_EQ(segment.itemIndex, c.item);
    EXPECT_EQ(segment.itemID, c.id);
    EXPECT_EQ(segment.picture, c.picture);
    EXPECT_FLOAT_EQ(segment.start, c.sourceStart);
    EXPECT_FLOAT_EQ(segment.stop, c.sourceStop);
  }
}

TEST(VideoVirtualSrcHighlights, MappedOnceThroughTheFirstPieceAndSorted) {
  Item first = Clip(10.0f);
  first.highlights = {{8.0f, 9.5f}, {2.0f, 4.0f}};
  Item second = WithRanges(Clip(10.0f), {{0.0f, 5.0f}});
  second.highlights = {{6.0f, 7.0f}};  // its middle lies in no piece: skipped
  FakeVideo video({first, second, Picture()});
  VideoVirtualSrc src;
  // Two passes: each item appears twice, but highlights may come only from an item's first piece.
  src.Build(video.Holder(), 0.0f, {2}, 100.0f, 2.0f, 2, false);
  // first at 0..10, second at 10..15, picture at 15..17, first at 17..27, second at 27..32.
  ASSERT_EQ(src.GetShots().size(), 5u);
  std::vector<VideoVirtualSrc::Range> ranges;
  src.GetHighlightRanges(ranges);
  // The expected list includes a zero-length range at 16, the middle of the picture piece at
  // 15..17.
  EXPECT_EQ(ranges, (std::vector<VideoVirtualSrc::Range>{{2.0f, 4.0f}, {8.0f, 9.5f}, {16.0f, 16.0f}}));
}

// Build releases the previously held video when it is called again, and the destructor releases
// the current one, each exactly once.
TEST(VideoVirtualSrcHolder, ReleasesTheHostVideoOnceWhenRebuiltAndDestroyed) {
  FakeVideo a({Clip(5.0f)});
  FakeVideo b({Clip(5.0f)});
  {
    VideoVirtualSrc src;
    src.Build(a.Holder(), 0.0f, {}, 3.0f, 2.0f, 1, true);
    EXPECT_EQ(a.releases, 0);
    src.Build(b.Holder(), 0.0f, {}, 3.0f, 2.0f, 1, true);
    EXPECT_EQ(a.releases, 1);
  }
  EXPECT_EQ(b.releases, 1);
}

}  // namespace
