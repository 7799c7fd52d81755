// Makes the binary files of the four styles' data folders: the animation clips (".zeb") with the
// frame pictures of their symbols, the style icons and the title sounds. Everything is computed
// from the tables in StyleDataGenerator.cpp, so the same program always writes the same bytes.
#pragma once

#include <string>
#include <vector>

namespace datagen {

// One file to write: its path relative to the styles folder ("bramel/data/slide-left.zeb") and
// its bytes.
struct GeneratedFile {
  std::string path;
  std::vector<unsigned char> bytes;
};

// Every binary file of every style's data folder, in a fixed order.
std::vector<GeneratedFile> MakeStyleData();

// Writes them below `stylesDir`, making folders as needed. False with a message naming the file
// that could not be written.
bool WriteStyleData(const std::string& stylesDir, std::string* error);

}  // namespace datagen
