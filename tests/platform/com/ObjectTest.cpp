/*
 * Checks the reference counting and interface lookup of ComObject-based classes and of ComPtr.
 * Thing answers IFooEx, its base IFoo, and IBar. Each test follows the exact reference count
 * through QueryInterface, copies, moves, As, CopyTo, Detach and Attach. The fixture's teardown
 * checks that every Thing was destroyed exactly once. A second class answers one more interface
 * through the QueryOtherInterface hook, with a tear-off object that keeps its owner alive.
 */
#include <gtest/gtest.h>

#include "TestObjects.h"

namespace {

class ObjectTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(Thing::alive, 0) << "an object leaked or was freed twice"; }
};

// Each successful QueryInterface adds one reference: the owner, foo, bar, unk1 and unk2 make 5.
TEST_F(ObjectTest, QueryInterfaceAnswersEveryInterfaceOfTheChainAndKeepsIdentity) {
  IFooEx* fooEx = nullptr;
  ASSERT_EQ(CreateComObject<Thing>(IFooEx::iid, reinterpret_cast<void**>(&fooEx)), S_OK);
  ComPtr<IFooEx> owner = ComPtr<IFooEx>::Adopt(fooEx);
  EXPECT_EQ(static_cast<Thing*>(fooEx)->RefCount(), 1u);

  ComPtr<IFoo> foo;
  ComPtr<IBar> bar;
  ComPtr<IUnknown> unk1, unk2;
  ASSERT_EQ(fooEx->QueryInterface(foo.ReleaseAndGetAddressOf()), S_OK);  // base of a listed interface
  ASSERT_EQ(fooEx->QueryInterface(bar.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(foo->Foo(), 1);
  EXPECT_EQ(bar->Bar(), 3);
  // IUnknown is the same pointer whichever interface it is asked from.
  ASSERT_EQ(foo->QueryInterface(unk1.ReleaseAndGetAddressOf()), S_OK);
  ASSERT_EQ(bar->QueryInterface(unk2.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(unk1.Get(), unk2.Get());
  EXPECT_EQ(static_cast<Thing*>(fooEx)->RefCount(), 5u);
}

// The output is preset to a non-null value so the test can see that a failure writes null.
TEST_F(ObjectTest, QueryInterfaceFailuresClearTheOutputAndAddNoReference) {
  ComPtr<IFooEx> thing;
  ASSERT_EQ(CreateComObject<Thing>(IFooEx::iid, reinterpret_cast<void**>(thing.GetAddressOf())), S_OK);
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(thing->QueryInterface(INeverImplemented::iid, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(thing->QueryInterface(IFoo::iid, nullptr), E_POINTER);
  EXPECT_EQ(static_cast<Thing*>(thing.Get())->RefCount(), 1u);
  // Creation asking for a missing interface destroys the new object.
  out = reinterpret_cast<void*>(0x1);
  // Only the earlier object is still alive, so the failed creation left nothing behind.
  EXPECT_EQ(CreateComObject<Thing>(INeverImplemented::iid, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(Thing::alive, 1);
}

TEST_F(ObjectTest, ReleaseOfTheLastReferenceDestroysTheObject) {
  IBar* bar = nullptr;
  ASSERT_EQ(CreateComObject<Thing>(IBar::iid, reinterpret_cast<void**>(&bar)), S_OK);
  EXPECT_EQ(Thing::alive, 1);
  EXPECT_EQ(bar->AddRef(), 2u);
  EXPECT_EQ(bar->Release(), 1u);
  EXPECT_EQ(bar->Release(), 0u);
  EXPECT_EQ(Thing::alive, 0);
}

// Expected counts: adopting gives 1, the copy 2, the move still 2, the base conversion 3 and As 4.
// CopyTo brings it to 5, the Release back to 4, and clearing c to 3.
TEST_F(ObjectTest, ComPtrCountsItsReferences) {
  IFooEx* raw = nullptr;
  ASSERT_EQ(CreateComObject<Thing>(IFooEx::iid, reinterpret_cast<void**>(&raw)), S_OK);
  auto* thing = static_cast<Thing*>(raw);
  {
    ComPtr<IFooEx> a = ComPtr<IFooEx>::Adopt(raw);  // takes over the creation reference
    EXPECT_EQ(thing->RefCount(), 1u);
    ComPtr<IFooEx> b = a;  // copy adds
    EXPECT_EQ(thing->RefCount(), 2u);
    ComPtr<IFooEx> c = std::move(b);  // move does not
    EXPECT_EQ(thing->RefCount(), 2u);
    EXPECT_FALSE(b);
    ComPtr<IFoo> base = a;  // conversion to a base interface adds
    EXPECT_EQ(thing->RefCount(), 3u);
    ComPtr<IBar> bar;
    ASSERT_EQ(a.As(&bar), S_OK);
    EXPECT_EQ(thing->RefCount(), 4u);
    ComPtr<INeverImplemented> none;
    EXPECT_EQ(a.As(&none), E_NOINTERFACE);
    EXPECT_FALSE(none);
    IFooEx* out = nullptr;
    ASSERT_EQ(c.CopyTo(&out), S_OK);
    EXPECT_EQ(thing->RefCount(), 5u);
    out->Release();
    c = nullptr;
    EXPECT_EQ(thing->RefCount(), 3u);
    // Self-assignment keeps the object alive.
    a = a;
    EXPECT_EQ(thing->RefCount(), 3u);
    // Detach gives the reference up without releasing it, and Attach takes it back without adding
    // one, so the count stays 3.
    IFooEx* detached = a.Detach();
    EXPECT_FALSE(a);
    a.Attach(detached);
    EXPECT_EQ(thing->RefCount(), 3u);
  }
  EXPECT_EQ(Thing::alive, 0);
}

// An object that answers one more interface through the QueryInterface hook: a tear-off with a
// count of its own, which keeps its owner alive while it lives.
class TornOff;
// Keeps its own live-object counter so the owner's lifetime can be checked apart from the
// tear-off's.
class WithTearOff : public ComObject<WithTearOff, IFoo> {
 public:
  static inline std::atomic<int> alive{0};
  WithTearOff() { ++alive; }
  ~WithTearOff() override { --alive; }
  int Foo() override { return 1; }
  HRESULT QueryOtherInterface(REFIID riid, void** ppv);
};

// The tear-off's ComPtr to its owner adds one reference to the owner for as long as the tear-off
// lives.
class TornOff : public ComObject<TornOff, IBar> {
 public:
  explicit TornOff(WithTearOff* owner) : owner_(owner) {}
  int Bar() override { return 3; }

 private:
  ComPtr<WithTearOff> owner_;
};

// The output is cleared first, so both failure paths leave it null. Only IBar is answered, and
// each successful call makes a new tear-off.
HRESULT WithTearOff::QueryOtherInterface(REFIID riid, void** ppv) {
  *ppv = nullptr;
  if (riid != IBar::iid) return E_NOINTERFACE;
  // Allocation failure gives null here instead of throwing, and that becomes E_OUTOFMEMORY.
  TornOff* tearOff = new (std::nothrow) TornOff(this);
  if (!tearOff) return E_OUTOFMEMORY;
  *ppv = static_cast<IBar*>(tearOff);  // no reference of its own yet: QueryInterface adds it
  return S_OK;
}

// After foo is reset, the owner stays alive only through the tear-off's reference. Releasing bar
// at the end of the scope destroys the tear-off, which then releases the owner.
TEST_F(ObjectTest, AnInterfaceAnsweredByTheHookGetsItsReference) {
  {
    ComPtr<IFoo> foo;
    ASSERT_EQ(CreateComObject<WithTearOff>(IFoo::iid, reinterpret_cast<void**>(foo.GetAddressOf())), S_OK);
    ComPtr<IBar> bar;
    ASSERT_EQ(foo->QueryInterface(bar.ReleaseAndGetAddressOf()), S_OK);
    // The hook gives no reference, and QueryInterface adds the one that bar holds.
    EXPECT_EQ(static_cast<TornOff*>(bar.Get())->RefCount(), 1u);
    EXPECT_EQ(static_cast<WithTearOff*>(foo.Get())->RefCount(), 2u);  // the tear-off holds its owner
    foo.Reset();
    EXPECT_EQ(bar->Bar(), 3);
    EXPECT_EQ(WithTearOff::alive, 1);
    void* none = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(bar->QueryInterface(INeverImplemented::iid, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
  }
  EXPECT_EQ(WithTearOff::alive, 0);
}

}  // namespace
