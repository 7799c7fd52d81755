#include <gtest/gtest.h>

#include <iterator>

#include "effects/ClsidConstants.h"
#include "effects/TransformProperties.h"
#include "host/StandInTransforms.h"

namespace {

// The two probes a style makes of a transform.
bool Creatable(const CLSID& c) {
  IDispatch* d = nullptr;
  if (FAILED(CoCreateInstance(c, nullptr, CLSCTX_ALL, IID_IDispatch, reinterpret_cast<void**>(&d)))) return false;
  d->Release();
  return true;
}

bool Knows(const CLSID& c, const wchar_t* name) {
  ComPtr<IDispatch> d;
  if (FAILED(CoCreateInstance(c, nullptr, CLSCTX_ALL, IID_IDispatch,
                              reinterpret_cast<void**>(d.ReleaseAndGetAddressOf()))))
    return false;
  std::wstring copy(name);
  LPOLESTR names[] = {copy.data()};
  DISPID id = 0;
  return SUCCEEDED(d->GetIDsOfNames(IID_IUnknown, names, 1, 0x800, &id));
}

class StandIns : public ::testing::Test {
 protected:
  void TearDown() override { RevokeStandInTransforms(); }
};

TEST_F(StandIns, AnswerTheProbesAsOnAFullInstallation) {
  RegisterStandInTransforms();
  // One stand-in for each of the ten transforms, in the table's order.
  const char* const names[] = {"CLSID_ZebEffect",     "CLSID_TextEffect",          "CLSID_PictureEffect",
                               "CLSID_TypedEffect",   "CLSID_CartoonEffect",       "CLSID_NeonEffect",
                               "CLSID_FilmNoirEffect", "CLSID_PencilDrawingEffect", "CLSID_WaterColorEffect",
                               "CLSID_CharcoalEffect"};
  ASSERT_EQ(StandInTransforms().size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const StandInTransform& t = StandInTransforms()[i];
    EXPECT_STREQ(t.name, names[i]);
    EXPECT_TRUE(Creatable(t.clsid)) << t.name;
  }
  // Spot checks by the registry text, not through the constants.
  GUID cartoon{};
  StringToClsid(&cartoon, "{83FA6AF5-5751-4783-8CE6-3F8A3320E154}");
  EXPECT_TRUE(Creatable(cartoon));
  EXPECT_TRUE(Knows(cartoon, L"Progress"));
  EXPECT_FALSE(Knows(cartoon, L"AutoResize"));
  EXPECT_TRUE(Knows(CLSID_TextEffect, L"AutoResize"));
  EXPECT_TRUE(Knows(CLSID_TextEffect, L"autoresize"));  // automation names ignore letter case
  EXPECT_FALSE(Knows(CLSID_PictureEffect, L"AutoResize"));
  EXPECT_TRUE(Knows(CLSID_CharcoalEffect, L"FxType"));
  EXPECT_TRUE(Knows(CLSID_ZebEffect, L"ZebPath"));
  EXPECT_TRUE(Knows(CLSID_TypedEffect, L"SloMoFactor"));
  EXPECT_TRUE(Knows(CLSID_NeonEffect, L"Progress"));  // every transform takes the timing properties
  EXPECT_FALSE(Knows(CLSID_NeonEffect, L"FxType"));
}

TEST_F(StandIns, ATestCanLeaveOneOut) {
  RegisterStandInTransforms({CLSID_CharcoalEffect, CLSID_TextEffect});
  EXPECT_FALSE(Creatable(CLSID_CharcoalEffect));
  EXPECT_FALSE(Knows(CLSID_TextEffect, L"AutoResize"));
  EXPECT_TRUE(Creatable(CLSID_PictureEffect));
  // Registering again with nothing left out brings them back; revoking removes all.
  RegisterStandInTransforms();
  EXPECT_TRUE(Creatable(CLSID_CharcoalEffect));
  RevokeStandInTransforms();
  EXPECT_FALSE(Creatable(CLSID_PictureEffect));
}

}  // namespace
