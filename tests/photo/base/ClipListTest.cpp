// The clip lists of "photo-anims.xml" and the chains of clips laid over video cuts.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "effects/ClsidConstants.h"
#include "effects/XMLEffectSpecs.h"
#include "effects/ZebWriter.h"
#include "framework/EngineFailure.h"
#include "photo/PhotoBase.h"
#include "support/XmlDocument.h"
#include "tests/common/Descriptors.h"
#include "tests/common/Sanitizers.h"
#include "tests/common/TempFolder.h"

namespace style {
namespace {

struct ChainCase {
  const char* what;
  std::vector<float> durations;
  int k;
  double cut;
  std::vector<PhotoBase::ChainLink> expected;
};

TEST(PhotoChain, ClipsAreAddedWhileTheTotalComesStrictlyCloser) {
  const ChainCase cases[] = {
      // 4: |4 - 10| = 6; 8: |8 - 10| = 2 (closer); 12: |12 - 10| = 2 (not closer): two clips of 8 s.
      {"10 s over 4, 4, 4", {4, 4, 4}, 0, 10.0, {{0, 0.0, 0.5}, {1, 0.5, 1.0}}},
      // 4 + 6 = 10 meets the cut exactly; 4 / 10 and 6 / 10 of it.
      {"10 s over 4, 6", {4, 6}, 0, 10.0, {{0, 0.0, 0.4}, {1, 0.4, 1.0}}},
      // |8 - 3| = 5 is not closer than |4 - 3| = 1.
      {"3 s over 4, 4", {4, 4}, 0, 3.0, {{0, 0.0, 1.0}}},
      // |8 - 6| = |4 - 6|: a tie ends the chain.
      {"6 s tie", {4, 4}, 0, 6.0, {{0, 0.0, 1.0}}},
      // k = 4 over three clips starts at clip 1 and continues with clip 2.
      {"wraps round the chosen clips", {4, 4, 4}, 4, 8.0, {{1, 0.0, 0.5}, {2, 0.5, 1.0}}},
  };
  for (const auto& c : cases) {
    const auto links = PhotoBase::PlanChain(c.durations, c.k, c.cut);
    ASSERT_EQ(links.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < links.size(); ++i) {
      EXPECT_EQ(links[i].chosen, c.expected[i].chosen) << c.what << " link " << i;
      EXPECT_DOUBLE_EQ(links[i].start, c.expected[i].start) << c.what << " link " << i;
      EXPECT_DOUBLE_EQ(links[i].end, c.expected[i].end) << c.what << " link " << i;
    }
  }

  // Clips of 1, 2 and 0.3 s over a 3.3 s cut: all three (1 + 2 + 0.3f = 3.300000011920929 is
  // closer to 3.3 than 3), and a fourth (1 s more) is not. Their shares of that total, added one
  // after another in double, come to 1.0000000000000002, one step above 1 (checked apart from the
  // engine in a second language's doubles); the chain must still end exactly where the cut ends,
  // not a rounding step past it.
  const auto links = PhotoBase::PlanChain({1.0f, 2.0f, 0.3f}, 0, 3.3);
  ASSERT_EQ(links.size(), 3u);
  EXPECT_EQ(links[2].chosen, 2);
  EXPECT_EQ(links[0].start, 0.0);
  EXPECT_EQ(links[2].end, 1.0);
  EXPECT_EQ(links[1].end, links[2].start);
}

class ClipListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp_.Path() + "/";
    folder = std::wstring(dir.begin(), dir.end());
  }

  void MakeClip(const std::string& name, double begin, double end) {
    ZebWriter w;
    ZebWriter::Track root;
    root.begin = begin;
    root.end = end;
    w.AddTrack(root);
    ASSERT_TRUE(w.Save(dir + name + ".zeb"));
  }

  std::shared_ptr<PhotoZebList> Read(const std::string& xml, const wchar_t* list,
                                     UnusableClipFiles* unusable = nullptr) {
    XmlDocument doc;
    EXPECT_TRUE(doc.LoadBuffer(xml.data(), xml.size(), L"/photozebs"));
    XMLEffectSpecs catalogue(folder, false);
    return PhotoBase::ReadPhotoZebList(folder, doc.Select(list), catalogue, unusable);
  }

