/*
 * Tests that the registry calls keep their keys and values in one text store file, through the
 * TempStore fixture, whose path_, dir_, ReadFile, WriteFile, SetString and DumpStore the tests use
 * to set up and inspect that file. Each test drives the public Reg* calls, then checks the raw
 * file text, a tree parsed back from it with regstore::RegistryFormat, or the answers of later
 * calls. Together they cover exact round trips of awkward names and data, names that ignore letter
 * case, the platform's error codes, tree deletion, narrow UTF-8 calls, damaged or cut-off stores,
 * scratch files, concurrent processes and RegistryBatch grouping.
 */
#include <gmock/gmock.h>
#include <sys/wait.h>

#include <cstring>

#include "TempStore.h"
#include "platform/registry/RegistryBatch.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

using RegistryStoreTest = TempStore;

// Builds REG_SZ data as raw bytes, with the terminating null included; e.g. L"ab" gives 3 wide
// characters, which is 12 bytes where wchar_t is 4 bytes.
std::vector<BYTE> Bytes(const std::wstring& text) {
  // The length comes from size(), not from a search for a null, so an embedded null and everything
  // after it are copied too.
  std::vector<BYTE> b((text.size() + 1) * sizeof(wchar_t));
  std::memcpy(b.data(), text.c_str(), b.size());
  return b;
}

