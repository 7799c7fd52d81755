// An automation object that knows a fixed set of property names: what the editing services'
// colour source and audio mixer, and the stand-ins of effect transforms, answer to a caller that
// creates them as IDispatch and asks for the dispatch id of a property name.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Com.h"

class NamedPropertyObject final : public ComObject<NamedPropertyObject, IDispatch> {
 public:
  explicit NamedPropertyObject(std::vector<std::wstring> names) : names_(std::move(names)) {}

  HRESULT GetTypeInfoCount(UINT* pctinfo) override;
  HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override;
  // Names compare without regard to letter case; a known name gets its position + 1, an unknown
  // one DISPID_UNKNOWN and the whole call DISP_E_UNKNOWNNAME.
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) override;
  HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                 VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;

  const std::vector<std::wstring>& Names() const { return names_; }

 private:
  std::vector<std::wstring> names_;
};

// A class creator making NamedPropertyObjects with these names (narrow, ASCII).
ClassCreator NamedPropertyClass(std::vector<std::string> names);
