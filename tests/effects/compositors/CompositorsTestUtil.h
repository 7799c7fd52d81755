// A host whose one music track (60 s, laid at 0) carries the given beat, event and level series,
// with every host call counted and every analysis object's release recorded.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/Host.h"

namespace effects::test {

using Points = std::vector<std::pair<float, float>>;

inline std::string SeriesJson(const Points& points) {
  std::ostringstream out;
  out << '[';
  for (std::size_t i = 0; i < points.size(); ++i)
    out << (i ? "," : "") << '[' << points[i].first << ',' << points[i].second << ']';
  out << ']';
  return out.str();
}

inline std::unique_ptr<Host> MusicHost(const Points& events, const Points& beats = {}, const Points& levels = {}) {
  std::string analysis = "\"events\": " + SeriesJson(events);
  if (!beats.empty()) analysis += ", \"beats\": " + SeriesJson(beats);
  if (!levels.empty()) analysis += ", \"levels\": " + SeriesJson(levels);
  const std::string text = R"({"media": [{"type": "music", "file": "/m/song.wav", "id": 21, "duration": 60,
                                        "analysis": {)" + analysis + "}}]}";
  return Host::FromText(text, "music.json");
}

}  // namespace effects::test