TEST_F(RegistryStoreTest, ValuesOfEveryTypeSurviveTheFileExactly) {
  // Text with every character the file must escape, an embedded terminator and non-ASCII text.
  const std::wstring tricky(
      L"a\"b\\c\nd\te\r\x7f"
      L"\u00e9\u4e2d\U0001F600"
      L"\0end",
      24);
  HKEY k = nullptr;
  // The brackets and spaces in the name must not end or split the section header; the file check
  // further down shows them written as they are.
  ASSERT_EQ(
      RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Odd ]name [x\\Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
      ERROR_SUCCESS);
  auto text = Bytes(tricky);
  DWORD dword = 0xDEADBEEF;
  const BYTE blob[] = {0, 1, 0xfe, 0xff};
  const BYTE odd[] = {'x', 'y', 'z'};  // REG_SZ data that is not whole wide characters
  // A null name sets the key's default value, which the parsed tree holds under the empty name.
  EXPECT_EQ(RegSetValueExW(k, nullptr, 0, REG_SZ, text.data(), static_cast<DWORD>(text.size())), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(k, L"Name \"q\"", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dword), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(k, L"blob", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
  // Zero-length data from a null pointer must still be kept as a value with empty data, not
  // dropped.
  EXPECT_EQ(RegSetValueExW(k, L"empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(k, L"odd", 0, REG_SZ, odd, sizeof odd), ERROR_SUCCESS);
  RegCloseKey(k);
  HKEY e = nullptr;
  // A key with no values at all must still get its own section and survive parsing.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Empty", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &e, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(e);

  // The file is readable text ...
  std::string file = ReadFile();
  EXPECT_THAT(file, HasSubstr("[HKEY_CLASSES_ROOT\\Odd ]name [x\\Sub]\n"));
  // The quotes inside the value name are escaped with a backslash, and a DWORD is written as 8
  // lowercase hexadecimal digits.
  EXPECT_THAT(file, HasSubstr("\"Name \\\"q\\\"\"=dword:deadbeef\n"));
  EXPECT_THAT(file, HasSubstr("\"blob\"=hex:00,01,fe,ff\n"));
  EXPECT_THAT(file, HasSubstr("[HKEY_LOCAL_MACHINE\\Empty]\n"));
  // ... that parses back to the same contents, byte for byte.
  regstore::Tree tree;
  std::string error;
  ASSERT_TRUE(regstore::RegistryFormat::Parse(file, tree, error)) << error;
  // The lookup spells both names in a different letter case than at creation; it only succeeds
  // because lookups ignore case.
  regstore::Key* sub = tree.hives[regstore::kClassesRoot].FindPath({L"odd ]NAME [x", L"sub"});
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->values.at(L"").data, text);
  EXPECT_EQ(sub->values.at(L"blob").data, std::vector<BYTE>(blob, blob + 4));
  EXPECT_EQ(sub->values.at(L"empty").data.size(), 0u);
  EXPECT_EQ(sub->values.at(L"odd").type, REG_SZ);
  EXPECT_EQ(sub->values.at(L"odd").data, std::vector<BYTE>(odd, odd + 3));
  // Serializing the parsed tree must give back the identical text, so parsing and writing are
  // exact inverses for this content.
  EXPECT_EQ(regstore::RegistryFormat::Serialize(tree), file);
  EXPECT_NE(tree.hives[regstore::kLocalMachine].Find(L"empty"), nullptr);
}

TEST_F(RegistryStoreTest, NamesIgnoreLetterCaseAndKeepTheirFirstSpelling) {
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"MixedCase\\Child", L"Value", L"1"), ERROR_SUCCESS);
  // The second call matches the existing key and value despite the changed case: it replaces the
  // data with "2" but keeps the first spelling, as the dump shows.
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"MIXEDCASE\\CHILD", L"VALUE", L"2"), ERROR_SUCCESS);
  EXPECT_THAT(DumpStore(path_), ElementsAre("HKEY_CLASSES_ROOT\\MixedCase", "HKEY_CLASSES_ROOT\\MixedCase\\Child",
                                            "HKEY_CLASSES_ROOT\\MixedCase\\Child|Value=2"));
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"mixedcase", 0, KEY_READ, &k), ERROR_SUCCESS);
  wchar_t name[16];
  DWORD size = 16;
  EXPECT_EQ(RegEnumKeyExW(k, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // On success the call sets size to the name's length in characters, without the null, so "Child"
  // gives 5.
  EXPECT_EQ(std::wstring(name, size), L"Child");
  size = 16;
  // Index 1 finding nothing proves that the upper-case call made no second child.
  EXPECT_EQ(RegEnumKeyExW(k, 1, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(k);
}

TEST_F(RegistryStoreTest, CallsAnswerThePlatformCodes) {
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"A\\B", L"v", L"hello"), ERROR_SUCCESS);
  HKEY a = nullptr, ro = nullptr, gone = nullptr, tmp = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"A", 0, KEY_ALL_ACCESS, &a), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"A\\B", 0, KEY_READ, &ro), ERROR_SUCCESS);

  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Missing", 0, KEY_READ, &tmp), ERROR_FILE_NOT_FOUND);
  // A failed open must leave the out handle null rather than unset.
  EXPECT_EQ(tmp, nullptr);
  EXPECT_EQ(RegQueryValueExW(ro, L"nope", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(a, L"nope"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTreeW(a, L"nope"), ERROR_FILE_NOT_FOUND);

  // Size only, a buffer too small, then a fitting one.
  DWORD type = 0, size = 0;
  // With a null data buffer only the type and the needed size are answered; "V" finds the value
  // set as "v".
  EXPECT_EQ(RegQueryValueExW(ro, L"V", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // "hello" is 5 characters plus the terminator, so 6 wide characters.
  EXPECT_EQ(size, 6 * sizeof(wchar_t));
  wchar_t buf[6];
  DWORD small = 4;
  // 4 bytes is too small, so the call fails with ERROR_MORE_DATA and writes the needed size back
  // into small.
  EXPECT_EQ(RegQueryValueExW(ro, L"V", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &small), ERROR_MORE_DATA);
  EXPECT_EQ(small, size);
  EXPECT_EQ(RegQueryValueExW(ro, L"V", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, L"hello");

  // A key opened for reading cannot change; a key with subkeys is not deleted alone.
  DWORD one = 1;
  EXPECT_EQ(RegSetValueExW(ro, L"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExW(ro, L"new", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &tmp, nullptr), ERROR_ACCESS_DENIED);
  // A key that still has the subkey B cannot be removed alone by RegDeleteKeyW.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"A"), ERROR_ACCESS_DENIED);
  // Malformed paths.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"a\\\\b", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &tmp, nullptr),
            ERROR_INVALID_PARAMETER);
  // A control character such as a tab makes the name invalid.
  EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"tab\there", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &tmp, nullptr),
            ERROR_INVALID_PARAMETER);
  std::wstring deep = L"k";
  // The path ends up with 513 components, one k plus 512 more, which is past the depth limit.
  for (int i = 0; i < 512; ++i) deep += L"\\k";
  EXPECT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, deep.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &tmp, nullptr),
            ERROR_INVALID_PARAMETER);

  // A key deleted while open.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"A\\B", 0, KEY_ALL_ACCESS, &gone), ERROR_SUCCESS);
  // The key is deleted through another handle while gone still refers to it.
  EXPECT_EQ(RegDeleteKeyW(a, L"b"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(gone, L"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(RegCreateKeyExW(gone, L"c", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &tmp, nullptr), ERROR_KEY_DELETED);

  // Handles.
  EXPECT_EQ(RegCloseKey(gone), ERROR_SUCCESS);
  // Closing the same handle twice fails the second time.
  EXPECT_EQ(RegCloseKey(gone), ERROR_INVALID_HANDLE);
  // A value that no open ever returned is not accepted as a handle.
  EXPECT_EQ(RegQueryValueExW(reinterpret_cast<HKEY>(0x1234), L"v", nullptr, nullptr, nullptr, &size),
            ERROR_INVALID_HANDLE);
  RegCloseKey(ro);
  RegCloseKey(a);
}

TEST_F(RegistryStoreTest, DeleteTreeRemovesEverythingBelow) {
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"T\\a\\b\\c", L"", L"x"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"T", L"keep", L"y"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"T\\other", L"", L"z"), ERROR_SUCCESS);
  // The lower-case path still matches T\a; a, b and c go, while T, its own value and its other
  // subkey stay.
  EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"t\\A"), ERROR_SUCCESS);
  EXPECT_THAT(DumpStore(path_), ElementsAre("HKEY_CLASSES_ROOT\\T", "HKEY_CLASSES_ROOT\\T|keep=y",
                                            "HKEY_CLASSES_ROOT\\T\\other", "HKEY_CLASSES_ROOT\\T\\other|=z"));
  // With no subkey: the key's own values and subkeys go, the key stays.
  HKEY t = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"T", 0, KEY_ALL_ACCESS, &t), ERROR_SUCCESS);
  // A null subkey clears the key named by the handle itself.
  EXPECT_EQ(RegDeleteTreeW(t, nullptr), ERROR_SUCCESS);
  RegCloseKey(t);
  EXPECT_THAT(DumpStore(path_), ElementsAre("HKEY_CLASSES_ROOT\\T"));
}

