#include <gtest/gtest.h>

#include <string>

#include "platform/com/Com.h"

namespace {

TEST(Guid, ParsesBothCasesAndFormatsUpper) {
  constexpr GUID g = MakeGuid("{390F9E99-171D-4A3B-A185-A0E495BA86D0}");
  auto lower = ParseGuid(std::string_view("{390f9e99-171d-4a3b-a185-a0e495ba86d0}"));
  ASSERT_TRUE(lower);
  EXPECT_EQ(*lower, g);
  EXPECT_EQ(GuidToString(g), "{390F9E99-171D-4A3B-A185-A0E495BA86D0}");
  EXPECT_EQ(GuidToLowerString(g), "{390f9e99-171d-4a3b-a185-a0e495ba86d0}");
}

TEST(Guid, TextRoundTrips) {
  struct Case {
    const char* text;
    const char* upper;
  };
  const Case cases[] = {
      {"{00000000-0000-0000-C000-000000000046}", "{00000000-0000-0000-C000-000000000046}"},
      {"{ffffffff-ffff-ffff-ffff-ffffffffffff}", "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
      {"{12345678-9aBc-DeF0-0a1B-2c3D4e5F6a7B}", "{12345678-9ABC-DEF0-0A1B-2C3D4E5F6A7B}"},
      {"{00000000-0000-0000-0000-000000000000}", "{00000000-0000-0000-0000-000000000000}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto g = ParseGuid(std::string_view(c.text));
    ASSERT_TRUE(g);
    EXPECT_EQ(GuidToString(*g), c.upper);
    // The wide forms agree with the narrow ones.
    std::wstring wide(c.text, c.text + 38);
    auto w = ParseGuid(std::wstring_view(wide));
    ASSERT_TRUE(w);
    EXPECT_EQ(*w, *g);
    CLSID viaPlatform{};
    EXPECT_EQ(CLSIDFromString(wide.c_str(), &viaPlatform), S_OK);
    EXPECT_EQ(viaPlatform, *g);
    wchar_t buffer[39];
    EXPECT_EQ(StringFromGUID2(*g, buffer, 39), 39);
    EXPECT_EQ(std::wstring(buffer), GuidToWString(*g));
    EXPECT_EQ(ParseGuid(GuidToString(*g)), g);
  }
  // Field order: Data1 is the first eight digits, Data4 the last sixteen, in text order.
  constexpr GUID g = MakeGuid("{01020304-0506-0708-090A-0B0C0D0E0F10}");
  EXPECT_EQ(g.Data1, 0x01020304u);
  EXPECT_EQ(g.Data2, 0x0506);
  EXPECT_EQ(g.Data3, 0x0708);
  EXPECT_EQ(g.Data4[0], 0x09);
  EXPECT_EQ(g.Data4[7], 0x10);
}

TEST(Guid, MalformedTextIsRefusedAndLeavesTheOutputUntouched) {
  const std::string cases[] = {
      "",
      "390F9E99-171D-4A3B-A185-A0E495BA86D0",     // no braces
      "{390F9E99-171D-4A3B-A185-A0E495BA86D0",    // no closing brace
      "(390F9E99-171D-4A3B-A185-A0E495BA86D0)",   // wrong brackets
      "{390F9E99-171D-4A3B-A185-A0E495BA86D0}x",  // trailing text
      " {390F9E99-171D-4A3B-A185-A0E495BA86D0}",  // leading space
      "{390F9E9-171D-4A3B-A185-A0E495BA86D00}",   // dash in the wrong place
      "{390F9E99171D-4A3B-A185-A0E495BA86D0-}",   // dash moved to the end
      "{390F9E99-171D-4A3B-A185-A0E495BA86DG}",   // not a hex digit
      "{390F9E99-171D-4A3B-A185-A0E495BA86 0}",   // space inside
      "{390F9E99-171D-4A3B-A185+A0E495BA86D0}",   // wrong separator
      "{0x0F9E99-171D-4A3B-A185-A0E495BA86D0}",   // a C prefix
      std::string("{390F9E99-171D-4A3B-A185-A0E495BA\0\0D0}", 38),  // embedded zeros
  };
  const CLSID sentinel = MakeGuid("{11111111-2222-3333-4444-555555555555}");
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseGuid(std::string_view(text)));
    std::wstring wide(text.begin(), text.end());
    EXPECT_FALSE(ParseGuid(std::wstring_view(wide)));
    CLSID out = sentinel;
    EXPECT_EQ(CLSIDFromString(wide.c_str(), &out), CO_E_CLASSSTRING);
    EXPECT_EQ(out, sentinel);
  }
  // A wide character whose low byte is a hex digit is not a hex digit.
  std::wstring wide = L"{390F9E99-171D-4A3B-A185-A0E495BA86D0}";
  wide[5] = L'\x0141';  // low byte 0x41, an 'A'
  EXPECT_FALSE(ParseGuid(std::wstring_view(wide)));
  wide[5] = L'\xFF11';  // a full-width digit one
  EXPECT_FALSE(ParseGuid(std::wstring_view(wide)));
}

TEST(Guid, StringFromGuidNeedsRoomForTheTerminator) {
  wchar_t buffer[39];
  EXPECT_EQ(StringFromGUID2(IID_IUnknown, buffer, 38), 0);
  EXPECT_EQ(StringFromGUID2(IID_IUnknown, nullptr, 39), 0);
  EXPECT_EQ(StringFromGUID2(IID_IUnknown, buffer, 39), 39);
  EXPECT_EQ(std::wstring(buffer), L"{00000000-0000-0000-C000-000000000046}");
}

}  // namespace
