#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "effects/ClsidConstants.h"

namespace {

// The ten identifiers as the registry and the data files spell them.
struct Literal {
  const CLSID& clsid;
  const char* name;
  const char* text;
};
const Literal kLiterals[] = {
    {CLSID_ZebEffect, "CLSID_ZebEffect", "{AE5B5C4A-4721-4077-B148-29591ECBF609}"},
    {CLSID_TextEffect, "CLSID_TextEffect", "{AA478771-468A-41AB-9D97-263B6580FE8C}"},
    {CLSID_PictureEffect, "CLSID_PictureEffect", "{986644D1-6A97-4C23-8BA7-CD67B11463E1}"},
    {CLSID_TypedEffect, "CLSID_TypedEffect", "{AA478751-468A-41AB-9D97-263B6580FE8C}"},
    {CLSID_CartoonEffect, "CLSID_CartoonEffect", "{83FA6AF5-5751-4783-8CE6-3F8A3320E154}"},
    {CLSID_NeonEffect, "CLSID_NeonEffect", "{46754C1C-1AEC-4EDC-A735-527FAEDB28F2}"},
    {CLSID_FilmNoirEffect, "CLSID_FilmNoirEffect", "{7E002E7C-1050-47DB-919A-8B7E09CA78F2}"},
    {CLSID_PencilDrawingEffect, "CLSID_PencilDrawingEffect", "{78AEE122-5292-4064-BC61-52B8B1C31E0E}"},
    {CLSID_WaterColorEffect, "CLSID_WaterColorEffect", "{5897C539-6B62-40AD-A630-A349FFEF9731}"},
    {CLSID_CharcoalEffect, "CLSID_CharcoalEffect", "{A7A9F00D-472C-49B3-A808-552E9A2B11AE}"},
};

TEST(ClsidConstants, EachIdentifierIsItsLiteralText) {
  const ClsidConstant* row = ClsidConstants::begin();
  for (const Literal& l : kLiterals) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(ClsidToString(l.clsid), l.text);
    ASSERT_NE(row, ClsidConstants::end());
    EXPECT_STREQ(row->name, l.name);
    EXPECT_STREQ(row->text, l.text);
    EXPECT_EQ(row->clsid, l.clsid);
    ++row;
  }
  EXPECT_EQ(row, ClsidConstants::end());

  // The fields of one identifier, read off its text: Data1, Data2, Data3, then eight bytes.
  EXPECT_EQ(CLSID_ZebEffect.Data1, 0xAE5B5C4Au);
  EXPECT_EQ(CLSID_ZebEffect.Data2, 0x4721u);
  EXPECT_EQ(CLSID_ZebEffect.Data3, 0x4077u);
  const unsigned char tail[8] = {0xB1, 0x48, 0x29, 0x59, 0x1E, 0xCB, 0xF6, 0x09};
  EXPECT_EQ(std::memcmp(CLSID_ZebEffect.Data4, tail, 8), 0);
}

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