TEST_F(RegistryStoreTest, NarrowCallsReadAndWriteUtf8) {
  HKEY k = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Caf\xc3\xa9", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
      ERROR_SUCCESS);
  const char text[] = "gr\xc3\xbc\xc3\x9f";
  DWORD flag = 1;
  // sizeof text counts the terminating null, so the stored data includes it.
  EXPECT_EQ(RegSetValueExA(k, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(k, "Flag", 0, REG_DWORD, reinterpret_cast<BYTE*>(&flag), 4), ERROR_SUCCESS);
  const char bad[] = "\xff\xfe";
  // Bytes that are not valid UTF-8 cannot be converted to wide text and are refused.
  EXPECT_EQ(RegSetValueExA(k, "Bad", 0, REG_SZ, reinterpret_cast<const BYTE*>(bad), 2), ERROR_INVALID_PARAMETER);
  RegCloseKey(k);

  HKEY r = nullptr;
  // The path is spelled in a different letter case than at creation and still opens.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "software\\CAF\xc3\x89", 0, KEY_READ, &r), ERROR_SUCCESS);
  char out[16] = {};
  DWORD size = sizeof out, type = 0;
  EXPECT_EQ(RegQueryValueExA(r, "text", nullptr, &type, reinterpret_cast<BYTE*>(out), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // The size is answered in narrow bytes, equal to what was written, not in the bytes of the wide
  // form.
  EXPECT_EQ(size, sizeof text);
  EXPECT_STREQ(out, text);
  DWORD got = 0;
  size = 4;
  EXPECT_EQ(RegQueryValueExA(r, "FLAG", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(got, 1u);
  // The wide form sees the same text.
  wchar_t wide[16] = {};
  size = sizeof wide;
  EXPECT_EQ(RegQueryValueExW(r, L"Text", nullptr, nullptr, reinterpret_cast<BYTE*>(wide), &size), ERROR_SUCCESS);
  EXPECT_STREQ(wide, L"gr\u00fc\u00df");
  RegCloseKey(r);
}

// A store file that cannot be parsed is reported with its file and line, for reading and
// writing alike, and is never overwritten.
TEST_F(RegistryStoreTest, DamagedStoreIsReportedAndLeftAsItIs) {
  // Each case gives the file text, the line the error must name and a piece of the expected
  // message.
  struct Case {
    const char* text;
    int line;
    const char* what;
  };
  const Case cases[] = {
      {"VX REGISTRY 1\n[HKEY_CLASSES_ROOT\\A]\n@=\"cut off", 3, "ends in the middle of a line"},
      {"VX REGISTRY 1\n[HKEY_CLASSES_ROOT\\A]\n@=\"x\"\n", 4, "missing END"},
      {"\n", 2, "empty file"},  // (a file of no bytes at all is an empty store)
      {"something else\n", 1, "not a registry store"},
      {"VX REGISTRY 1\n@=\"x\"\nEND\n", 2, "before the first key"},
      {"VX REGISTRY 1\n[HKEY_USERS\\A]\nEND\n", 2, "unknown hive"},
      {"VX REGISTRY 1\n[HKEY_CLASSES_ROOT\\A]\n\"v\"=\"a\\q\"\nEND\n", 3, "unknown escape"},
      {"VX REGISTRY 1\n[HKEY_CLASSES_ROOT\\A]\n\"v\"=dword:12\nEND\n", 3, "8 hexadecimal digits"},
      {"VX REGISTRY 1\n[HKEY_CLASSES_ROOT\\A]\n\"v\"=hex:1,2\nEND\n", 3, "hexadecimal bytes"},
      {"VX REGISTRY 1\n[HKEY_CLASSES_ROOT\\A\xff]\nEND\n", 2, "UTF-8"},
      {"VX REGISTRY 1\n[HKEY_CLASSES_ROOT\\A\\\\B]\nEND\n", 2, "invalid key name"},
      {"VX REGISTRY 1\nEND\n[HKEY_CLASSES_ROOT\\A]\n", 3, "after END"},
      {nullptr, 2, "nested too deep"},  // a path of 513 keys, made below
  };
  std::string deep = "VX REGISTRY 1\n[HKEY_CLASSES_ROOT";
  for (int i = 0; i < 513; ++i) deep += "\\k";
  deep += "]\nEND\n";
  for (Case c : cases) {
    // The null entry stands for the deep path built above, which needs a std::string to live long
    // enough.
    if (!c.text) c.text = deep.c_str();
    SCOPED_TRACE(std::string(c.text).substr(0, 60));
    WriteFile(c.text);
    HKEY k = nullptr;
    // A read on the damaged store answers ERROR_BADDB instead of acting as if the store were
    // empty.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"A", 0, KEY_READ, &k), ERROR_BADDB);
    // rfind with position 0 returns 0 only when the message starts with "path:line: ".
    EXPECT_EQ(RegistryLastErrorText().rfind(path_ + ":" + std::to_string(c.line) + ": ", 0), 0u)
        << RegistryLastErrorText();
    EXPECT_THAT(RegistryLastErrorText(), HasSubstr(c.what));
    EXPECT_EQ(SetString(HKEY_CLASSES_ROOT, L"New", L"", L"v"), ERROR_BADDB);
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, L"A"), ERROR_BADDB);
    // Neither the failed write nor the failed tree delete may replace the damaged file.
    EXPECT_EQ(ReadFile(), c.text);
  }
  // Once mended, the store works again and the error text is gone.
  std::remove(path_.c_str());
  // With the file gone the store starts empty, so the write succeeds and clears the last error
  // text.
  EXPECT_EQ(SetString(HKEY_CLASSES_ROOT, L"New", L"", L"v"), ERROR_SUCCESS);
  EXPECT_EQ(RegistryLastErrorText(), "");
}

TEST_F(RegistryStoreTest, EveryCutOffStoreIsRefused) {
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"K1\\Sub", L"name", L"value"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, L"K2", L"", L"x"), ERROR_SUCCESS);
  const std::string whole = ReadFile();
  // Each proper prefix, from 1 byte to one short of the whole, lacks at least the final END line.
  for (std::size_t n = 1; n < whole.size(); ++n) {  // 0 bytes is an empty store (see below)
    SCOPED_TRACE(n);
    WriteFile(whole.substr(0, n));
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"K2", 0, KEY_READ, &k), ERROR_BADDB);
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"K3", L"", L"y"), ERROR_BADDB);
    // A refused change must leave the cut-off file exactly as it was written.
    ASSERT_EQ(ReadFile(), whole.substr(0, n));
  }
}

