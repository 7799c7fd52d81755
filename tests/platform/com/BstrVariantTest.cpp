/*
 * Exercises the length-prefixed BSTR functions, the Bstr owner over them, and VARIANT copy, clear
 * and type change, together with the Variant owner. The length comes from the prefix, not from a
 * terminator, so embedded zeros survive allocation, copies and views. A VARIANT copy duplicates a
 * string and adds a reference to an interface, and clearing undoes both. Conversions either give
 * the target type or leave the output empty with an error code. The fixed objects, interfaces and
 * the Thing class come from the shared test header.
 */
#include <gtest/gtest.h>

#include <cwchar>

#include "TestObjects.h"

namespace {

// SysStringLen reports characters while SysStringByteLen reports bytes. A zero is still stored
// after the last character, at index 5.
TEST(Bstr, KeepsItsLengthAndReadsNullAsEmpty) {
  BSTR s = SysAllocStringLen(L"ab\0cd", 5);  // embedded zero kept
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(SysStringLen(s), 5u);
  EXPECT_EQ(SysStringByteLen(s), 5u * sizeof(OLECHAR));
  EXPECT_EQ(s[5], L'\0');
  EXPECT_EQ(BstrView(s), std::wstring_view(L"ab\0cd", 5));
  SysFreeString(s);

  // Null goes in and null comes out. Each reader treats a null BSTR as a string of length 0, and
  // freeing null does nothing.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_TRUE(BstrView(nullptr).empty());
  SysFreeString(nullptr);

  // A null source with a length still allocates that many characters, all set to zero.
  BSTR zeros = SysAllocStringLen(nullptr, 3);
  ASSERT_NE(zeros, nullptr);
  EXPECT_EQ(SysStringLen(zeros), 3u);
  EXPECT_EQ(zeros[0], L'\0');
  EXPECT_EQ(zeros[2], L'\0');
  SysFreeString(zeros);

  // An empty string is a real allocation of length 0, not null, and it must be freed.
  BSTR empty = SysAllocString(L"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);

  // A length whose byte size does not fit the 32-bit prefix is refused, not wrapped.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x40000000u), nullptr);
}

TEST(Bstr, ReAllocReplacesAndFreesTheOldString) {
  BSTR s = SysAllocString(L"old");
  EXPECT_TRUE(SysReAllocString(&s, L"newer text"));
  EXPECT_EQ(BstrView(s), L"newer text");
  // A null source leaves a fresh empty string in place of the old one. It still has to be freed.
  EXPECT_TRUE(SysReAllocString(&s, nullptr));
  EXPECT_EQ(SysStringLen(s), 0u);
  SysFreeString(s);
  // Without an address to write to there is nothing to replace, so the call reports false.
  EXPECT_FALSE(SysReAllocString(nullptr, L"x"));
}

TEST(Bstr, OwnerCopiesMovesAndHandsOver) {
  Bstr a(L"title");
  Bstr b = a;  // deep copy
  EXPECT_NE(a.Get(), b.Get());
  EXPECT_EQ(b.View(), L"title");
  // Moving leaves the source null, and Empty reports true for a null string.
  Bstr c = std::move(a);
  EXPECT_EQ(a.Get(), nullptr);
  EXPECT_TRUE(a.Empty());
  EXPECT_EQ(c.Str(), L"title");

  BSTR out = nullptr;
  // CopyTo hands out a separate allocation that the caller then owns. With a null address it
  // returns E_POINTER.
  EXPECT_EQ(c.CopyTo(&out), S_OK);
  EXPECT_NE(out, c.Get());
  Bstr adopted = Bstr::Adopt(out);  // freed by the owner
  EXPECT_EQ(adopted.View(), L"title");
  EXPECT_EQ(c.CopyTo(nullptr), E_POINTER);

  // An [out] parameter filled through the owner frees what it held.
  *c.ReleaseAndGetAddressOf() = SysAllocString(L"other");
  EXPECT_EQ(c.View(), L"other");
  BSTR detached = c.Detach();
  EXPECT_EQ(c.Get(), nullptr);
  SysFreeString(detached);

  // Built from a view, the owner keeps the embedded zero, so its length is 3. Copy-assignment then
  // carries all three characters, not just those before the zero.
  Bstr fromView(std::wstring_view(L"x\0y", 3));
  EXPECT_EQ(fromView.Length(), 3u);
  b = fromView;
  EXPECT_EQ(b.Length(), 3u);
}

// VariantCopy frees whatever the destination held before writing the duplicate. Copying a variant
// onto itself must not free the string it is about to copy.
TEST(Variant, CopyDuplicatesAStringAndClearFreesIt) {
  VARIANT src;
  VariantInit(&src);
  EXPECT_EQ(src.vt, VT_EMPTY);
  src.vt = VT_BSTR;
  src.bstrVal = SysAllocString(L"caption");

  VARIANT dst;
  VariantInit(&dst);
  dst.vt = VT_BSTR;
  dst.bstrVal = SysAllocString(L"overwritten");  // freed by the copy
  ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
  EXPECT_EQ(dst.vt, VT_BSTR);
  EXPECT_NE(dst.bstrVal, src.bstrVal);
  EXPECT_EQ(BstrView(dst.bstrVal), L"caption");
  EXPECT_EQ(VariantCopy(&dst, &dst), S_OK);  // copying onto itself keeps the string
  EXPECT_EQ(BstrView(dst.bstrVal), L"caption");

  // Clearing frees the string and resets the type to VT_EMPTY. A null pointer gives E_INVALIDARG
  // instead of a crash.
  EXPECT_EQ(VariantClear(&dst), S_OK);
  EXPECT_EQ(dst.vt, VT_EMPTY);
  EXPECT_EQ(VariantClear(&src), S_OK);
  EXPECT_EQ(VariantClear(nullptr), E_INVALIDARG);
  EXPECT_EQ(VariantCopy(nullptr, &src), E_INVALIDARG);
}

// Each case pairs a way to fill the payload with a way to compare two payloads. VT_EMPTY has no
// payload, so its comparison always holds.
TEST(Variant, NumbersCopyByValue) {
  struct Case {
    VARTYPE vt;
    void (*fill)(VARIANT&);
    bool (*same)(const VARIANT&, const VARIANT&);
  };
  const Case cases[] = {
      {VT_EMPTY, [](VARIANT&) {}, [](const VARIANT&, const VARIANT&) { return true; }},
      {VT_I4, [](VARIANT& v) { v.lVal = -123456; }, [](const VARIANT& a, const VARIANT& b) { return a.lVal == b.lVal; }},
      {VT_R4, [](VARIANT& v) { v.fltVal = 0.1f; }, [](const VARIANT& a, const VARIANT& b) { return a.fltVal == b.fltVal; }},
      {VT_R8, [](VARIANT& v) { v.dblVal = 1e-300; }, [](const VARIANT& a, const VARIANT& b) { return a.dblVal == b.dblVal; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vt);
    VARIANT a, b;
    VariantInit(&a);
    VariantInit(&b);
    a.vt = c.vt;
    c.fill(a);
    ASSERT_EQ(VariantCopy(&b, &a), S_OK);
    EXPECT_EQ(b.vt, c.vt);
    EXPECT_TRUE(c.same(a, b));
    // Clearing is harmless for numeric types, and it keeps the loop the same for every case.
    VariantClear(&a);
    VariantClear(&b);
  }
}

// A copy adds a reference to the interface and a clear releases one. The count goes 1, 2, 1, and
// the object is gone after the second clear.
TEST(Variant, AnInterfaceIsReferencedByACopyAndReleasedByClear) {
  IUnknown* unk = nullptr;
  ASSERT_EQ(CreateComObject<Thing>(IID_IUnknown, reinterpret_cast<void**>(&unk)), S_OK);
  // The IUnknown pointer is treated as the IFooEx base before the cast down to Thing.
  auto* thing = static_cast<Thing*>(static_cast<IFooEx*>(unk));
  VARIANT a, b;
  VariantInit(&a);
  VariantInit(&b);
  a.vt = VT_UNKNOWN;
  a.punkVal = unk;  // takes the creation reference
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_EQ(thing->RefCount(), 2u);
  VariantClear(&b);
  EXPECT_EQ(thing->RefCount(), 1u);
  VariantClear(&a);
  EXPECT_EQ(Thing::alive, 0);
}

// The owner's copy allocates a new string. Assigning a number over it frees that string and
// switches the type.
TEST(Variant, OwnerCopiesDeeply) {
  Variant text(std::wstring_view(L"abc"));
  Variant copy = text;
  EXPECT_NE(copy.Get().bstrVal, text.Get().bstrVal);
  Variant number(LONG(7));
  copy = number;  // frees the string it held
  EXPECT_EQ(copy.Get().vt, VT_I4);
  EXPECT_EQ(copy.Get().lVal, 7);
  // Self-assignment must not clear the value before copying it.
  copy = copy;
  EXPECT_EQ(copy.Get().lVal, 7);
  EXPECT_EQ(Variant(1.5f).Get().vt, VT_R4);
  EXPECT_EQ(Variant(2.5).Get().vt, VT_R8);
}

// Each failing case expects the output to stay VT_EMPTY. Successful cases check only the field
// that belongs to the target type.
TEST(Variant, ChangeTypeConvertsNumbersAndText) {
  struct Case {
    Variant from;
    VARTYPE to;
    HRESULT hr;
    double number;        // expected for a numeric target
    const wchar_t* text;  // expected for a text target
  };
  // -2147483649 is one below the smallest LONG, and 1e40 is above the largest float, so both
  // overflow. Text that is not a number, or is empty, is a type mismatch.
  const Case cases[] = {
      {Variant(LONG(42)), VT_BSTR, S_OK, 0, L"42"},
      {Variant(0.5), VT_BSTR, S_OK, 0, L"0.5"},
      {Variant(std::wstring_view(L"1.25")), VT_R8, S_OK, 1.25, nullptr},
      {Variant(std::wstring_view(L"17")), VT_I4, S_OK, 17, nullptr},
      {Variant(std::wstring_view(L"abc")), VT_I4, DISP_E_TYPEMISMATCH, 0, nullptr},
      {Variant(std::wstring_view(L"")), VT_R8, DISP_E_TYPEMISMATCH, 0, nullptr},
      {Variant(LONG(3)), VT_R4, S_OK, 3, nullptr},
      // Integers round to the nearest, halves to even; out of range is an overflow.
      {Variant(2.5), VT_I4, S_OK, 2, nullptr},
      {Variant(3.5), VT_I4, S_OK, 4, nullptr},
      {Variant(-1.7), VT_I4, S_OK, -2, nullptr},
      {Variant(std::wstring_view(L"1e300")), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
      {Variant(-2147483649.0), VT_I4, DISP_E_OVERFLOW, 0, nullptr},
      {Variant(1e40), VT_R4, DISP_E_OVERFLOW, 0, nullptr},
  };
  for (const auto& c : cases) {
    // The trace is the case's position, worked out by pointer subtraction from the array start.
    SCOPED_TRACE(static_cast<int>(&c - cases));
    Variant out;
    EXPECT_EQ(VariantChangeType(out.Ptr(), &c.from.Get(), 0, c.to), c.hr);
    if (FAILED(c.hr)) {
      EXPECT_EQ(out.Get().vt, VT_EMPTY);
      continue;
    }
    ASSERT_EQ(out.Get().vt, c.to);
    if (c.to == VT_BSTR) {
      EXPECT_EQ(BstrView(out.Get().bstrVal), c.text);
    }
    if (c.to == VT_R8) {
      EXPECT_EQ(out.Get().dblVal, c.number);
    }
    if (c.to == VT_R4) {
      EXPECT_EQ(out.Get().fltVal, float(c.number));
    }
    if (c.to == VT_I4) {
      EXPECT_EQ(out.Get().lVal, LONG(c.number));
    }
  }
}

}  // namespace
