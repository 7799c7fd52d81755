#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "construction/SmartPic.h"
#include "interfaces/vxhost.h"
#include "interfaces/vxstyle.h"
#include "platform/com/Com.h"
#include "platform/imaging/Imaging.h"
#include "testing/TestSeams.h"
#include "tests/construction/threads/StepSeams.h"
#include "tests/platform/imaging/PictureWriters.h"

namespace {

using constr::PictureRecord;
using constr::SmartPic;
using imaging::Image;

// ---- A host that answers the source list and key types --------------------------------------------

#define VX_NOTIMPL_SOURCE_METHODS                                            \
  HRESULT SetType(_VX_SOURCE_TYPE) override { return E_NOTIMPL; }             \
  HRESULT GetType(_VX_SOURCE_TYPE*) override { return E_NOTIMPL; }            \
  HRESULT SetPath(BSTR) override { return E_NOTIMPL; }                        \
  HRESULT SetFile(BSTR) override { return E_NOTIMPL; }                        \
  HRESULT SetClip(BSTR, _VX_TIME_RANGE) override { return E_NOTIMPL; }        \
  HRESULT GetName(BSTR*, BSTR*) override { return E_NOTIMPL; }                \
  HRESULT SetIndex(LONG) override { return E_NOTIMPL; }                       \
  HRESULT GetIndex(LONG*) override { return E_NOTIMPL; }                      \
  HRESULT SetHighlight(_VX_TIME_RANGE) override { return E_NOTIMPL; }         \
  HRESULT GetCountHighlights(LONG*) override { return E_NOTIMPL; }            \
  HRESULT GetShotBoundCount(LONG*) override { return E_NOTIMPL; }             \
  HRESULT GetShotBoundAt(LONG, float*) override { return E_NOTIMPL; }         \
  HRESULT GetHighlightAt(LONG, _VX_TIME_RANGE*) override { return E_NOTIMPL; } \
  HRESULT RemoveHighlightAt(LONG, _VX_TIME_RANGE*) override { return E_NOTIMPL; } \
  HRESULT SetExclusion(_VX_TIME_RANGE) override { return E_NOTIMPL; }         \
  HRESULT GetCountExclusions(LONG*) override { return E_NOTIMPL; }            \
  HRESULT GetExclusionAt(LONG, _VX_TIME_RANGE*) override { return E_NOTIMPL; } \
  HRESULT RemoveExclusionAt(LONG, _VX_TIME_RANGE*) override { return E_NOTIMPL; } \
  HRESULT SetInclusion(_VX_TIME_RANGE) override { return E_NOTIMPL; }         \
  HRESULT GetCountInclusions(LONG*) override { return E_NOTIMPL; }            \
  HRESULT GetInclusionAt(LONG, _VX_TIME_RANGE*) override { return E_NOTIMPL; } \
  HRESULT RemoveInclusionAt(LONG, _VX_TIME_RANGE*) override { return E_NOTIMPL; } \
  HRESULT SetHasSync(LONG) override { return E_NOTIMPL; }                     \
  HRESULT GetHasSync(LONG*) override { return E_NOTIMPL; }                    \
  HRESULT GetNeedToAnalyse(LONG*) override { return E_NOTIMPL; }              \
  HRESULT SetDuration(float) override { return E_NOTIMPL; }                   \
  HRESULT GetDuration(float*) override { return E_NOTIMPL; }                  \
  HRESULT GetNonExcludeDur(float*) override { return E_NOTIMPL; }             \
  HRESULT GetEstAnalysisDur(float*) override { return E_NOTIMPL; }

class PlainSource : public ComObject<PlainSource, IVXMediaSource> {
 public:
  VX_NOTIMPL_SOURCE_METHODS
};

class KeyedSource : public ComObject<KeyedSource, IVXMediaSource, IVXImageKeyFrames> {
 public:
  explicit KeyedSource(LONG type) : type_(type) {}
  VX_NOTIMPL_SOURCE_METHODS
  HRESULT GetKeyCount(LONG, LONG* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetKey(LONG, float*, float*, float*, float*, LONGLONG*, LONG) override { return E_INVALIDARG; }
  HRESULT GetKeyType(LONG* type) override {
    *type = type_;
    return S_OK;
  }

 private:
  LONG type_;
};

#define VX_NOTIMPL_APP_METHODS                                         \
  HRESULT GetDataDllVersion(LONG*) override { return E_NOTIMPL; }       \
  HRESULT SetupMediaData() override { return E_NOTIMPL; }               \
  HRESULT ResetCache() override { return E_NOTIMPL; }                   \
  HRESULT GetRefMusicDuration(float*) override { return E_NOTIMPL; }    \
  HRESULT GetRefVideoDuration(float*) override { return E_NOTIMPL; }    \
  HRESULT GetMediaData(IVXMediaData**) override { return E_NOTIMPL; }   \
  HRESULT GetVideoVXRQVersion(LONG*) override { return E_NOTIMPL; }     \
  HRESULT GetMusicVXRQVersion(LONG*) override { return E_NOTIMPL; }

// Per item index of the visual sources: the key type (-1: a source without key frames; absent:
// no source at all).
class FakeApp : public ComObject<FakeApp, IVXAppInfo, IVXSourceList> {
 public:
  explicit FakeApp(std::map<int, LONG> keys) : keys_(std::move(keys)) {}
  VX_NOTIMPL_APP_METHODS
  HRESULT GetCount(LONG, LONG* count) override {
    *count = static_cast<LONG>(keys_.size());
    return S_OK;
  }
  HRESULT GetSource(LONG type, LONG index, IVXMediaSource** source) override {
    *source = nullptr;
    if (type != 3) return E_INVALIDARG;  // clips and pictures numbered together
    auto it = keys_.find(index);
    if (it == keys_.end()) return E_INVALIDARG;
    if (it->second < 0) return CreateComObject<PlainSource>(IidOf<IVXMediaSource>(), reinterpret_cast<void**>(source));
    return CreateComObject<KeyedSource>(IidOf<IVXMediaSource>(), reinterpret_cast<void**>(source), it->second);
  }

