/*
 * Checks how RegKey reads the SoundEffectsDisable value. SetUp points VX_REGISTRY at a file inside
 * a fresh temporary folder, so every test writes to a registry store of its own, and TearDown puts
 * the variable back and deletes the folder. SetValue writes a value of a given type and bytes
 * under RegKey::kKeyPath in HKEY_LOCAL_MACHINE. After each write a new RegKey is made and checked
 * through IsOpen, GetFlag and ReadDword.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/registry/Registry.h"
#include "support/RegKey.h"

namespace fs = std::filesystem;

namespace {

// A registry store of its own for each test.
class RegKeyTest : public testing::Test {
 protected:
  void SetUp() override {
    // Keeps the earlier setting so TearDown can restore it; the optional tells "was unset" apart
    // from "was set to empty".
    if (const char* old = std::getenv("VX_REGISTRY")) saved_ = old;
    std::string pattern = (fs::temp_directory_path() / "regkey-XXXXXX").string();
    // mkdtemp rewrites the XXXXXX in place, which is why it is given the string's own writable
    // buffer.
    folder_ = mkdtemp(pattern.data());
    setenv("VX_REGISTRY", (folder_ / "registry.txt").c_str(), 1);
  }
  void TearDown() override {
    if (saved_) {
      setenv("VX_REGISTRY", saved_->c_str(), 1);
    } else {
      unsetenv("VX_REGISTRY");
    }
    // Removing the folder also removes the registry file written during the test.
    fs::remove_all(folder_);
  }
  // ASSERT_ inside a void helper returns only from SetValue, so a failed write still lets the
  // caller run on and fail on its own checks.
  static void SetValue(DWORD type, const std::vector<BYTE>& data) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, RegKey::kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, L"SoundEffectsDisable", 0, type, data.data(), static_cast<DWORD>(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  fs::path folder_;
  std::optional<std::string> saved_;
};

// GetFlag is true only for the exact bytes 01 00 00 00, as DWORD or as binary; 01 01 00 00 (0x101)
// and 02 00 00 00 are not the flag.
TEST_F(RegKeyTest, SoundEffectsDisableIsSetOnlyByTheFourBytesOfOne) {
  const struct {
    const char* what;
    DWORD type;
    std::vector<BYTE> data;
    bool flag;
    bool reads;
  } cases[] = {
      {"DWORD 1", REG_DWORD, {1, 0, 0, 0}, true, true},
      {"DWORD 2", REG_DWORD, {2, 0, 0, 0}, false, true},
      {"DWORD 0", REG_DWORD, {0, 0, 0, 0}, false, true},
      {"DWORD 0x101", REG_DWORD, {1, 1, 0, 0}, false, true},
      {"binary 01 00 00 00", REG_BINARY, {1, 0, 0, 0}, true, true},
      {"binary of five bytes", REG_BINARY, {1, 0, 0, 0, 0}, false, false},
      {"binary 01 alone", REG_BINARY, {1}, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetValue(c.type, c.data);
    RegKey key;
    ASSERT_TRUE(key.IsOpen());
    EXPECT_EQ(key.GetFlag("SoundEffectsDisable"), c.flag);
    // The 0xEE filler shows any byte ReadDword leaves unwritten.
    BYTE out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // A value longer than four bytes is not read at all.
    EXPECT_EQ(key.ReadDword("SoundEffectsDisable", out), c.reads);
    if (c.reads) {
      // A value shorter than four bytes is padded with zeros: "binary 01 alone" must read back as
      // 01 00 00 00.
      for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i], i < c.data.size() ? c.data[i] : 0) << i;
    }
  }
}

// Nothing has been written yet, so the key does not exist in this test's fresh store.
TEST_F(RegKeyTest, MissingKeyOrValueIsNotSet) {
  {
    RegKey key;
    EXPECT_FALSE(key.IsOpen());
    EXPECT_FALSE(key.GetFlag("SoundEffectsDisable"));
    DWORD out = 7;
    EXPECT_FALSE(key.ReadDword("SoundEffectsDisable", &out));
    // A failed read leaves the caller's variable as it was.
    EXPECT_EQ(out, 7u);
  }
  SetValue(REG_DWORD, {1, 0, 0, 0});
  RegKey key;
  // A name that was never written is not set, even though the key is now open.
  EXPECT_FALSE(key.GetFlag("SomethingElse"));
  EXPECT_TRUE(key.GetFlag("soundeffectsdisable"));  // value names ignore letter case
}

}  // namespace
