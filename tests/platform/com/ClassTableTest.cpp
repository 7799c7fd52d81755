/*
 * A fixture registers a creator for Thing under one class id before each test and revokes it
 * afterwards, then checks that no Thing is left. The tests cover creation through
 * CoCreateInstance, each refusal code, revocation, replacing a creator with a later registration,
 * and CoTaskMem allocation.
 */
#include <gtest/gtest.h>

#include "TestObjects.h"

namespace {

constexpr CLSID CLSID_Thing = MakeGuid("{6A1F0C10-0000-4000-8000-000000000010}");
// This id is never registered, so asking for it gives REGDB_E_CLASSNOTREG.
constexpr CLSID CLSID_Unknown = MakeGuid("{6A1F0C10-0000-4000-8000-000000000011}");

class ClassTableTest : public ::testing::Test {
 protected:
  void SetUp() override { CoRegisterInProcClass(CLSID_Thing, NonAggregatingCreator<Thing>()); }
  void TearDown() override {
    CoRevokeInProcClass(CLSID_Thing);
    EXPECT_EQ(Thing::alive, 0);
  }
};

TEST_F(ClassTableTest, CreatesARegisteredClass) {
  ComPtr<IBar> bar;
  ASSERT_EQ(CoCreateInstance(CLSID_Thing, bar.GetAddressOf()), S_OK);
  EXPECT_EQ(bar->Bar(), 3);
  EXPECT_EQ(static_cast<Thing*>(bar.Get())->RefCount(), 1u);
  EXPECT_TRUE(CoIsClassRegistered(CLSID_Thing));
}

// The output is preset to a non-null value, so each refusal must be seen to write null.
// Thing::alive stays at 1, counting only the object used as the outer one.
TEST_F(ClassTableTest, RefusalsLeaveNoObjectAndANullOutput) {
  struct Case {
    const char* what;
    CLSID clsid;
    bool outer;
    DWORD context;
    IID iid;
    HRESULT expected;
  };
  const Case cases[] = {
      {"unknown class", CLSID_Unknown, false, CLSCTX_INPROC_SERVER, IFoo::iid, REGDB_E_CLASSNOTREG},
      {"aggregation", CLSID_Thing, true, CLSCTX_INPROC_SERVER, IFoo::iid, CLASS_E_NOAGGREGATION},
      {"out of process only", CLSID_Thing, false, CLSCTX_LOCAL_SERVER, IFoo::iid, REGDB_E_CLASSNOTREG},
      {"missing interface", CLSID_Thing, false, CLSCTX_ALL, INeverImplemented::iid, E_NOINTERFACE},
  };
  ComPtr<IBar> outer;
  ASSERT_EQ(CoCreateInstance(CLSID_Thing, outer.GetAddressOf()), S_OK);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CoCreateInstance(c.clsid, c.outer ? outer.Get() : nullptr, c.context, c.iid, &out), c.expected);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Thing::alive, 1);
  }
  // With no output pointer the call returns E_POINTER.
  EXPECT_EQ(CoCreateInstance(CLSID_Thing, nullptr, CLSCTX_ALL, IFoo::iid, nullptr), E_POINTER);
}

// Revoking reports whether the id was present, so a second revoke returns false.
TEST_F(ClassTableTest, ARevokedClassIsNoLongerFound) {
  EXPECT_TRUE(CoRevokeInProcClass(CLSID_Thing));
  EXPECT_FALSE(CoRevokeInProcClass(CLSID_Thing));
  EXPECT_FALSE(CoIsClassRegistered(CLSID_Thing));
  ComPtr<IFoo> foo;
  EXPECT_EQ(CoCreateInstance(CLSID_Thing, foo.GetAddressOf()), REGDB_E_CLASSNOTREG);
}

// The later registration replaces the earlier one. Its failure code is returned as is, and the
// creator runs once per request.
TEST_F(ClassTableTest, RegisteringAgainReplacesTheCreator) {
  int calls = 0;
  CoRegisterInProcClass(CLSID_Thing, [&calls](IUnknown*, REFIID, void** ppv) {
    ++calls;
    *ppv = nullptr;
    return E_OUTOFMEMORY;
  });
  ComPtr<IFoo> foo;
  EXPECT_EQ(CoCreateInstance(CLSID_Thing, foo.GetAddressOf()), E_OUTOFMEMORY);
  EXPECT_EQ(calls, 1);
}

// Zero bytes still give a non-null block that must be freed. Freeing null does nothing.
TEST(CoTaskMem, AllocatesEvenForZeroBytesAndFreesNull) {
  void* p = CoTaskMemAlloc(0);
  EXPECT_NE(p, nullptr);
  CoTaskMemFree(p);
  auto* q = static_cast<char*>(CoTaskMemAlloc(64));
  ASSERT_NE(q, nullptr);
  q[63] = 'x';
  CoTaskMemFree(q);
  CoTaskMemFree(nullptr);
}

}  // namespace