 private:
  std::map<int, LONG> keys_;
};

// An application object that does not answer the source list.
class AppWithoutSources : public ComObject<AppWithoutSources, IVXAppInfo> {
 public:
  VX_NOTIMPL_APP_METHODS
};

template <class T, class... Args>
ComPtr<IVXAppInfo> MakeApp(Args&&... args) {
  ComPtr<IVXAppInfo> app;
  EXPECT_EQ(CreateComObject<T>(IidOf<IVXAppInfo>(), reinterpret_cast<void**>(app.GetAddressOf()),
                               std::forward<Args>(args)...),
            S_OK);
  return app;
}

// ---- Pictures -----------------------------------------------------------------------------------

Image Thumb(std::function<void(int x, int y, std::uint8_t* p)> paint) {
  Image img = synthetic::Uniform(SmartPic::kThumbWidth, SmartPic::kThumbHeight, 0, 0, 0);
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) paint(x, y, img.Pixel(x, y));
  }
  return img;
}

// The first `count` pixels in row order white, the rest black.
Image WhitePixels(int count) {
  return Thumb([count](int x, int y, std::uint8_t* p) {
    if (y * SmartPic::kThumbWidth + x < count) p[0] = p[1] = p[2] = 255;
  });
}

Image Colourful(int seed) {
  return Thumb([seed](int x, int y, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>((x * 37 + seed * 50) % 256);
    p[1] = static_cast<std::uint8_t>((y * 53 + seed * 90) % 256);
    p[2] = static_cast<std::uint8_t>(((x + y) * 29 + seed * 20) % 256);
  });
}

// The selector with what the last SelectPictures found, per picture position, in reach.
class Analysed : public SmartPic {
 public:
  using SmartPic::GetBonus;
  using SmartPic::GetBrightnessScore;
  using SmartPic::GetCoherent;
  using SmartPic::GetColourfulnessScore;
  using SmartPic::GetIncoherent;
  using SmartPic::GetQuality;
};

