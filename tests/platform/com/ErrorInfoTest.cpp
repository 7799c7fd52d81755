// The thread's error information: what SetErrorInfo leaves, GetErrorInfo hands over once, and
// each thread holds its own.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "platform/com/Com.h"
#include "platform/com/ErrorInfo.h"
#include "platform/registry/Registry.h"
#include "platform/win32/CodePage.h"
#include "tests/common/Sanitizers.h"

namespace {

ComPtr<IErrorInfo> MakeError(const wchar_t* description) {
  ComPtr<ICreateErrorInfo> created;
  EXPECT_EQ(CreateErrorInfo(created.GetAddressOf()), S_OK);
  EXPECT_EQ(created->SetDescription(const_cast<wchar_t*>(description)), S_OK);
  EXPECT_EQ(created->SetSource(const_cast<wchar_t*>(L"Y31904_Zerlo")), S_OK);
  ComPtr<IErrorInfo> info;
  EXPECT_EQ(created->QueryInterface(info.GetAddressOf()), S_OK);
  return info;
}

std::wstring Description(IErrorInfo* info) {
  BSTR text = nullptr;
  EXPECT_EQ(info->GetDescription(&text), S_OK);
  std::wstring out(BstrView(text));
  SysFreeString(text);
  return out;
}

TEST(ErrorInfoTest, WhatIsSetIsHandedOverOnceAndTheLastSetWins) {
  ComPtr<IErrorInfo> taken;
  EXPECT_EQ(GetErrorInfo(0, taken.GetAddressOf()), S_FALSE);
  EXPECT_EQ(taken.Get(), nullptr);

  ASSERT_EQ(SetErrorInfo(0, MakeError(L"first").Get()), S_OK);
  ASSERT_EQ(SetErrorInfo(0, MakeError(L"second").Get()), S_OK);
  ASSERT_EQ(GetErrorInfo(0, taken.GetAddressOf()), S_OK);
  ASSERT_NE(taken.Get(), nullptr);
  EXPECT_EQ(Description(taken.Get()), L"second");
  BSTR source = nullptr;
  ASSERT_EQ(taken->GetSource(&source), S_OK);
  EXPECT_EQ(BstrView(source), L"Y31904_Zerlo");
  SysFreeString(source);

  ComPtr<IErrorInfo> again;
  EXPECT_EQ(GetErrorInfo(0, again.GetAddressOf()), S_FALSE);
  EXPECT_EQ(again.Get(), nullptr);
}

TEST(ErrorInfoTest, NullClearsAndReservedMustBeZero) {
  ASSERT_EQ(SetErrorInfo(0, MakeError(L"stale").Get()), S_OK);
  EXPECT_EQ(SetErrorInfo(0, nullptr), S_OK);
  ComPtr<IErrorInfo> taken;
  EXPECT_EQ(GetErrorInfo(0, taken.GetAddressOf()), S_FALSE);
  EXPECT_EQ(SetErrorInfo(1, nullptr), E_INVALIDARG);
  EXPECT_EQ(GetErrorInfo(0, nullptr), E_POINTER);
  EXPECT_EQ(CreateErrorInfo(nullptr), E_POINTER);
}

// The thread holds a reference of its own: the object outlives the setter's pointer and is
// released when replaced (no leak under the sanitizer).
TEST(ErrorInfoTest, EachThreadHoldsItsOwn) {
  ASSERT_EQ(SetErrorInfo(0, MakeError(L"main").Get()), S_OK);
  bool otherHadNone = false;
  std::thread other([&] {
    ComPtr<IErrorInfo> taken;
    otherHadNone = GetErrorInfo(0, taken.GetAddressOf()) == S_FALSE;
    // Left set when the thread ends: the thread lets go of it.
    SetErrorInfo(0, MakeError(L"other").Get());
  });
  other.join();
  EXPECT_TRUE(otherHadNone);
  ComPtr<IErrorInfo> taken;
  ASSERT_EQ(GetErrorInfo(0, taken.GetAddressOf()), S_OK);
  EXPECT_EQ(Description(taken.Get()), L"main");
}

// Takes every byte the allocator can still give under the address-space cap (a list threaded
// through the blocks themselves, so that keeping them takes nothing more).
void ExhaustMemory() {
  void* blocks = nullptr;
  const auto take = [&](std::size_t size) {
    while (void* p = std::malloc(size)) {
      *static_cast<void**>(p) = blocks;
      blocks = p;
    }
  };
  for (std::size_t size = std::size_t{1} << 20; size > 1024; size /= 2) take(size);
  // Every small size class too, whose free blocks are kept apart from the others'.
  for (std::size_t size = 1024; size >= 8; size -= 8) take(size);
}

// A thread's first use of the thread records of the platform (the error object, the code-page
// converters, the registry's last error text) where memory has run out, in a child whose address
// space is capped: each answers (a held error object, or std::bad_alloc) and the child ends
// normally. A thread_local record with a destructor would have the C library allocate for it on
// that first use and end the child with "failed to register TLS destructor" (SIGABRT).
TEST(ErrorInfoTest, AThreadsFirstUseOfARecordWhereMemoryHasRunOutDoesNotAbort) {
  if (testenv::kUnderSanitizer) GTEST_SKIP() << "the sanitizer's allocator takes the capped address space";
  enum class Record { ErrorObject, CodePages, RegistryText };
  for (const Record record : {Record::ErrorObject, Record::CodePages, Record::RegistryText}) {
    SCOPED_TRACE(static_cast<int>(record));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ComPtr<IErrorInfo> info = MakeError(L"made before");
      int answer = 1;
      // The thread starts (its stack mapped) before the cap; it first uses the record after.
      bool go = false, done = false;
      std::thread user([&] {
        while (!__atomic_load_n(&go, __ATOMIC_ACQUIRE)) sched_yield();
        ExhaustMemory();
        switch (record) {
          case Record::ErrorObject: {
            ComPtr<IErrorInfo> taken;
            if (SetErrorInfo(0, info.Get()) == S_OK && GetErrorInfo(0, taken.GetAddressOf()) == S_OK &&
                taken.Get() == info.Get())
              answer = 0;
            break;
          }
          case Record::CodePages:
            try {
              MultiByteToWide("caf\xE9", 1252);
              answer = 0;  // the converter was already made, or memory was found for it
            } catch (const std::bad_alloc&) {
              answer = 0;
            }
            break;
          case Record::RegistryText:
            try {
              answer = RegistryLastErrorText().empty() ? 0 : 2;
            } catch (const std::bad_alloc&) {
              answer = 0;
            }
            break;
        }
        __atomic_store_n(&done, true, __ATOMIC_RELEASE);
      });
      rlimit cap{};
      getrlimit(RLIMIT_AS, &cap);
      // The cap: what the process maps now, and a little more.
      long pages = 0;
      if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
      }
      cap.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 20);
      if (pages == 0 || setrlimit(RLIMIT_AS, &cap) != 0) _exit(3);
      __atomic_store_n(&go, true, __ATOMIC_RELEASE);
      user.join();
      _exit(__atomic_load_n(&done, __ATOMIC_ACQUIRE) ? answer : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
  }
}

}  // namespace
