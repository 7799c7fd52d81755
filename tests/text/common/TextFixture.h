// A text object placed at a module path of the test's own (<dir>/Y31903_Bramel.so, data folder
// <dir>/Y31903_Bramel/), with a registry store of its own in the same folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/LocalizedText.h"
#include "platform/crt/Mbcp.h"
#include "platform/registry/Registry.h"
#include "platform/win32/Module.h"
#include "support/RegKey.h"
#include "text/TextBase.h"
#include "testing/TestSeams.h"
#include "tests/common/TempFolder.h"

namespace text::test {

// A deliverable's text class adds nothing to TextBase.
class TestText : public TextBase {};

inline std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// A clip file of one track record from `begin` to `end` seconds, nothing else.
inline std::string ZebClip(double begin, double end) {
  std::string bytes;
  auto u32 = [&](std::uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
  auto f64 = [&](double v) { bytes.append(reinterpret_cast<const char*>(&v), 8); };
  u32(0xBABEB00Bu);
  u32(0);
  u32(1);   // record: track
  u32(32);  // body length
  u32(0);   // depth
  f64(begin);
  f64(end);
  u32(0);  // key frames
  u32(0);  // tracks
  return bytes;
}

class TextFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = temp_.Path();
    setenv("VX_REGISTRY", (dir + "/registry.txt").c_str(), 1);
    dataDir = dir + "/Y31903_Bramel/";
    std::filesystem::create_directories(dataDir);
    testseams::SetModulePath(dir + "/Y31903_Bramel.so");
    crt::_setmbcp(0);
    ULONG english = 1033;
    SetCurrentLocale(&english);
    MakeText();
  }

  void TearDown() override {
    text.Reset();
    obj = nullptr;
    testseams::SetModulePath("");
    crt::_setmbcp(0);
    ULONG english = 1033;
    SetCurrentLocale(&english);
    unsetenv("VX_REGISTRY");
  }

  // A new object replaces the one held.
  void MakeText() {
    text.Reset();
    obj = new TestText();
    text = ComPtr<IVXText2>(obj);
  }

  // Writes a file into the data folder (made as needed for a name with folders).
  void WriteData(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p(dataDir + name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  void WriteTitleStyle(const std::string& xml) const { WriteData("Y31903_Bramel_Title.xml", xml); }
  void WriteCreditsStyle(const std::string& xml) const { WriteData("Y31903_Bramel_Credits.xml", xml); }

  // Sets the machine-wide "SoundEffectsDisable" value to the 4-byte number `value`.
  static void SetSoundEffectsDisable(DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegKey::kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"SoundEffectsDisable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  testfs::TempFolder temp_{"vxtexttest"};
  std::string dir;
  std::string dataDir;  // ends with '/'
  TestText* obj = nullptr;  // owned through `text`
  ComPtr<IVXText2> text;
};

}  // namespace text::test