  testfs::TempFolder temp_{"vxcliplist"};
  std::string dir;
  std::wstring folder;
};

TEST_F(ClipListTest, UnderEffectsTheClipThenOverEffectsInThatOrder) {
  MakeClip("drift", 1.5, 6.0);
  const auto clips = Read(R"(<?xml version="1.0"?>
<photozebs><landscape>
  <clip name="drift" speed="2">
    <underfx><Enrich/><Grainy/></underfx>
    <overfx><OldMovie/></overfx>
  </clip>
</landscape></photozebs>)",
                          L"landscape");
  ASSERT_EQ(clips->size(), 1u);
  const PhotoZeb& zeb = clips->front();
  EXPECT_FLOAT_EQ(zeb.duration, 4.5f);  // 6.0 - 1.5
  EXPECT_FLOAT_EQ(zeb.speed, 2.0f);
  // The base is the first "underfx" effect (the multi-effect type 10, "Enrich"), then Grainy
  // (15), the clip and OldMovie (4) as sub-effects.
  ASSERT_TRUE(zeb.effect);
  EXPECT_EQ(zeb.effect->GetClsid(), CLSID_TypedEffect);
  EXPECT_EQ(zeb.effect->GetLongs().at("EffectType"), 10);
  const auto& subs = zeb.effect->GetSubEffects();
  ASSERT_EQ(subs.size(), 3u);
  EXPECT_EQ(subs[0].GetLongs().at("EffectType"), 15);
  EXPECT_EQ(subs[1].GetClsid(), CLSID_ZebEffect);
  EXPECT_EQ(std::wstring(subs[1].GetTexts().at("ZebFile").Get()), L"drift.zeb");
  EXPECT_EQ(subs[1].GetLongs().at("UseDXTDuration"), 1);
  EXPECT_EQ(subs[2].GetLongs().at("EffectType"), 4);
}

TEST_F(ClipListTest, OnlyOverEffectsMakeTheClipTheBase) {
  MakeClip("drift", 0.0, 3.0);
  const auto clips = Read(R"(<?xml version="1.0"?>
<photozebs><portrait><clip name="drift" speed="1"><overfx><Grainy/></overfx></clip></portrait></photozebs>)",
                          L"portrait");
  ASSERT_EQ(clips->size(), 1u);
  EXPECT_EQ(clips->front().effect->GetClsid(), CLSID_ZebEffect);
  ASSERT_EQ(clips->front().effect->GetSubEffects().size(), 1u);
  EXPECT_EQ(clips->front().effect->GetSubEffects()[0].GetLongs().at("EffectType"), 15);
}

TEST_F(ClipListTest, UnusableEntriesAreLeftOutAndNamedAndAMissingSpeedReadsAsOne) {
  MakeClip("good", 0.0, 4.0);
  MakeClip("empty", 2.0, 2.0);  // no length
  // The signature 0xBABEB00B little-endian, then 3 of the unused number's 4 bytes.
  std::ofstream(dir + "cut.zeb", std::ios::binary) << std::string("\x0B\xB0\xBE\xBA\0\0\0", 7);
  UnusableClipFiles unusable;
  const auto clips = Read(R"(<?xml version="1.0"?>
<photozebs><landscape>
  <!-- a comment is no clip -->
  <clip name="good"/>
  <clip name="missing" speed="1"/>
  <clip name="empty" speed="1"/>
  <clip name="cut" speed="1"/>
  <clip name="good" speed="-2"/>
  <clip name="gone" speed="1"/>
  <clip name="missing" speed="2"/>
  <clip name="good" speed="0.5"/>
</landscape></photozebs>)",
                          L"landscape", &unusable);
  ASSERT_EQ(clips->size(), 3u);
  EXPECT_FLOAT_EQ((*clips)[0].speed, 1.0f) << "absent";
  EXPECT_FLOAT_EQ((*clips)[1].speed, 1.0f) << "negative";
  EXPECT_FLOAT_EQ((*clips)[2].speed, 0.5f);
  for (const auto& c : *clips) EXPECT_FLOAT_EQ(c.duration, 4.0f);
  // The missing files in one line, each once, in the list's order; then each file that is there
  // and gives no length, with why.
  EXPECT_EQ(unusable.Remarks(dir),
            (std::vector<std::string>{
                "'" + dir + "' lacks missing.zeb, gone.zeb: those clips are not laid",
                "the clip file '" + dir + "empty.zeb' has no length above 0: that clip is not laid",
                "the clip file '" + dir + "cut.zeb' is damaged (it ends inside a record): that clip is not laid",
            }));
}

