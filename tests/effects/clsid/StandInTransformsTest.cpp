#include <gtest/gtest.h>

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
  ASSERT_EQ(StandInTransforms().size(), ClsidConstants::size());
  for (const ClsidConstant& row : ClsidConstants()) EXPECT_TRUE(Creatable(row.clsid)) << row.name;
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
