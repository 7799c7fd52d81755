// The thread's error information: what SetErrorInfo leaves, GetErrorInfo hands over once, and
// each thread holds its own.
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/Com.h"
#include "platform/com/ErrorInfo.h"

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

}  // namespace