class SmartPicTest : public ::testing::Test {
 protected:
  // Writes the pictures as BMP files (lossless, at the thumbnail size or any other) and gives
  // their records with item indices 10, 11, ...
  std::vector<PictureRecord> Write(const std::vector<Image>& images) {
    std::vector<PictureRecord> records;
    for (std::size_t i = 0; i < images.size(); ++i) {
      records.push_back(
          {dir.Write("p" + std::to_string(counter++) + ".bmp", testpics::EncodeBmp(images[i])), static_cast<int>(10 + i)});
    }
    return records;
  }
  // Analyses one picture and returns the selector holding its results.
  void AnalyseOne(SmartPic& pic, const Image& image) {
    std::vector<int> out;
    pic.SelectPictures(out, 1, Write({image}), nullptr);
  }

  testpics::TempFolder dir;
  int counter = 0;
};

TEST_F(SmartPicTest, UniformPictureIsCoherentInsideAndHasNoColourfulness) {
  // At the thumbnail size and four times larger (scaled down exactly).
  for (int scale : {1, 4}) {
    SCOPED_TRACE(scale);
    Analysed pic;
    AnalyseOne(pic, synthetic::Uniform(40 * scale, 30 * scale, 200, 100, 50));
    const int bin = SmartPic::ColourBin(200, 100, 50);
    EXPECT_EQ(bin, 3 << 4 | 1 << 2 | 0);
    for (int b = 0; b < SmartPic::kBins; ++b) {
      EXPECT_EQ(pic.GetCoherent(0)[b], b == bin ? 38 * 28 : 0) << b;
      EXPECT_EQ(pic.GetIncoherent(0)[b], b == bin ? 136 : 0) << b;
    }
    EXPECT_FLOAT_EQ(pic.GetBrightnessScore(0), 1.0f);  // luma 124
    EXPECT_FLOAT_EQ(pic.GetColourfulnessScore(0), 0.0f);
    EXPECT_FLOAT_EQ(pic.GetQuality(0), 0.0f);
  }
}

