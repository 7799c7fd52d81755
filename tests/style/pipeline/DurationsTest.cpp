// The durations a style offers: the natural duration from the usable pictures and the reference
// video, narrowed by the reference music and the preference bits.
#include "PipelineFixture.h"

namespace style::test {
namespace {

// 40 s of footage and two pictures, one of them with an exclusion; music of `music` seconds.
std::string Project(const char* flags, float music, bool withMaterial = true) {
  std::string media;
  if (withMaterial) {
    media =
        R"({"type": "video", "file": "/m/a.avi", "duration": 40},
           {"type": "image", "file": "/m/p1.png"},
           {"type": "image", "file": "/m/p2.png", "exclusions": [[0, 1]]})";
  }
  if (music > 0) {
    if (!media.empty()) media += ",";
    media += R"({"type": "music", "file": "/m/s.wav", "duration": )" + std::to_string(music) + "}";
  }
  return std::string(R"({"preferences": {"duration": 30, "seed": 1, "flags": ")") + flags + R"("}, "media": [)" +
         media + "]}";
}

TEST_F(PipelineFixture, DurationsFollowTheNaturalDurationTheMusicAndThePreferenceBits) {
  // Average cut 3 s; one usable picture (the other has an exclusion); half of 40 s of footage:
  // natural = 3 x 1 + 40 x 0.5 = 23 s.
  const struct {
    const char* what;
    const char* flags;
    float music;
    bool material;
    float max, standard;
  } cases[] = {
      // max = min(59999, natural 23, music 60) = 23; default the natural duration.
      {"no bits", "0x0", 60, true, 23, 23},
      // 0x200: the natural duration does not bound the maximum; the default follows the music.
      {"0x200", "0x200", 60, true, 60, 60},
      // 0x100: the music does not bound the maximum.
      {"0x100", "0x100", 60, true, 23, 23},
      {"0x300", "0x300", 60, true, 59999, 60},
      // 0x2: the default follows the music (60 s), lowered to the maximum.
      {"0x2", "0x2", 60, true, 23, 23},
      {"0x102", "0x102", 60, true, 23, 23},
      {"0x302", "0x302", 90, true, 59999, 90},
      // Music shorter than the natural duration bounds both.
      {"short music", "0x0", 10, true, 10, 10},
      // No music: 0x2 has nothing to follow; the natural duration stays the default.
      {"0x2 without music", "0x2", 0, true, 23, 23},
      // Natural duration 0: the maximum is raised to the 5 s minimum, and the default with it.
      {"nothing to show", "0x0", 60, false, 5, 5},
      {"nothing to show, 0x200", "0x200", 60, false, 60, 60},
  };
  ASSERT_EQ(itf->Initialize(), S_OK);
  style->cutPointSelector_ = std::make_unique<FixedAverageSelector>(3.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(Project(c.flags, c.music, c.material));
    float minimum = 5.0f, maximum = 59999.0f, standard = 7.0f;
    EXPECT_EQ(style->ComputeDurations(host->AppInfo(), &minimum, &maximum, &standard), S_OK);
    EXPECT_EQ(minimum, 5.0f);
    EXPECT_FLOAT_EQ(maximum, c.max);
    EXPECT_FLOAT_EQ(standard, c.standard);
    EXPECT_FLOAT_EQ(style->naturalDuration_, c.material ? 23.0f : 0.0f);
    EXPECT_EQ(style->averageCut_, 3.0f);
  }
}

TEST_F(PipelineFixture, UpdateStyleDataOffersTheComputedDurations) {
  ASSERT_EQ(itf->Initialize(), S_OK);
  style->cutPointSelector_ = std::make_unique<FixedAverageSelector>(3.0f);
  Open(Project("0x0", 60));
  ASSERT_EQ(itf->UpdateStyleData(host->AppInfo()), S_OK);
  float minimum = 0, maximum = 0, standard = 0;
  ASSERT_EQ(itf->GetDurations(&minimum, &maximum, &standard), S_OK);
  EXPECT_EQ(minimum, 5.0f);
  EXPECT_FLOAT_EQ(maximum, 23.0f);
  EXPECT_FLOAT_EQ(standard, 23.0f);
}

}  // namespace
}  // namespace style::test
