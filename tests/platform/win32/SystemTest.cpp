/*
 * Tests the platform layer's system calls: the temporary folder taken from TMPDIR, free disk
 * space, the path of the module that holds an address and its test override, reentrant critical
 * sections, and key state. ScopedEnv changes one environment variable for the length of a scope
 * and puts the old value back, so cases that set TMPDIR do not leak into one another. The
 * Win32-style calls are checked next to the helpers they mirror, including how each reports a
 * buffer that is too small.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/com/Bstr.h"
#include "platform/win32/Win32.h"
#include "testing/TestSeams.h"

namespace {

// Sets or clears an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  // The old value is copied before anything is changed; a null value unsets the variable instead
  // of setting it empty.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  // Empty when the variable was unset to begin with, so the destructor unsets it instead of
  // setting it.
  std::optional<std::string> old_;
};

TEST(TempFolder, ComesFromTmpdirElseTmpAndEndsWithASlash) {
  struct Case {
    const char* tmpdir;
    const char* expected;
  };
  // An empty TMPDIR counts as unset, and a trailing slash is added only when one is missing.
  const Case cases[] = {
      {nullptr, "/tmp/"},
      {"", "/tmp/"},
      {"/var/scratch", "/var/scratch/"},
      {"/var/scratch/", "/var/scratch/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpdir ? c.tmpdir : "(unset)");
    ScopedEnv env("TMPDIR", c.tmpdir);
    EXPECT_EQ(TempFolder(), c.expected);
    char buffer[64];
    // On success the answer is the length without the terminator.
    EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), std::strlen(c.expected));
    EXPECT_STREQ(buffer, c.expected);
    wchar_t wide[64];
    EXPECT_EQ(GetTempPathW(64, wide), std::strlen(c.expected));
  }
  ScopedEnv env("TMPDIR", "/var/scratch");
  char small[4] = "abc";
  EXPECT_EQ(GetTempPathA(sizeof small, small), 14u);  // the size needed, terminator included
  // A buffer that is too small is left untouched.
  EXPECT_STREQ(small, "abc");
}

// Free space must fit inside the disk's totals, the out-pointers may be null, and a missing folder
// fails with ERROR_PATH_NOT_FOUND.
TEST(FreeSpace, IsReportedForAFolderAndRefusedForAMissingOne) {
  std::string folder = TempFolder();
  auto free = FreeBytesAvailable(folder);
  ASSERT_TRUE(free);
  ULARGE_INTEGER avail{}, total{}, totalFree{};
  ASSERT_TRUE(GetDiskFreeSpaceExA(folder.c_str(), &avail, &total, &totalFree));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_LE(avail.QuadPart, totalFree.QuadPart);
  EXPECT_LE(totalFree.QuadPart, total.QuadPart);
  EXPECT_TRUE(GetDiskFreeSpaceExA(folder.c_str(), nullptr, nullptr, nullptr));
  EXPECT_TRUE(GetDiskFreeSpaceExW(L"/", &avail, nullptr, nullptr));

  EXPECT_FALSE(FreeBytesAvailable("/no/such/folder/here"));
  SetLastError(0);
  EXPECT_FALSE(GetDiskFreeSpaceExA("/no/such/folder/here", &avail, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// An address known to lie in the test executable itself.
void FunctionInTheTestProgram() {}

TEST(ModulePath, NamesTheModuleThatHoldsAnAddress) {
  // The kernel's link for the running process gives the executable's own path to compare with.
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&FunctionInTheTestProgram)), self);
  // A null address stands for the main program.
  EXPECT_EQ(ModulePathOf(nullptr), self);

  // A function of the platform library lies in its shared object, by absolute path.
  std::string platform = ModulePathOf(reinterpret_cast<const void*>(&SysFreeString));
  EXPECT_EQ(std::filesystem::path(platform).filename(), "libvxplatform.so");
  EXPECT_TRUE(std::filesystem::path(platform).is_absolute());

  int onTheStack = 0;
  // A stack address lies in no loaded module: the helper answers with an empty string and
  // GetModuleFileNameA with 0 and ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(ModulePathOf(&onTheStack), "");
  SetLastError(0);
  char buffer[16];
  EXPECT_EQ(GetModuleFileNameA(&onTheStack, buffer, sizeof buffer), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

// While the override is set, every lookup, including a null module, gives that path; 28 is its
// length without the terminator.
TEST(ModulePath, TheOverrideStandsInForEveryModuleUntilCleared) {
  testseams::SetModulePath("/opt/styles/Y31903_Bramel.so");
  EXPECT_EQ(ModulePathOf(reinterpret_cast<const void*>(&FunctionInTheTestProgram)), "/opt/styles/Y31903_Bramel.so");
  char buffer[64];
  EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, sizeof buffer), 28u);
  EXPECT_STREQ(buffer, "/opt/styles/Y31903_Bramel.so");
  wchar_t wide[64];
  EXPECT_EQ(GetModuleFileNameW(nullptr, wide, 64), 28u);
  EXPECT_STREQ(wide, L"/opt/styles/Y31903_Bramel.so");

  // Truncated: the first size - 1 characters, a terminator, the size as the answer.
  char small[8];
  SetLastError(0);
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 8u);
  EXPECT_STREQ(small, "/opt/st");
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);

  // An empty path clears the override, so lookups report the real module again.
  testseams::SetModulePath("");
  EXPECT_NE(ModulePathOf(nullptr), "/opt/styles/Y31903_Bramel.so");
}

// Names are returned unchanged; a buffer of 4 gets the needed size, 9 characters plus the
// terminator, so 10, and a null name gives 0.
TEST(ModulePath, LongPathNamesAreTheNamesThemselves) {
  char out[32];
  EXPECT_EQ(GetLongPathNameA("/a/b/c.so", out, sizeof out), 9u);
  EXPECT_STREQ(out, "/a/b/c.so");
  EXPECT_EQ(GetLongPathNameA("/a/b/c.so", out, 4), 10u);
  EXPECT_EQ(GetLongPathNameA(nullptr, out, 4), 0u);
}

// The owner enters twice and leaves once, so the section is still held and the other thread must
// stay blocked; the second leave lets it in.
TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);  // the owner may enter again
  std::atomic<bool> otherEntered{false};
  std::thread other([&] {
    EnterCriticalSection(&cs);
    otherEntered = true;
    LeaveCriticalSection(&cs);
  });
  LeaveCriticalSection(&cs);
  // The pause gives the other thread time to try; this only shows that it did not get in during
  // that window.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(otherEntered);  // still held once
  LeaveCriticalSection(&cs);
  other.join();
  EXPECT_TRUE(otherEntered);

  // Counting from several threads under the lock loses no increment.
  long counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int k = 0; k < 10000; ++k) {
        EnterCriticalSection(&cs);
        ++counter;
        LeaveCriticalSection(&cs);
      }
    });
  for (auto& t : threads) t.join();
  // Four threads that each add 10000 must reach exactly 4 times 10000.
  EXPECT_EQ(counter, 40000);
  DeleteCriticalSection(&cs);
}

// In this environment every key, toggle keys included, reads as 0.
TEST(Keyboard, EveryKeyReadsOff) {
  for (int key : {VK_NUMLOCK, VK_CAPITAL, VK_SCROLL, VK_SHIFT, VK_CONTROL, int('A')}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(GetKeyState(key), 0);
  }
}

}  // namespace
