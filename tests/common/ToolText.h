// The texts the tests of the vxhost tool read and write: the lines and the labelled fields of what
// the tool printed, and the bundled example's project as text to change.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/ToolRun.h"

namespace tooltest {

inline const std::string kExampleFolder = std::string(VX_SOURCE_DIR) + "/examples/holiday";
inline const std::string kExample = kExampleFolder + "/project.json";

// The lines of `text`, without their line ends.
inline std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The rest of the line that starts with `label`, or "(no line <label>)".
inline std::string Field(const std::string& text, const std::string& label) {
  for (const std::string& line : LinesOf(text))
    if (line.starts_with(label)) return line.substr(label.size());
  return "(no line " + label + ")";
}

// The example's project text with its media named by absolute paths (so that a changed copy may
// lie anywhere), and each `edits` pair's first text replaced by its second; an edit whose first
// text the example lacks fails the test.
inline std::string ExampleText(const std::vector<std::pair<std::string, std::string>>& edits = {}) {
  std::string text = Slurp(kExample);
  const std::string file = "\"file\": \"";
  for (std::size_t at = text.find(file); at != std::string::npos; at = text.find(file, at + file.size()))
    text.insert(at + file.size(), kExampleFolder + "/");
  for (const auto& [from, to] : edits) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) ADD_FAILURE() << "the example has no " << from;
    else text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace tooltest
