// Generated projects of bench_construct's shape at any size: clips of 20 to 88 s with shots,
// highlights and one analysis slice per second, pictures among them (links to the pictures of
// bench_construct's cache, so a project of thousands of pictures takes no room of its own), music
// in three tracks at a varying tempo.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "bench/common/GeneratedProject.h"

namespace benchdata {

// bench_construct's shape: 200 clips in 3 hours, 10 minutes of music in three tracks.
inline constexpr double kSecondsPerClip = 3 * 3600.0 / 200;
inline constexpr double kTrackShares[] = {0.4, 0.35, 0.25};

struct Shape {
  std::string name;
  double footageSeconds = 0;
  int pictures = 0;
  double musicSeconds = 600;
};

// Writes the project of a shape into `folder` (its pictures as links in folder/pictures to the
// pictures of `cache`) and returns the project file and the picture files in item order.
inline std::string WriteProject(const Shape& shape, const fs::path& folder, const fs::path& cache,
                                std::vector<std::string>& pictures) {
  using nlohmann::json;
  Draw draw(2026);
  AnalysisFacts facts;  // not printed here
  const int clips = std::max(1, static_cast<int>(std::lround(shape.footageSeconds / kSecondsPerClip)));
  std::vector<double> lengths(static_cast<std::size_t>(clips));
  double sum = 0;
  for (double& l : lengths) sum += (l = draw.Uniform(20.0, 88.0));
  const fs::path pictureFolder = folder / "pictures";
  if (shape.pictures > 0) fs::create_directories(pictureFolder);
  pictures.clear();
  json media = json::array();
  int picture = 0;
  for (int c = 0; c < clips; ++c) {
    if (shape.footageSeconds > 0) media.push_back(Clip(c, lengths[std::size_t(c)] * shape.footageSeconds / sum, draw, facts));
    // The pictures spread evenly among the clips, as a user's material comes.
    const int upTo = static_cast<int>(static_cast<long long>(shape.pictures) * (c + 1) / clips);
    for (; picture < upTo; ++picture) {
      char name[32];
      std::snprintf(name, sizeof name, "photo%04d.jpg", picture);
      const fs::path link = pictureFolder / name;
      std::error_code ec;
      fs::remove(link, ec);
      fs::create_symlink(PicturePath(cache, picture % kCachedPictures), link);
      json item = Picture(picture, link.string());
      pictures.push_back(link.string());
      media.push_back(item);
    }
  }
  for (int m = 0; m < static_cast<int>(std::size(kTrackShares)); ++m)
    media.push_back(MusicTrack(m, shape.musicSeconds * kTrackShares[m], draw, facts));
  const json project = Project(std::move(media), shape.musicSeconds);
  const fs::path file = folder / (shape.name + ".json");
  std::ofstream out(file);
  out << project.dump();
  out.close();
  if (!out) Fail("cannot write " + file.string());
  return file.string();
}

}  // namespace benchdata
