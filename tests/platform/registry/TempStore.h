// A fixture that points the registry at a fresh store file in a folder of its own, and helpers to
// read the whole store back as text lines for comparison with a table.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/registry/RegistryFormat.h"
#include "platform/registry/Registry.h"

class TempStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // A private folder in the system's temporary folder (TMPDIR when set).
    std::string pattern = (std::filesystem::temp_directory_path() / "vxregtest.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/registry.txt";
    setenv("VX_REGISTRY", path_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VX_REGISTRY");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string ReadFile() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteFile(const std::string& text) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << text;
  }

  std::string dir_;
  std::string path_;
};

inline std::wstring W(std::string_view s) { return std::wstring(s.begin(), s.end()); }

// Sets the default (name empty) or a named REG_SZ value of HKCR\path, creating the key.
inline LONG SetString(HKEY root, const std::wstring& path, const std::wstring& name, const std::wstring& value) {
  HKEY k = nullptr;
  LONG r = RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  if (r != ERROR_SUCCESS) return r;
  r = RegSetValueExW(k, name.empty() ? nullptr : name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
  return r;
}

// Every key of the store as "HIVE\path" and every value as "HIVE\path|name=text" (REG_SZ) or
// "|name=#type:hex", in name order; keys compared with their stored letter case.
inline void DumpKey(const regstore::Key& key, const std::wstring& path, std::vector<std::string>& out) {
  out.push_back(regstore::EncodeUtf8(path));
  for (const auto& [name, v] : key.values) {
    std::string line = regstore::EncodeUtf8(path) + "|" + regstore::EncodeUtf8(name) + "=";
    if (v.type == REG_SZ && v.data.size() % sizeof(wchar_t) == 0 && !v.data.empty()) {
      std::wstring text(v.data.size() / sizeof(wchar_t), L'\0');
      std::memcpy(text.data(), v.data.data(), v.data.size());
      if (text.back() == L'\0') text.pop_back();
      line += regstore::EncodeUtf8(text);
    } else {
      line += "#" + std::to_string(v.type) + ":";
      for (BYTE b : v.data) {
        char h[4];
        std::snprintf(h, sizeof h, "%02x", b);
        line += h;
      }
    }
    out.push_back(line);
  }
  for (const auto& [name, sub] : key.subkeys) DumpKey(*sub, path + L"\\" + name, out);
}

inline std::vector<std::string> DumpStore(const std::string& file, const std::wstring& under = L"") {
  std::vector<std::string> out;
  if (!std::filesystem::exists(file)) return out;
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  regstore::Tree tree;
  std::string error;
  if (!regstore::RegistryFormat::Parse(s.str(), tree, error)) {
    out.push_back("PARSE ERROR " + error);
    return out;
  }
  for (int h = 0; h < regstore::kHiveCount; ++h) {
    std::vector<std::string> all;
    for (const auto& [name, sub] : tree.hives[h].subkeys)
      DumpKey(*sub, std::wstring(regstore::kHiveNames[h]) + L"\\" + name, all);
    std::string prefix = regstore::EncodeUtf8(under);
    for (auto& line : all)
      if (line.starts_with(prefix)) out.push_back(line);
  }
  return out;
}
