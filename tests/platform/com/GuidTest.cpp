#include <gtest/gtest.h>

#include "platform/com/com.h"

namespace {

TEST(Guid, ParsesBothCasesAndFormatsUpper) {
  constexpr GUID g = MakeGuid("{390F9E99-171D-4A3B-A185-A0E495BA86D0}");
  auto lower = ParseGuid(std::string_view("{390f9e99-171d-4a3b-a185-a0e495ba86d0}"));
  ASSERT_TRUE(lower);
  EXPECT_EQ(*lower, g);
  EXPECT_EQ(GuidToString(g), "{390F9E99-171D-4A3B-A185-A0E495BA86D0}");
  EXPECT_EQ(GuidToLowerString(g), "{390f9e99-171d-4a3b-a185-a0e495ba86d0}");
}

}  // namespace
