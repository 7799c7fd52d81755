// VARIANT for the types the system passes: empty, 32-bit integer, float, double, BSTR, plus
// boolean, unsigned integer and interface pointers for completeness of copies.
#pragma once

#include <string_view>

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

using VARTYPE = std::uint16_t;
enum : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_BOOL = 11,
  VT_UNKNOWN = 13,
  VT_UI4 = 19,
  VT_INT = 22,
  VT_UINT = 23,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    ULONG ulVal;
    SHORT iVal;
    INT intVal;
    UINT uintVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
  };
};
static_assert(sizeof(VARIANT) == 16 || sizeof(VARIANT) == 24);
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* v);
// Frees what the variant owns (a BSTR, an interface reference) and leaves it empty.
HRESULT VariantClear(VARIANT* v);
// Deep copy: a BSTR is duplicated, an interface gets a reference. `dest` is cleared first.
HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Converts to VT_I4, VT_R4, VT_R8, VT_BSTR or VT_BOOL; DISP_E_TYPEMISMATCH when impossible.
HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);

// Owns one VARIANT.
class Variant {
 public:
  Variant() { VariantInit(&v_); }
  Variant(LONG i) : Variant() { v_.vt = VT_I4, v_.lVal = i; }
  Variant(FLOAT f) : Variant() { v_.vt = VT_R4, v_.fltVal = f; }
  Variant(DOUBLE d) : Variant() { v_.vt = VT_R8, v_.dblVal = d; }
  Variant(std::wstring_view s) : Variant() {
    v_.vt = VT_BSTR;
    v_.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  }
  Variant(const VARIANT& v) : Variant() { VariantCopy(&v_, &v); }
  Variant(const Variant& o) : Variant() { VariantCopy(&v_, &o.v_); }
  Variant& operator=(const Variant& o) {
    if (this != &o) VariantCopy(&v_, &o.v_);
    return *this;
  }
  ~Variant() { VariantClear(&v_); }
  VARIANT* Ptr() { return &v_; }
  const VARIANT& Get() const { return v_; }
  VARIANT& Get() { return v_; }

 private:
  VARIANT v_;
};
