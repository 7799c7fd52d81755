/*
 * Implements a dispatch object that resolves property names to ids by position, ignoring letter
 * case. It answers no type information and invokes nothing. NamedPropertyClass widens the names
 * once and returns a creator that builds one such object per call.
 */
#include "platform/des/Automation.h"

#include <cwctype>

namespace {
bool SameNameIgnoringCase(std::wstring_view a, std::wstring_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(b[i]))) return false;
  return true;
}
}  // namespace

HRESULT NamedPropertyObject::GetTypeInfoCount(UINT* pctinfo) {
  if (!pctinfo) return E_POINTER;
  *pctinfo = 0;
  return S_OK;
}

HRESULT NamedPropertyObject::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
  if (ppTInfo) *ppTInfo = nullptr;
  return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT NamedPropertyObject::GetIDsOfNames(REFIID, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
  if (!rgDispId || (cNames && !rgszNames)) return E_POINTER;
  HRESULT hr = S_OK;
  for (UINT i = 0; i < cNames; ++i) {
    rgDispId[i] = DISPID_UNKNOWN;
    // A null name is treated as empty, so it matches only an empty entry in names_.
    std::wstring_view asked = rgszNames[i] ? std::wstring_view(rgszNames[i]) : std::wstring_view();
    for (std::size_t k = 0; k < names_.size(); ++k) {
      if (SameNameIgnoringCase(asked, names_[k])) {
        // Ids start at 1. For example, with the names {"Color", "Alpha"}, asking for "alpha"
        // yields 2, and no id ever equals DISPID_UNKNOWN.
        rgDispId[i] = static_cast<DISPID>(k + 1);
        break;
      }
    }
    // The loop goes on after a miss, so known names still get their ids while the call as a whole
    // answers DISP_E_UNKNOWNNAME.
    if (rgDispId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT NamedPropertyObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
  return DISP_E_MEMBERNOTFOUND;
}

ClassCreator NamedPropertyClass(std::vector<std::string> names) {
  std::vector<std::wstring> wide;
  // Each char widens on its own, which is exact only for ASCII names.
  for (const auto& n : names) wide.emplace_back(n.begin(), n.end());
  // The wide names are captured by value, and each object created gets its own copy.
  return [wide](IUnknown* outer, REFIID riid, void** ppv) -> HRESULT {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Aggregation is refused, and *ppv has already been set to null.
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateComObject<NamedPropertyObject>(riid, ppv, wide);
  };
}