TEST_F(RegistryStoreTest, ChangesLeaveNoScratchFiles) {
  for (int i = 0; i < 5; ++i) ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"K" + std::to_wstring(i), L"", L"v"), 0);
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // After five changes only the store and its lock file remain in the directory.
  EXPECT_THAT(names, ElementsAre("registry.txt", "registry.txt.lock"));
}

// Processes changing the store at the same moment never lose one another's keys.
TEST_F(RegistryStoreTest, ConcurrentProcessesKeepEveryKey) {
  constexpr int kProcesses = 4, kKeys = 25;
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child closes its copy of the write end so that its read sees end-of-file once the
      // parent closes its own.
      close(go[1]);
      char c;
      if (read(go[0], &c, 1) != 0) _exit(3);  // wait until the parent releases everyone at once
      for (int i = 0; i < kKeys; ++i) {
        std::wstring key = L"P" + std::to_wstring(p) + L"\\K" + std::to_wstring(i);
        if (SetString(HKEY_CLASSES_ROOT, key, L"n", std::to_wstring(i)) != ERROR_SUCCESS) _exit(1);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  // Closing the parent's write end gives every child end-of-file at the same moment, so their
  // writes overlap.
  close(go[0]);
  close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Exit codes 1 and 3 mark a failed change and an unexpected byte on the pipe.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // All 4 x 25 = 100 keys must exist; a change written over another process's change would show as
  // a missing key.
  for (int p = 0; p < kProcesses; ++p) {
    for (int i = 0; i < kKeys; ++i) {
      HKEY k = nullptr;
      std::wstring key = L"P" + std::to_wstring(p) + L"\\K" + std::to_wstring(i);
      EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
      if (k) RegCloseKey(k);
    }
  }
}

}  // namespace

