// The styles' binary data files are made by the generator; the checked-in copies must be what it
// makes, and the clips must read back with the lengths they were made with.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "effects/ZebReader.h"
#include "styles/datagen/StyleDataGenerator.h"

namespace {

const std::string kStyles = std::string(VX_SOURCE_DIR) + "/styles/";

std::vector<unsigned char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

TEST(StyleData, CheckedInFilesAreWhatTheGeneratorMakes) {
  const auto files = datagen::MakeStyleData();
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) {
    const auto onDisk = ReadAll(kStyles + f.path);
    ASSERT_EQ(onDisk, f.bytes) << f.path
                               << " differs from the generator's output; run make_style_data styles and commit";
  }
}

struct ClipCase {
  const char* folder;
  const char* file;
  float seconds;  // the length the clip was drawn with
};

TEST(StyleData, ClipsReadBackWithTheirLengths) {
  const ClipCase cases[] = {
      {"bramel", "slide-left.zeb", 1.0f},  {"bramel", "film-pan.zeb", 8.0f},   {"bramel", "portrait-sway.zeb", 5.0f},
      {"kovrid", "000.zeb", 6.0f},         {"kovrid", "006.zeb", 2.0f},        {"kovrid", "014t.zeb", 1.2f},
      {"kovrid", "017_end.zeb", 8.0f},     {"kovrid", "credits-bg.zeb", 7.0f}, {"zerlo", "calm-drift.zeb", 6.0f},
      {"wistor", "shake.zeb", 1.2f},       {"wistor", "bounce.zeb", 1.5f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(GetZebDuration(Wide(kStyles + c.folder + "/data/"), Wide(c.file)), c.seconds)
        << c.folder << "/" << c.file;
  }
}

TEST(StyleData, TransitionClipsCarryBothPlaceholders) {
  ZebReader reader;
  auto clip = reader.Load(Wide(kStyles + "bramel/data/"), L"slide-up.zeb", false, true);
  ASSERT_NE(clip, nullptr);
  EXPECT_TRUE(reader.placeholderFound);
  ASSERT_EQ(clip->symbols.size(), 3u);  // picture A, frame, picture B
  ASSERT_NE(clip->root, nullptr);
  ASSERT_EQ(clip->root->subTracks.size(), 2u);
  // Picture B slides up from below the 576-line stage into place.
  const auto& incoming = clip->root->subTracks[1];
  ASSERT_FALSE(incoming.keyframes.empty());
  EXPECT_DOUBLE_EQ(incoming.keyframes.front().matrix.translateY, 576.0);
  EXPECT_DOUBLE_EQ(incoming.keyframes.back().matrix.translateY, 0.0);
}

}  // namespace