// Running out of descriptors while a clip file is read is no unusable clip: it is thrown, and
// nothing is noted.
TEST_F(ClipListTest, RunningOutOfDescriptorsIsThrownNotNoted) {
  // The undefined-behaviour sanitizer needs a descriptor of its own to check the exception's type.
  if (testenv::kUnderSanitizer) GTEST_SKIP() << "a sanitizer needs descriptors of its own";
  MakeClip("good", 0.0, 4.0);
  const std::string xml = R"(<?xml version="1.0"?><photozebs><landscape><clip name="good"/></landscape></photozebs>)";
  XmlDocument doc;
  ASSERT_TRUE(doc.LoadBuffer(xml.data(), xml.size(), L"/photozebs"));
  XMLEffectSpecs catalogue(folder, false);
  enum : int { kThrown = 10, kNotThrown = 11, kNoted = 12, kNotFilled = 13 };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (testenv::UseEveryDescriptor() < 0) ::_exit(kNotFilled);
    UnusableClipFiles unusable;
    try {
      PhotoBase::ReadPhotoZebList(folder, doc.Select(L"landscape"), catalogue, &unusable);
      ::_exit(kNotThrown);
    } catch (const EngineFailure&) {
    }
    ::_exit(unusable.Empty() ? kThrown : kNoted);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kThrown);
}

TEST_F(ClipListTest, AnEffectRangeOutsideTheClipLeavesTheClipWithoutThatEffect) {
  MakeClip("drift", 0.0, 4.0);
  // The range of the flash over the clip, as written, and whether the flash is kept. A range is a
  // share of the clip's span: inside [0, 1], its start no later than its end. "nan" is no number
  // to the data files' reader and reads as 0.
  const struct {
    const char* start;
    const char* stop;
    bool kept;
    double keptStart, keptStop;
  } cases[] = {
      {"0", "0.2", true, 0.0, 0.2},
      {"0.8", "1", true, 0.8, 1.0},
      {"0.3", "0.3", true, 0.3, 0.3},  // no length, but nowhere outside the clip
      {"-0.5", "0.2", false, 0, 0},   // would begin half a clip before it
      {"0.8", "1.3", false, 0, 0},    // would run on past its end
      {"0.7", "0.3", false, 0, 0},    // would end before it starts
      {"0.5", "nan", false, 0, 0},    // 0.5 .. 0: reversed
      {"1e30", "1", false, 0, 0},
      {"0", "1e30", false, 0, 0},
      {"0", "1e999", false, 0, 0},    // an infinite stop
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " .. " + c.stop);
    const auto clips = Read(std::string(R"(<?xml version="1.0"?><photozebs><landscape><clip name="drift">)") +
                                R"(<overfx><Flash start=")" + c.start + R"(" stop=")" + c.stop +
                                R"("/></overfx></clip></landscape></photozebs>)",
                            L"landscape");
    // The clip stays in every case.
    ASSERT_EQ(clips->size(), 1u);
    const MPEffectParam& clip = *clips->front().effect;
    EXPECT_EQ(clip.GetClsid(), CLSID_ZebEffect);
    ASSERT_EQ(clip.GetSubEffects().size(), c.kept ? 1u : 0u);
    if (c.kept) {
      const MPEffectParam& flash = clip.GetSubEffects()[0];
      EXPECT_EQ(flash.GetLongs().at("EffectType"), 0);
      EXPECT_EQ(flash.GetRangeStart(), c.keptStart);
      EXPECT_EQ(flash.GetRangeEnd(), c.keptStop);
    }
  }
}

TEST_F(ClipListTest, AMissingListGivesNoClip) {
  EXPECT_TRUE(Read(R"(<?xml version="1.0"?><photozebs><landscape/></photozebs>)", L"portrait")->empty());
  EXPECT_TRUE(Read(R"(<?xml version="1.0"?><photozebs><landscape/></photozebs>)", L"landscape")->empty());
}

}  // namespace
}  // namespace style
