// Media selection: the picture-slot count, the picture choice per pass, the merges, splits and
// redistribution of segments, and the bundled example placed from cuts to item time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <numeric>
#include <string>

#include "construction/InterfaceFactory.h"
#include "construction/MediaSelector.h"
#include "construction/VideoVirtualSrc.h"
#include "host/Host.h"
#include "platform/crt/Crt.h"
#include "support/RandomSource.h"
#include "support/StageTimer.h"

namespace {

using constr::MediaSelector;
using constr::TimeSegment;

// Exposes the selector's steps.
class Selector : public MediaSelector {
 public:
  using MediaSelector::ChoosePictures;
  using MediaSelector::DistributeMusicTime;
  using MediaSelector::MergeContiguousSegments;
  using MediaSelector::MergePictureRuns;
  using MediaSelector::SplitAtShotEnds;
  void Build(float pieceLength) { BuildVirtualSource({}, pieceLength, 3.0f, 1, true); }
  // Pictures at their own item positions, 3 s each, one pass.
  void BuildWithPictures(const std::vector<int>& pictures) { BuildVirtualSource(pictures, 100.0f, 3.0f, 1, false); }
};

std::string Project(const std::string& media) {
  return R"({"format": 1,
    "output": {"video": {"width": 320, "height": 240, "frameRate": 25}, "audio": {"sampleRate": 44100, "channels": 2, "sampleSize": 16}},
    "preferences": {"duration": 60, "shuffle": 0, "seed": 1, "flags": 0},
    "media": [)" + media + "]}";
}

const std::string kPicture = R"({"type": "picture", "file": "missing.png"})";

std::string Video(float duration, const std::string& bounds = "[]") {
  return R"({"type": "video", "file": "v.avi", "duration": )" + std::to_string(duration) +
         R"(, "analysis": {"shotBounds": )" + bounds + "}}";
}

std::string Music(float duration) {
  return R"({"type": "music", "file": "m.mp3", "duration": )" + std::to_string(duration) + R"(, "analysis": {"tempo": 120}})";
}

struct Fixture {
  std::unique_ptr<Host> host;
  constr::VideoData video;
  constr::MusicData music;
  explicit Fixture(const std::string& media) : host(Host::FromText(Project(media))) {
    video = constr::GetVideoData(host->AppInfo());
    ComPtr<IVXMediaData> data;
    host->AppInfo()->GetMediaData(data.ReleaseAndGetAddressOf());
    ULONG_PTR handle = 0;
    data->GetMusicDPHandle(&handle);
    music.Reset(reinterpret_cast<IMusicData*>(handle));
    ULONG_PTR factory = 0;
    data->GetInterfaceObjectFactory(&factory);
    constr::SetInterfaceFactory(reinterpret_cast<IVXInterfaceObjectFactory*>(factory));
  }
  ~Fixture() { constr::SetInterfaceFactory(nullptr); }
};

TEST(MediaSelector, CountPictureSlots) {
  // 20 s of video and four pictures under 60 s of music: X = 0.2, Y = 0.833, so 4 slots.
  Fixture f(Video(20.0f) + "," + kPicture + "," + kPicture + "," + kPicture + "," + kPicture + "," + Music(60));
  Selector s;
  s.SetSources(f.host->AppInfo(), f.music, f.video);
  EXPECT_EQ(s.CountPictureSlots(60.0f, 0.5f, 1, 0.5, 3.0f), 4);
  // Broken lengths give no slot instead of a count converted from a value that is not a number
  // or infinite.
  EXPECT_EQ(s.CountPictureSlots(std::nanf(""), 0.5f, 1, 0.5, 3.0f), 0);
  EXPECT_EQ(s.CountPictureSlots(60.0f, 0.5f, 1, 0.5, 0.0f), 0);
  EXPECT_EQ(s.CountPictureSlots(0.0f, 0.5f, 1, 0.5, 3.0f), 0);

  Fixture none(Video(20.0f) + "," + Music(60));
  Selector t;
  t.SetSources(none.host->AppInfo(), none.music, none.video);
  EXPECT_EQ(t.CountPictureSlots(60.0f, 0.5f, 1, 0.5, 3.0f), 0);
}

