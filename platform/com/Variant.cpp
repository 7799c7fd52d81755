#include "platform/com/Variant.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <cwchar>
#include <string>

void VariantInit(VARIANT* v) {
  if (!v) return;
  v->vt = VT_EMPTY;
  // The reserved words are zeroed too, so a byte comparison of two empty variants sees no stale
  // data.
  v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
  // The union's largest member on a 32-bit build is the double, so this zeroes the union's payload
  // there; on 64-bit builds pointers and the double are both 8 bytes.
  v->dblVal = 0;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  switch (v->vt) {
    case VT_BSTR:
      SysFreeString(v->bstrVal);
      break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
      if (v->punkVal) v->punkVal->Release();
      break;
    default:
      break;
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* src) {
  if (!dest || !src) return E_INVALIDARG;
  // Self-copy returns early, because clearing dest would free the very BSTR or reference being
  // copied.
  if (dest == src) return S_OK;
  // The copy is built in tmp first, so a failed BSTR allocation returns E_OUTOFMEMORY with dest
  // left untouched.
  VARIANT tmp = *src;
  if (src->vt == VT_BSTR && src->bstrVal) {
    tmp.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
    if (!tmp.bstrVal) return E_OUTOFMEMORY;
  } else if ((src->vt == VT_UNKNOWN || src->vt == VT_DISPATCH) && src->punkVal) {
    src->punkVal->AddRef();
  }
  VariantClear(dest);
  *dest = tmp;
  return S_OK;
}

namespace {
bool ToDouble(const VARIANT& v, double& out) {
  switch (v.vt) {
    case VT_EMPTY: out = 0; return true;
    case VT_I2: out = v.iVal; return true;
    case VT_I4: out = v.lVal; return true;
    case VT_INT: out = v.intVal; return true;
    case VT_UI4: out = v.ulVal; return true;
    case VT_UINT: out = v.uintVal; return true;
    case VT_R4: out = v.fltVal; return true;
    case VT_R8: out = v.dblVal; return true;
    // True becomes -1, matching VARIANT_TRUE, so a bool converts to the text "-1".
    case VT_BOOL: out = v.boolVal ? -1 : 0; return true;
    case VT_BSTR: {
      std::wstring s(BstrView(v.bstrVal));
      if (s.empty()) return false;
      wchar_t* end = nullptr;
      out = std::wcstod(s.c_str(), &end);
      // The whole string must be numeric: "12" gives 12, while "12abc" or an empty string fails.
      return end && *end == L'\0';
    }
    default: return false;
  }
}
}  // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT, VARTYPE vt) {
  if (!dest || !src) return E_INVALIDARG;
  VARIANT out;
  VariantInit(&out);
  out.vt = vt;
  // Same-type requests become a plain deep copy, and no numeric round trip happens.
  if (vt == src->vt) return VariantCopy(dest, src);
  if (vt == VT_BSTR) {
    double d;
    if (!ToDouble(*src, d)) return DISP_E_TYPEMISMATCH;
    wchar_t buf[64];
    // Floating sources keep up to 15 significant digits, such as 0.1 giving "0.1"; integer sources
    // print with no decimals, such as 42 giving "42".
    if (src->vt == VT_R4 || src->vt == VT_R8)
      std::swprintf(buf, 64, L"%.15g", d);
    else
      std::swprintf(buf, 64, L"%.0f", d);
    out.bstrVal = SysAllocString(buf);
    if (!out.bstrVal) return E_OUTOFMEMORY;
  } else {
    double d;
    if (!ToDouble(*src, d)) return DISP_E_TYPEMISMATCH;
    // Integers are rounded to the nearest (halves to even); a value the target cannot hold is an
    // overflow, never a wrapped or undefined result.
    const double r = std::nearbyint(d);
    switch (vt) {
      case VT_I4:
        // The negated range test also rejects NaN, since every comparison with NaN is false.
        if (!(r >= -2147483648.0 && r <= 2147483647.0)) return DISP_E_OVERFLOW;
        out.lVal = static_cast<LONG>(r);
        break;
      case VT_UI4:
        if (!(r >= 0.0 && r <= 4294967295.0)) return DISP_E_OVERFLOW;
        out.ulVal = static_cast<ULONG>(r);
        break;
      case VT_R4:
        // Only finite values beyond the float range overflow; infinities and NaN pass through
        // unchanged.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
        out.fltVal = static_cast<FLOAT>(d);
        break;
      case VT_R8: out.dblVal = d; break;
      case VT_BOOL: out.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
      default: return DISP_E_TYPEMISMATCH;
    }
  }
  VariantClear(dest);
  *dest = out;
  return S_OK;
}
