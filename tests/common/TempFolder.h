// A fresh folder under the system's temporary folder for one test's files, removed with the
// object, whatever the test left in it.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace testfs {

class TempFolder {
 public:
  // `prefix` names the folder, so a folder a crashed test left behind says whose it was.
  explicit TempFolder(const std::string& prefix = "vx_test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp: cannot make " + pattern);
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string Path() const { return path_.string(); }
  // The folder as the styles pass folders: ending with a separator.
  std::wstring Wide() const { return path_.wstring() + L"/"; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

  // Writes the bytes to `name` (folders in the name are made) and gives back the file's path.
  std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace testfs