TEST(MediaSelector, PassesOverTheFootage) {
  struct Row {
    float music, natural;
    int passes;
  };
  // 61 / 60 - 0.02 = 0.997: 1; 62 / 60 - 0.02 = 1.013: 2; 181.3 / 60 - 0.02 = 3.002: 4. A natural
  // duration of 0 gives one pass by rule, and so does a ratio that is no int (NaN, 6e31).
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const Row r : {Row{61, 60, 1}, Row{62, 60, 2}, Row{10, 60, 1}, Row{180, 60, 3}, Row{181.3f, 60, 4},
                      Row{60, 0, 1}, Row{0, 0, 1}, Row{60, -0.0f, 1}, Row{nan, 60, 1}, Row{60, 1e-30f, 1},
                      Row{60, -30, 1}})
    EXPECT_EQ(MediaSelector::PassCount(r.music, r.natural), r.passes) << r.music << " s over " << r.natural << " s";
}

TEST(MediaSelector, ChoosePicturesCarriesAShortfallAndRepeatsAFit) {
  Fixture f(Video(20.0f) + "," + kPicture + "," + kPicture + "," + kPicture + "," + kPicture + "," + Music(60));
  Selector s;
  s.SetSources(f.host->AppInfo(), f.music, f.video);
  struct Row {
    int wanted, passes;
    std::size_t entries;
  };
  for (const Row r : {Row{10, 3, 10}, Row{3, 2, 6}, Row{4, 2, 8}}) {
    std::vector<int> chosen = s.ChoosePictures(r.wanted, r.passes);
    EXPECT_EQ(chosen.size(), r.entries) << r.wanted << " over " << r.passes << " passes";
    for (int item : chosen) EXPECT_TRUE(item >= 1 && item <= 4) << "item " << item << " is a picture";
  }
  // 10 over 3 passes: all four in item order twice, then a choice of 2.
  std::vector<int> chosen = s.ChoosePictures(10, 3);
  EXPECT_EQ(std::vector<int>(chosen.begin(), chosen.begin() + 8), (std::vector<int>{1, 2, 3, 4, 1, 2, 3, 4}));
}

TEST(MediaSelector, MergeContiguousSegmentsJoinsRuns) {
  std::vector<TimeSegment> cuts{{0, 2, -1}, {2, 3, -1}, {5, 1, -1}, {6, 2, -1}};
  std::vector<TimeSegment> media{{10, 2, -1}, {12, 3, -1}, {20, 1, -1}, {21, 2, -1}};
  Selector::MergeContiguousSegments(cuts, media, {true, false, true, false});
  ASSERT_EQ(cuts.size(), 2u);
  EXPECT_FLOAT_EQ(cuts[0].stop, 5.0f);
  EXPECT_FLOAT_EQ(media[0].stop, 15.0f);
  EXPECT_FLOAT_EQ(cuts[1].start, 5.0f);
  EXPECT_FLOAT_EQ(media[1].stop, 23.0f);
  EXPECT_EQ(cuts[1].index, 1);
  EXPECT_EQ(media[1].index, 1);
}

TEST(MediaSelector, DistributeMusicTimeInProportion) {
  // Two media segments of 2 s and 6 s of one 4 s cut share it as 1 s and 3 s.
  std::vector<TimeSegment> cuts{{10, 4, -1}, {14, 2, -1}};
  std::vector<TimeSegment> media{{0, 2, -1}, {5, 6, -1}, {20, 1, -1}};
  media[0].index = 0, media[1].index = 0, media[2].index = 1;
  Selector::DistributeMusicTime(cuts, media);
  ASSERT_EQ(cuts.size(), 3u);
  EXPECT_FLOAT_EQ(cuts[0].GetLength(), 1.0f);
  EXPECT_FLOAT_EQ(cuts[1].start, 11.0f);
  EXPECT_FLOAT_EQ(cuts[1].GetLength(), 3.0f);
  EXPECT_FLOAT_EQ(cuts[2].start, 14.0f);
  EXPECT_EQ(media[2].index, 2);
}

