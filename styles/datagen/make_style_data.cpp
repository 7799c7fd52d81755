// make_style_data STYLES_DIR: writes the styles' binary data files below STYLES_DIR (the
// repository's styles/ folder).
#include <cstdio>
#include <string>

#include "styles/datagen/StyleDataGenerator.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_style_data STYLES_DIR\n");
    return 2;
  }
  std::string error;
  if (!datagen::WriteStyleData(argv[1], &error)) {
    std::fprintf(stderr, "make_style_data: %s\n", error.c_str());
    return 1;
  }
  std::printf("make_style_data: wrote %zu files below %s\n", datagen::MakeStyleData().size(), argv[1]);
  return 0;
}
