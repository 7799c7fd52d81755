// A private scratch folder for fuzz targets whose loader reads a file: in memory (/dev/shm) where
// it can be, so the many small writes of a run cost little; removed when the process ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzz {

class Scratch {
 public:
  static const std::string& Folder() {
    static Scratch s;
    return s.dir_;
  }
  // Writes the bytes to `name` in the scratch folder and answers its path.
  static std::string Write(const std::string& name, const std::uint8_t* data, std::size_t size) {
    std::string path = Folder() + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
  }

 private:
  Scratch() {
    std::string base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/vxfuzz.XXXXXX";
    if (!::mkdtemp(pattern.data())) std::abort();
    dir_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string dir_;
};

}  // namespace fuzz