TEST(MediaSelector, DistributeMusicTimeAdvancesByEachShare) {
  // Three equal pieces of one 1 s cut at 10 s: each share is 1 x (1 / 3) in single precision and
  // the offset grows by exactly that share, not by stop - start read back.
  std::vector<TimeSegment> cuts{{10.0f, 1.0f, -1}};
  std::vector<TimeSegment> media{{0, 1, -1}, {5, 1, -1}, {9, 1, -1}};
  for (TimeSegment& m : media) m.index = 0;
  Selector::DistributeMusicTime(cuts, media);
  ASSERT_EQ(cuts.size(), 3u);
  // The share 1/3 in single precision is 0.3333333432674408 (0x3EAAAAAB). Offsets 0, 1/3 and
  // 1/3 + 1/3 = 0.6666666865348816; a piece starts at 10 + offset and stops at its start + share,
  // each sum rounded to single precision:
  //   10 + 0          = 10                   stop 10.333333015441895
  //   10 + 0.33333334 = 10.333333015441895   stop 10.666666030883789
  //   10 + 0.66666669 = 10.666666984558105   stop 11
  // so the third piece starts one step past where the second stops (it is not read back).
  const float starts[] = {10.0f, 10.333333015441895f, 10.666666984558105f};
  const float stops[] = {10.333333015441895f, 10.666666030883789f, 11.0f};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cuts[i].start, starts[i]) << i;
    EXPECT_EQ(cuts[i].stop, stops[i]) << i;
    EXPECT_EQ(cuts[i].index, -1) << "each piece keeps the index of the cut it came from";
  }
  EXPECT_NE(cuts[2].start, cuts[1].stop);
}

TEST(MediaSelector, SplitAtShotEndsCutsAtThePiecesAndDropsASmallRest) {
  // Shot bounds at 3 and 7 on a 12 s clip: the virtual pieces end at the shot ends.
  Fixture f(Video(12.0f, "[3, 7]") + "," + Music(60));
  Selector s;
  s.SetSources(f.host->AppInfo(), f.music, f.video);
  crt::srand(1);
  s.Build(100.0f);
  std::vector<float> ends;
  s.GetVirtualSource()->GetShotEnds(ends);
  ASSERT_EQ(ends.size(), 2u);

  std::vector<TimeSegment> media{{0.0f, 10.0f, -1}};
  media[0].index = 5;
  s.SplitAtShotEnds(media);
  ASSERT_EQ(media.size(), 3u);
  EXPECT_FLOAT_EQ(media[0].stop, ends[0]);
  EXPECT_FLOAT_EQ(media[1].stop, ends[1]);
  EXPECT_FLOAT_EQ(media[2].stop, 10.0f);
  for (const TimeSegment& m : media) EXPECT_EQ(m.index, 5);

  // A segment whose first shot end is 90 % of its length ahead keeps that part only.
  std::vector<TimeSegment> one{{ends[0] - 0.9f * 2.0f, 2.0f, -1}};
  s.SplitAtShotEnds(one);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_NEAR(one[0].GetLength(), 1.8f, 1e-5f);

  // Placed at or past the end of the virtual video: one piece, no endless loop.
  const float total = s.GetVirtualSource()->GetTotalLength();
  std::vector<TimeSegment> late{{total + 1.0f, 3.0f, -1}};
  s.SplitAtShotEnds(late);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_FLOAT_EQ(late[0].GetLength(), 3.0f);
  std::vector<TimeSegment> empty{{1.0f, 0.0f, -1}};
  s.SplitAtShotEnds(empty);
  EXPECT_TRUE(empty.empty());
}

