#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "effects/ClsidConstants.h"

namespace {

TEST(ClsidConstants, EveryRowConvertsBackToItsText) {
  EXPECT_EQ(ClsidConstants::size(), 10u);
  std::set<GUID> seen;
  for (const ClsidConstant& row : ClsidConstants()) {
    GUID g{};
    EXPECT_EQ(StringToClsid(&g, row.text), &g);
    EXPECT_EQ(g, row.clsid) << row.name;
    EXPECT_EQ(ClsidToString(row.clsid), row.text) << row.name;  // all rows are upper case
    seen.insert(row.clsid);
  }
  EXPECT_EQ(seen.size(), 10u);
}

TEST(ClsidConstants, TextFormIsUpperCaseWithBraces) {
  EXPECT_EQ(ClsidToString(CLSID_PictureEffect), "{986644D1-6A97-4C23-8BA7-CD67B11463E1}");
  // The mixed-case spelling of the multi-effect names the same class and prints in upper case.
  GUID typed{};
  StringToClsid(&typed, "{AA478751-468A-41ab-9D97-263B6580FE8C}");
  EXPECT_EQ(typed, CLSID_TypedEffect);
  EXPECT_EQ(ClsidToString(typed), "{AA478751-468A-41AB-9D97-263B6580FE8C}");
  // Each call gives its own text.
  std::string first = ClsidToString(CLSID_ZebEffect);
  std::string second = ClsidToString(CLSID_TextEffect);
  EXPECT_EQ(first, "{AE5B5C4A-4721-4077-B148-29591ECBF609}");
  EXPECT_EQ(second, "{AA478771-468A-41AB-9D97-263B6580FE8C}");
}

TEST(ClsidConstants, TextThatIsNoClassIdentifierGivesTheNullOne) {
  const char* bad[] = {"", "986644D1-6A97-4C23-8BA7-CD67B11463E1", "{986644D1-6A97-4C23-8BA7-CD67B11463E}",
                       "{986644D1-6A97-4C23-8BA7-CD67B11463E1} ", "{G86644D1-6A97-4C23-8BA7-CD67B11463E1}",
                       nullptr};
  for (const char* text : bad) {
    GUID g = CLSID_ZebEffect;  // stale contents must not survive
    StringToClsid(&g, text);
    EXPECT_EQ(g, GUID_NULL) << (text ? text : "(null)");
  }
  // At most 50 characters are read: a long tail after a valid text is cut, and still refused.
  std::string longText = std::string(CLSID_ZebEffect_Text) + std::string(100, 'x');
  GUID g{};
  StringToClsid(&g, longText.c_str());
  EXPECT_EQ(g, GUID_NULL);
  EXPECT_EQ(StringToClsid(nullptr, CLSID_ZebEffect_Text), nullptr);
}

}  // namespace
