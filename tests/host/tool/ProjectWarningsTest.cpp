// `vxhost project` on what a file states and no style uses: one warning line for each.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/ToolRun.h"
#include "tests/platform/registry/TempStore.h"

namespace {

// The warning lines of a run that speak of something not used, in order.
std::vector<std::string> NotUsedLines(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    if (line.find("is not used") != std::string::npos) lines.push_back(line);
  return lines;
}

class ProjectWarningsTest : public TempStore {};

TEST_F(ProjectWarningsTest, WhatNoStyleUsesIsNamed) {
  const struct {
    const char* name;
    std::string item;
    std::vector<std::string> warnings;  // after "vxhost: warning: ", with the project's folder for "@"
  } cases[] = {
      {"an audio item", R"({"type": "audio", "file": "s.wav"})",
       {"the audio item '@/s.wav' is not used: the styles take no audio items"}},
      {"a clip's rotation", R"({"type": "video", "file": "v.avi", "duration": 9, "rotation": 90})",
       {"the rotation of the video clip '@/v.avi' (90 degrees) is not used: the styles turn pictures only"}},
      // -90 is read as the turn 270.
      {"a track's rotation", R"({"type": "music", "file": "m.wav", "duration": 9, "rotation": -90})",
       {"the rotation of the music track '@/m.wav' (270 degrees) is not used: the styles turn pictures only"}},
      // An angle between quarter turns is named in full: 45.5, and -0.5 + 360 = 359.5 (not 45 or 359).
      {"a clip's rotation between quarters", R"({"type": "video", "file": "v.avi", "duration": 9, "rotation": 45.5})",
       {"the rotation of the video clip '@/v.avi' (45.5 degrees) is not used: the styles turn pictures only"}},
      {"a track's rotation short of a turn", R"({"type": "music", "file": "m.wav", "duration": 9, "rotation": -0.5})",
       {"the rotation of the music track '@/m.wav' (359.5 degrees) is not used: the styles turn pictures only"}},
      // The name's escape and newline are shown as \xHH, in one line.
      {"an audio item named with controls", R"({"type": "audio", "file": "s\u001b[2J\n.wav"})",
       {"the audio item '@/s\\x1B[2J\\x0A.wav' is not used: the styles take no audio items"}},
      {"a picture's rotation", R"({"type": "picture", "file": "p.png", "rotation": 90})", {}},
      // A whole turn is no turn at all.
      {"a clip turned whole", R"({"type": "video", "file": "v.avi", "duration": 9, "rotation": 360})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string project = dir_ + "/p.json";
    std::ofstream(project) << R"({"media": [)" << c.item << "]}";
    const tooltest::Result r = tooltest::RunTool(dir_, {"project", project});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> expected;
    for (std::string w : c.warnings) expected.push_back("vxhost: warning: " + w.replace(w.find('@'), 1, dir_));
    EXPECT_EQ(NotUsedLines(r.err), expected) << r.err;
  }
}

}  // namespace