TEST(MediaSelector, MergePictureRunsJoinsSegmentsOfOnePicturePiece) {
  // Virtual video: clip 0 (0, 4), picture 1 (4, 7), picture 2 (7, 10), clip 3 (10, 14).
  Fixture f(Video(4.0f) + "," + kPicture + "," + kPicture + "," + Video(4.0f) + "," + Music(60));
  Selector s;
  s.SetSources(f.host->AppInfo(), f.music, f.video);
  s.BuildWithPictures({1, 2});
  ASSERT_EQ(s.GetVirtualSource()->GetShots().size(), 4u);

  // Two segments in picture 1, two in picture 2 (the first of them not joined to picture 1's
  // run), then one on the clip; each pair of one cut and one media segment.
  std::vector<TimeSegment> media{{4.5f, 1, -1}, {5.5f, 1, -1}, {7.5f, 1, -1}, {8.5f, 1, -1}, {11, 1, -1}};
  std::vector<TimeSegment> cuts;
  for (int i = 0; i < 5; ++i) cuts.emplace_back(static_cast<float>(i), 1.0f, -1);
  s.MergePictureRuns(cuts, media);

  ASSERT_EQ(cuts.size(), 3u);
  ASSERT_EQ(media.size(), 3u);
  const float cutBounds[3][2] = {{0, 2}, {2, 4}, {4, 5}};
  const float mediaBounds[3][2] = {{4.5f, 6.5f}, {7.5f, 9.5f}, {11, 12}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(cuts[i].start, cutBounds[i][0]) << i;
    EXPECT_FLOAT_EQ(cuts[i].stop, cutBounds[i][1]) << i;
    EXPECT_FLOAT_EQ(media[i].start, mediaBounds[i][0]) << i;
    EXPECT_FLOAT_EQ(media[i].stop, mediaBounds[i][1]) << i;
    EXPECT_EQ(cuts[i].index, i);
    EXPECT_EQ(media[i].index, i);
  }
}