TEST_F(SmartPicTest, BrightnessAndColourfulnessScores) {
  struct Case {
    const char* what;
    Image image;
    float brightness;
    float colourfulness;
  };
  const Case cases[] = {
      {"240 bright pixels: exactly a fifth", WhitePixels(240), 1.0f, -1},
      {"239 bright pixels", WhitePixels(239), 239 * (1.0f / 1200) * 5.0f, -1},
      {"no bright pixel", WhitePixels(0), 0.0f, 0.0f},
      {"luma 115 is bright", synthetic::Uniform(40, 30, 115, 115, 115), 1.0f, 0.0f},
      {"luma 114 is not", synthetic::Uniform(40, 30, 114, 114, 114), 0.0f, 0.0f},
      {"half black, half white: spread 127 per channel", Thumb([](int x, int, std::uint8_t* p) {
         if (x < 20) p[0] = p[1] = p[2] = 255;
       }),
       1.0f, 1.0f},
      {"grey 100 and 110 halves: spread 5, score 5 / 35", Thumb([](int x, int, std::uint8_t* p) {
         p[0] = p[1] = p[2] = x < 20 ? 100 : 110;
       }),
       0.0f, 5.0f * (1.0f / 35)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Analysed pic;
    AnalyseOne(pic, c.image);
    EXPECT_FLOAT_EQ(pic.GetBrightnessScore(0), c.brightness);
    if (c.colourfulness >= 0) {
      EXPECT_FLOAT_EQ(pic.GetColourfulnessScore(0), c.colourfulness);
    }
  }
  Analysed pic;
  AnalyseOne(pic, WhitePixels(239));
  EXPECT_NEAR(pic.GetBrightnessScore(0), 0.9958, 1e-4);
}

TEST_F(SmartPicTest, UnreadablePictureCountsAsBlack) {
  std::vector<PictureRecord> pictures = {{dir.File("missing.jpg"), 3},
                                         {dir.Write("junk.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3}), 4},
                                         {"", 5}};
  Analysed pic;
  std::vector<int> out;
  pic.SelectPictures(out, 2, pictures, nullptr);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(pic.GetCoherent(i)[0], 1064);
    EXPECT_EQ(pic.GetIncoherent(i)[0], 136);
    EXPECT_FLOAT_EQ(pic.GetBrightnessScore(i), 0.0f);
    EXPECT_FLOAT_EQ(pic.GetColourfulnessScore(i), 0.0f);
  }
  // Identical black pictures: only the gap term separates choices, and the widest gap wins.
  EXPECT_EQ(out, (std::vector<int>{3, 5}));
}

TEST_F(SmartPicTest, HostKeyFramesGiveTheBonus) {
  // Three good pictures and a black one; the host's key frames (type 3) on one picture.
  const std::vector<PictureRecord> pictures =
      Write({Colourful(1), Colourful(2), synthetic::Uniform(40, 30, 0, 0, 0), Colourful(3)});
  struct Case {
    const char* what;
    ComPtr<IVXAppInfo> app;
    std::vector<int> chosen;  // wanted 1
    std::vector<float> bonuses;
  };
  const Case cases[] = {
      {"key type 3 on the black picture wins", MakeApp<FakeApp>(std::map<int, LONG>{{10, 0}, {11, 1}, {12, 3}, {13, 2}}),
       {12}, {0, 0, 10000, 0}},
      {"other key types give nothing", MakeApp<FakeApp>(std::map<int, LONG>{{10, 0}, {11, 1}, {12, 2}, {13, 0}}),
       {10}, {0, 0, 0, 0}},
      {"a source without key frames or no source at all", MakeApp<FakeApp>(std::map<int, LONG>{{10, -1}, {12, -1}}),
       {10}, {0, 0, 0, 0}},
      {"no source list on the application object", MakeApp<AppWithoutSources>(), {10}, {0, 0, 0, 0}},
      {"no application object", nullptr, {10}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Analysed pic;
    std::vector<int> out;
    pic.SelectPictures(out, 1, pictures, c.app.Get());
    EXPECT_EQ(out, c.chosen);
    std::vector<float> bonuses;
    for (int i = 0; i < 4; ++i) bonuses.push_back(pic.GetBonus(i));
    EXPECT_EQ(bonuses, c.bonuses);
  }
}

TEST_F(SmartPicTest, ChoiceKeepsItemOrderAndClampsTheCount) {
  const std::vector<PictureRecord> pictures = Write({Colourful(1), Colourful(2), Colourful(3), Colourful(4)});
  for (int wanted : {1, 2, 3}) {
    SmartPic pic;
    std::vector<int> out = {99};
    pic.SelectPictures(out, wanted, pictures, nullptr);
    ASSERT_EQ(static_cast<int>(out.size()), wanted);
    EXPECT_TRUE(std::is_sorted(out.begin(), out.end()));
    for (int item : out) EXPECT_TRUE(item >= 10 && item <= 13);
  }
  SmartPic pic;
  std::vector<int> out;
  pic.SelectPictures(out, 7, pictures, nullptr);
  EXPECT_EQ(out, (std::vector<int>{10, 11, 12, 13}));
  pic.SelectPictures(out, 0, pictures, nullptr);
  EXPECT_TRUE(out.empty());
}

TEST_F(SmartPicTest, PicturesAnalysedTogetherMatchOneByOne) {
  // Several pictures are decoded on worker threads; the results must not depend on it.
  std::vector<Image> images;
  for (int i = 0; i < 12; ++i) images.push_back(i % 3 == 0 ? WhitePixels(100 * i) : Colourful(i));
  const std::vector<PictureRecord> pictures = Write(images);
  Analysed together;
  std::vector<int> out;
  together.SelectPictures(out, 5, pictures, nullptr);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    Analysed alone;
    std::vector<int> single;
    alone.SelectPictures(single, 1, {pictures[i]}, nullptr);
    const int k = static_cast<int>(i);
    EXPECT_EQ(together.GetCoherent(k), alone.GetCoherent(0)) << i;
    EXPECT_EQ(together.GetIncoherent(k), alone.GetIncoherent(0)) << i;
    EXPECT_EQ(together.GetBrightnessScore(k), alone.GetBrightnessScore(0)) << i;
    EXPECT_EQ(together.GetColourfulnessScore(k), alone.GetColourfulnessScore(0)) << i;
  }
}

// ---- The dynamic program against brute force ----------------------------------------------------

class Probe : public SmartPic {
 public:
  using SmartPic::ChooseInOrder;
  using SmartPic::GetBonus;
  using SmartPic::GetQuality;
  using SmartPic::HistogramDistance;
  using SmartPic::Resize;
  void Set(int i, const Histogram& coherent, const Histogram& incoherent, float brightness, float colourfulness,
           float bonus) {
    coherent_[i] = coherent;
    incoherent_[i] = incoherent;
    brightness_[i] = brightness;
    colourfulness_[i] = colourfulness;
    bonuses_[i] = bonus;
  }
  // The sum of the chosen path, term by term in the program's order.
  float PathScore(const std::vector<int>& p) const {
    float s = 0.3f * GetQuality(p[0]) + GetBonus(p[0]);
    for (std::size_t i = 1; i < p.size(); ++i) {
      s += 0.5f * static_cast<float>(HistogramDistance(p[i], p[i - 1]));
      s += 1.0f * std::sqrt(static_cast<float>(p[i] - p[i - 1]));
      s += 0.3f * GetQuality(p[i]);
      s += GetBonus(p[i]);
    }
    return s;
  }
};

TEST(SmartPicChooseInOrder, AgreesWithBruteForceUpToEightPictures) {
  std::uint32_t state = 99;
  auto next = [&state](int n) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
  };
  int cases = 0, exactPaths = 0;
  for (int n = 2; n <= 8; ++n) {
    for (int m = 1; m < n; ++m) {
      for (int round = 0; round < 25; ++round, ++cases) {
        Probe probe;
        probe.Resize(n);
        for (int i = 0; i < n; ++i) {
          SmartPic::Histogram coherent{}, incoherent{};
          // Sparse histograms so distances vary from 0 to large; some pictures identical.
          const int kind = next(4);
          for (int b = 0; b < SmartPic::kBins; ++b) {
            coherent[b] = kind == 0 ? 0 : next(3) == 0 ? next(40) : 0;
            incoherent[b] = kind == 0 ? 0 : next(5) == 0 ? next(10) : 0;
          }
          probe.Set(i, coherent, incoherent, next(1001) / 1000.0f, next(1001) / 1000.0f,
                    next(8) == 0 ? 10000.0f : 0.0f);
        }
        const std::vector<int> picks = probe.ChooseInOrder(n, m);
        ASSERT_EQ(static_cast<int>(picks.size()), m);
        ASSERT_TRUE(std::is_sorted(picks.begin(), picks.end()));
        ASSERT_TRUE(std::adjacent_find(picks.begin(), picks.end()) == picks.end());

        // Every ascending choice of m positions.
        float best = -1.0f;
        std::vector<int> bestPath;
        int ties = 0;
        std::vector<bool> mask(static_cast<std::size_t>(n), false);
        std::fill(mask.begin(), mask.begin() + m, true);
        do {
          std::vector<int> path;
          for (int i = 0; i < n; ++i) {
            if (mask[static_cast<std::size_t>(i)]) path.push_back(i);
          }
          const float s = probe.PathScore(path);
          if (s > best) {
            best = s;
            bestPath = path;
            ties = 0;
          } else if (s == best) {
            ++ties;
          }
        } while (std::prev_permutation(mask.begin(), mask.end()));
        SCOPED_TRACE(testing::Message() << "n " << n << " m " << m << " round " << round);
        ASSERT_EQ(probe.PathScore(picks), best);
        if (ties == 0) {
          ASSERT_EQ(picks, bestPath);
          ++exactPaths;
        }
      }
    }
  }
  // The cases must mostly have one best path, or the comparison above says little.
  EXPECT_GT(exactPaths, cases / 2);
}

// The choice by its recurrence, written out plainly: row i, picture j takes the first
// predecessor k in [i - 1, j - 1] whose sum (in the program's order) is strictly the largest
// above 0; the last row's best picture, then the predecessors back. Counts the pictures where a
// later predecessor tied with the one kept.
std::vector<int> ChooseByRecurrence(const Probe& p, int n, int m, int& ties) {
  std::vector<std::vector<float>> score(m, std::vector<float>(n));
  std::vector<std::vector<int>> from(m, std::vector<int>(n, -1));
  for (int j = 0; j < n; ++j) score[0][j] = 0.3f * p.GetQuality(j) + p.GetBonus(j);
  ties = 0;
  for (int i = 1; i < m; ++i) {
    for (int j = i; j <= n - m + i; ++j) {
      float best = 0.0f;
      int at = -1;
      for (int k = i - 1; k < j; ++k) {
        float v = score[i - 1][k];
        v += 0.5f * static_cast<float>(p.HistogramDistance(j, k));
        v += std::sqrt(static_cast<float>(j - k));
        v += 0.3f * p.GetQuality(j);
        v += p.GetBonus(j);
        if (v > best) {
          best = v;
          at = k;
        } else if (v == best) {
          ++ties;
        }
      }
      score[i][j] = best;
      from[i][j] = at;
    }
  }
  std::vector<int> picks(m);
  int last = m - 1;
  for (int j = m; j < n; ++j)
    if (score[m - 1][j] > score[m - 1][last]) last = j;
  picks[m - 1] = last;
  for (int i = m - 2; i >= 0; --i) picks[i] = from[i + 1][picks[i + 1]];
  return picks;
}

TEST(SmartPicChooseInOrder, LargeChoicesFollowTheRecurrence) {
  // Sizes on both sides of where the rows are shared among threads (a band of n - m + 1 pictures
  // of at least 512, whose rows hold band x band / 2 >= 131,072 candidates, and 4 million
  // candidates in all): 600 for 30 (band 571: 163,020 a row, 4.9 million in all) is shared, the
  // others are not. Histograms with few, small counts, so that distances are whole numbers close
  // together and predecessors tie (0.5 x 2 + sqrt(1) = 0.5 x 0 + sqrt(4)). Picture qualities and
  // bonuses vary.
  //
  // Alike pictures (one histogram, one quality, no bonus) score only by their gaps, sqrt(j - k)
  // each: a later last pick only lengthens the last gap, so the best choice ends on picture
  // n - 1, and starts on picture 0. A row's pictures are handed out in chunks of
  // max(8, 32,768 / band): 104 for 353 pictures and 41 picks (band 313 = 3 x 104 + 1), 90 for 362
  // and 2 (band 361 = 4 x 90 + 1); both leave the last picture of a row alone in a chunk.
  struct Size {
    int n, m;
    bool alike, shared;
  };
  std::uint32_t state = 7;
  auto next = [&state](int n) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(n));
  };
  threadtest::SeamScope seams;
  testseams::SetUsableCpus(4);
  std::atomic<int> helpers{0};
  testseams::SetThreadStarter([&](const char* pool, int, std::function<void()> body) {
    if (std::strcmp(pool, "picture choice") == 0) ++helpers;
    return std::thread(std::move(body));
  });
  int ties = 0;
  for (const Size size : {Size{60, 10, false, false}, Size{700, 5, false, false}, Size{500, 60, false, false},
                          Size{520, 200, false, false}, Size{600, 30, false, true}, Size{353, 41, true, false},
                          Size{362, 2, true, false}}) {
    SCOPED_TRACE(testing::Message() << size.n << " pictures, " << size.m << " picks"
                                    << (size.alike ? ", all alike" : ""));
    Probe probe;
    probe.Resize(size.n);
    for (int i = 0; i < size.n; ++i) {
      SmartPic::Histogram coherent{}, incoherent{};
      if (size.alike) {
        coherent[3] = 7, incoherent[5] = 2;
        probe.Set(i, coherent, incoherent, 0.5f, 0.75f, 0.0f);
        continue;
      }
      for (int b = 0; b < 6; ++b) {
        coherent[next(SmartPic::kBins)] += next(3);
        incoherent[next(SmartPic::kBins)] += next(2);
      }
      probe.Set(i, coherent, incoherent, next(5) / 4.0f, next(5) / 4.0f, next(40) == 0 ? 10000.0f : 0.0f);
    }
    int t = 0;
    const std::vector<int> expected = ChooseByRecurrence(probe, size.n, size.m, t);
    ties += t;
    helpers = 0;
    const std::vector<int> picks = probe.ChooseInOrder(size.n, size.m);
    EXPECT_EQ(picks, expected);
    if (size.alike) {
      EXPECT_EQ(picks.front(), 0);
      EXPECT_EQ(picks.back(), size.n - 1);
    }
    if (size.shared) {
      EXPECT_EQ(helpers.load(), 3) << "the rows were not shared among the 4 threads";
    }
  }
  EXPECT_GT(ties, 0);  // the first of tied predecessors was really put to the test
}