namespace {

TEST_F(RegistryStoreTest, BatchWritesItsChangesOnceAtTheEnd) {
  {
    RegistryBatch batch;
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"B\\One", L"", L"1"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"B\\Two", L"", L"2"), ERROR_SUCCESS);
    {
      // Its end writes nothing, since only the outermost batch writes the file.
      RegistryBatch inner;  // nested: only the outermost writes
      ASSERT_EQ(RegDeleteKeyW(HKEY_CLASSES_ROOT, L"B\\One"), ERROR_SUCCESS);
    }
    // Calls inside the batch see its changes; the file does not have them yet.
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"B\\Two", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
    // The store file has never been written, so it must still not exist while the batch is open.
    EXPECT_FALSE(std::filesystem::exists(path_));
    // Commit writes every change of the batch at once, including the inner batch's deletion.
    EXPECT_EQ(batch.Commit(), ERROR_SUCCESS);
  }
  EXPECT_THAT(DumpStore(path_),
              ElementsAre("HKEY_CLASSES_ROOT\\B", "HKEY_CLASSES_ROOT\\B\\Two", "HKEY_CLASSES_ROOT\\B\\Two|=2"));
  // A batch on a damaged store answers the damage, and so does every call in it.
  WriteFile("VX REGISTRY 1\n");
  RegistryBatch batch;
  // Inside a batch a change to a damaged store still answers ERROR_BADDB.
  EXPECT_EQ(SetString(HKEY_CLASSES_ROOT, L"C", L"", L"1"), ERROR_BADDB);
  EXPECT_EQ(batch.Commit(), ERROR_BADDB);
  // Neither the refused change nor the commit may touch the damaged file.
  EXPECT_EQ(ReadFile(), "VX REGISTRY 1\n");
}

}  // namespace