TEST(MediaSelector, PreferenceFlagsChooseWhereThePicturesGo) {
  // Clip 0, picture 1, clips 2 and 3 (4 s each) under six 10 s cuts: one picture slot. Spread
  // evenly (the default, or 0x800 with 0x40) the picture lands inside clip 2; with 0x800 alone
  // it stays at its item position.
  struct Case {
    ULONG flags;
    std::vector<int> items;
  };
  const Case cases[] = {
      {0x000, {0, 2, 1, 2, 3}},
      {0x840, {0, 2, 1, 2, 3}},
      {0x800, {0, 1, 2, 3}},
      {0x040, {0, 2, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    Fixture f(Video(4.0f) + "," + kPicture + "," + Video(4.0f) + "," + Video(4.0f) + "," + Music(60));
    std::vector<TimeSegment> cuts, media;
    for (int i = 0; i < 6; ++i) {
      cuts.emplace_back(10.0f * static_cast<float>(i), 10.0f, -1);
      media.emplace_back(0.0f, 10.0f, -1);
    }
    crt::srand(1);
    MediaSelector s;
    s.SetSources(f.host->AppInfo(), f.music, f.video);
    s.SelectMedia(cuts, media, 0.5, 60.0f, 2.0f, c.flags);
    std::vector<int> items;
    for (const constr::VideoShots& shot : s.GetVirtualSource()->GetShots()) items.push_back(shot.GetItemIndex());
    EXPECT_EQ(items, c.items) << std::hex << c.flags;
  }
}

// A measuring program sees the three stages of a selection, one after the other, each around
// its own work: the virtual video is built after the pictures are chosen and before the
// placement.
TEST(MediaSelector, SelectMediaMarksPictureReadingVirtualVideoAndPlacement) {
  struct Recorder : utils::StageListener {
    const MediaSelector* selector = nullptr;
    std::vector<std::string> events;
    void Note(const char* what, const char* name) {
      // "+" begun, "-" ended, and whether the virtual video exists at that moment.
      const bool built = selector->GetVirtualSource()->GetTotalLength() > 0.0f;
      events.push_back(std::string(what) + name + (built ? " (built)" : ""));
    }
    void StageBegun(const char* name) override { Note("+", name); }
    void StageEnded(const char* name) override { Note("-", name); }
  };
  Fixture f(Video(40.0f, "[10, 20, 30]") + "," + kPicture + "," + Music(30));
  auto select = [&](Recorder* recorder) {
    std::vector<TimeSegment> cuts, media;
    for (int i = 0; i < 10; ++i) {
      cuts.emplace_back(3.0f * static_cast<float>(i), 3.0f, -1);
      media.emplace_back(0.0f, 3.0f, -1);
    }
    crt::srand(1);
    MediaSelector s;
    s.SetSources(f.host->AppInfo(), f.music, f.video);
    if (recorder) recorder->selector = &s;
    utils::SetStageListener(recorder);
    s.SelectMedia(cuts, media, 0.5, 30.0f, 3.0f, 0);
    utils::SetStageListener(nullptr);
    return cuts.size();
  };
  Recorder recorder;
  ASSERT_GT(select(&recorder), 0u);
  const std::vector<std::string> expected = {"+picture reading",         "-picture reading",
                                             "+virtual video",           "-virtual video (built)",
                                             "+placement (built)",       "-placement (built)"};
  EXPECT_EQ(recorder.events, expected);

  // Once the listener is cleared it hears nothing more.
  ASSERT_GT(select(nullptr), 0u);
  EXPECT_EQ(recorder.events.size(), expected.size());
}

TEST(MediaSelector, TargetDescriptorFromRangesListsAndCurve) {
  Fixture f(Video(20.0f) + "," + Music(60));
  MediaSelector s;
  std::vector<float> d = s.GetTargetDescriptor(0.5f, 3).GetFeatures();
  EXPECT_EQ(d, (std::vector<float>{-1, -1, -1, -1, -1}));

  const float ranges[] = {0.8f, -1.0f, 1.0f, -1.0f};
  s.SetRandomRanges(ranges, 4);
  const float list3[] = {0.1f, 0.2f};
  s.SetComponent3List(list3, 2);
  const float list2[] = {0.7f};
  s.SetComponent2List(list2, 1);
  d = s.GetTargetDescriptor(0.5f, 3).GetFeatures();
  ASSERT_EQ(d.size(), 5u);
  EXPECT_GE(d[0], 0.8f);
  EXPECT_LE(d[0], 1.0f);
  EXPECT_EQ(d[1], -1.0f);
  EXPECT_FLOAT_EQ(d[2], 0.7f);
  EXPECT_FLOAT_EQ(d[3], 0.2f);
  EXPECT_EQ(d[4], -1.0f);

  const std::pair<float, float> points[] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
  s.AddComponent2Points(points, 2);
  EXPECT_FLOAT_EQ(s.GetTargetDescriptor(0.25f, 0).GetFeatures()[2], 0.25f) << "the curve wins over the list";
}

// Each construction starts the random components from the slots the selector was made with: with
// the platform generator seeded alike, a second construction draws what the first one drew,
// although another random source moved the shared generator state in between (as a style's
// flashes do while the movie is rendered).
TEST(MediaSelector, EveryConstructionDrawsTheSameRandomComponents) {
  Fixture f(Video(20.0f) + "," + Music(60));
  MediaSelector s;
  const float ranges[] = {0.8f, -1.0f, 1.0f, -1.0f};
  s.SetRandomRanges(ranges, 4);
  auto construct = [&] {
    s.SetSources(f.host->AppInfo(), f.music, f.video);
    crt::srand(5);
    std::vector<float> drawn;
    for (unsigned i = 0; i < 8; ++i) drawn.push_back(s.GetTargetDescriptor(0.5f, i).GetFeatures()[0]);
    RandomSource other;
    other.Next();
    return drawn;
  };
  const std::vector<float> first = construct();
  EXPECT_EQ(construct(), first);
  EXPECT_GT(std::set<float>(first.begin(), first.end()).size(), 1u);
}

TEST(MediaSelector, BundledExampleIsPlacedInItemTime) {
  auto host = Host::Open(std::string(VX_SOURCE_DIR) + "/examples/holiday/project.json");
  {
  constr::VideoData video = constr::GetVideoData(host->AppInfo());
  ComPtr<IVXMediaData> data;
  ASSERT_EQ(host->AppInfo()->GetMediaData(data.ReleaseAndGetAddressOf()), S_OK);
  ULONG_PTR musicHandle = 0, factory = 0;
  data->GetMusicDPHandle(&musicHandle);
  data->GetInterfaceObjectFactory(&factory);
  constr::MusicData music;
  music.Reset(reinterpret_cast<IMusicData*>(musicHandle));
  constr::SetInterfaceFactory(reinterpret_cast<IVXInterfaceObjectFactory*>(factory));
  video.BeginConstruction();

  // 2 s cuts over the music; each needs as much material as its length.
  const float length = music.GetDuration();
  std::vector<TimeSegment> cuts, media;
  for (float t = 0; t + 2.0f <= length; t += 2.0f) {
    cuts.emplace_back(t, 2.0f, -1);
    media.emplace_back(0.0f, 2.0f, -1);
  }
  ASSERT_FALSE(cuts.empty());
  crt::srand(7);
  MediaSelector s;
  s.SetRandomness(0.3f);
  s.SetSources(host->AppInfo(), music, video);
  s.SelectMedia(cuts, media, 0.5, 60.0f, 2.0f, 0x403);

  ASSERT_EQ(cuts.size(), media.size());
  float covered = 0;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    EXPECT_GE(media[i].itemIndex, 0) << i;
    EXPECT_EQ(cuts[i].picture, media[i].picture) << i;
    if (i > 0) {
      EXPECT_NEAR(cuts[i].start, cuts[i - 1].stop, 1e-3f) << "cuts stay end to end";
    }
    covered += cuts[i].GetLength();
    if (!media[i].picture) {
      EXPECT_GE(media[i].start, 0.0f) << i;
      EXPECT_LT(media[i].start, media[i].stop) << i;
    }
  }
  // The 30 cuts of 2 s cover the 60 s of music, and still do after the merges and the pictures.
  EXPECT_EQ(length, 60.0f);
  EXPECT_NEAR(covered, length, 1e-3f);
  EXPECT_EQ(cuts.front().start, 0.0f);
  EXPECT_NEAR(cuts.back().stop, length, 1e-3f);

  // One pass (ceil(60 / 60 - 0.02) = 1). Picture slots: 12 pictures, cut length 2, so what they
  // can fill is X = 12 x 1 x 2 / 60 = 0.4, below the share 0.5 (and below what the video leaves),
  // giving ceil((60 x 0.4 - 0.01) / 2) = 12 slots: all twelve pictures once, in cuts of 2 s.
  std::multiset<int> pictureItems;
  // Usable item time of the clips: beach (item 0) 0 .. 20 (20 .. 24 excluded), market (item 4)
  // its range 2 .. 18, party (item 10) 1.5 .. 30 (0 .. 1.5 excluded).
  const std::map<int, std::pair<float, float>> usable{{0, {0.0f, 20.0f}}, {4, {2.0f, 18.0f}}, {10, {1.5f, 30.0f}}};
  bool beachHighlight = false, marketHighlight = false;
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    SCOPED_TRACE(i);
    if (media[i].picture) {
      pictureItems.insert(media[i].itemIndex);
      EXPECT_NEAR(cuts[i].GetLength(), 2.0f, 1e-4f);
      continue;
    }
    // Footage plays at its own speed, inside the usable time of its clip.
    ASSERT_EQ(usable.count(media[i].itemIndex), 1u) << "item " << media[i].itemIndex;
    const auto [from, to] = usable.at(media[i].itemIndex);
    EXPECT_NEAR(media[i].GetLength(), cuts[i].GetLength(), 1e-3f);
    EXPECT_GE(media[i].start, from - 1e-3f);
    EXPECT_LE(media[i].stop, to + 1e-3f);
    // The highlights of beach (6 .. 9 s) and market (10 .. 13 s) each land whole inside a segment.
    if (media[i].itemIndex == 0 && media[i].start <= 6.0f && media[i].stop >= 9.0f) beachHighlight = true;
    if (media[i].itemIndex == 4 && media[i].start <= 10.0f && media[i].stop >= 13.0f) marketHighlight = true;
  }
  EXPECT_EQ(pictureItems, (std::multiset<int>{1, 2, 3, 5, 6, 7, 8, 9, 11, 12, 13, 14}));
  EXPECT_TRUE(beachHighlight);
  EXPECT_TRUE(marketHighlight);
  }
  constr::SetInterfaceFactory(nullptr);
  EXPECT_EQ(host->Outstanding(), 0) << "every host object given out was given back";
}

}  // namespace