TEST(SmartPicChooseInOrder, HandWorkedChoicesOfTwoAmongFour) {
  // Empty histograms (distance 0). A path (a, b) scores 0.3 q(a) + bonus(a) + sqrt(b - a) +
  // 0.3 q(b) + bonus(b), q the lower of brightness and colourfulness.
  Probe probe;
  probe.Resize(4);
  const SmartPic::Histogram none{};
  // All q = 0: the widest gap wins, (0, 3) with sqrt(3) = 1.732.
  for (int i = 0; i < 4; ++i) probe.Set(i, none, none, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(probe.ChooseInOrder(4, 2), (std::vector<int>{0, 3}));
  // q(1) = 1: (1, 3) scores 0.3 + sqrt(2) = 1.714, still below (0, 3) at 1.732.
  probe.Set(1, none, none, 1.0f, 1.0f, 0.0f);
  EXPECT_EQ(probe.ChooseInOrder(4, 2), (std::vector<int>{0, 3}));
  // q(1) = 1 and q(2) = 1 with brightness 1 but colourfulness 0.2 (q = 0.2): (1, 3) 1.714,
  // (0, 2) sqrt(2) + 0.06 = 1.474, (0, 3) 1.732: unchanged. A bonus of 1 on 2 makes (0, 2)
  // 1.414 + 0.06 + 1 = 2.474 and (1, 2) 0.3 + 1 + 0.06 + 1 = 2.36: (0, 2).
  probe.Set(2, none, none, 1.0f, 0.2f, 0.0f);
  EXPECT_EQ(probe.ChooseInOrder(4, 2), (std::vector<int>{0, 3}));
  probe.Set(2, none, none, 1.0f, 0.2f, 1.0f);
  EXPECT_EQ(probe.ChooseInOrder(4, 2), (std::vector<int>{0, 2}));
}

TEST(SmartPicChooseInOrder, TiedPredecessorsFarApartKeepTheEarlier) {
  // Two picks among 20, quality 0 everywhere. Picture 19 (coherent bin 0: 40, bonus 10000) ends
  // every best path. Its predecessor k scores 0.5 d(19, k) + sqrt(19 - k) + 10000: the empty
  // pictures d = 40, at most 20 + sqrt(19) = 24.36 (k = 0); picture 3 (bin 0: 40, bin 1: 42)
  // d = 42, 21 + sqrt(16) = 25; picture 10 (bin 0: 40, bin 2: 44) d = 44, 22 + sqrt(9) = 25.
  // The tie between 3 and 10 (seven positions apart) goes to the earlier: (3, 19).
  Probe probe;
  probe.Resize(20);
  const SmartPic::Histogram none{};
  for (int i = 0; i < 20; ++i) probe.Set(i, none, none, 0.0f, 0.0f, 0.0f);
  SmartPic::Histogram last{}, third{}, tenth{};
  last[0] = 40;
  third[0] = 40;
  third[1] = 42;
  tenth[0] = 40;
  tenth[2] = 44;
  probe.Set(19, last, none, 0.0f, 0.0f, 10000.0f);
  probe.Set(3, third, none, 0.0f, 0.0f, 0.0f);
  probe.Set(10, tenth, none, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(probe.ChooseInOrder(20, 2), (std::vector<int>{3, 19}));
}

TEST(SmartPicChooseInOrder, SinglePickIsTheBestOwnScoreEarliestOnTies) {
  Probe probe;
  probe.Resize(5);
  const SmartPic::Histogram none{};
  const float brightness[5] = {0.5f, 0.9f, 0.2f, 0.9f, 0.9f};
  for (int i = 0; i < 5; ++i) probe.Set(i, none, none, brightness[i], 1.0f, 0.0f);
  EXPECT_EQ(probe.ChooseInOrder(5, 1), (std::vector<int>{1}));
  probe.Set(4, none, none, 0.0f, 0.0f, 10000.0f);
  EXPECT_EQ(probe.ChooseInOrder(5, 1), (std::vector<int>{4}));
}

}  // namespace
