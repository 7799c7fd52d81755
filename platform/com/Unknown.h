// The root interfaces. An interface is a struct of pure virtual methods that carries its
// identifier as `static constexpr IID iid`; `IidOf<T>()` reads it, and an interface derived from
// another names it as `using Base = ...;` so QueryInterface answers for the whole chain.
#pragma once

#include <concepts>
#include <type_traits>

#include "platform/com/Guid.h"
#include "platform/com/Types.h"

#define VX_INTERFACE(Name, Text) inline constexpr IID IID_##Name = MakeGuid(Text)

template <class T>
constexpr const IID& IidOf() {
  return T::iid;
}

struct IUnknown {
  static constexpr IID iid = MakeGuid("{00000000-0000-0000-C000-000000000046}");
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

  template <class Q>
  HRESULT QueryInterface(Q** pp) {
    return QueryInterface(IidOf<Q>(), reinterpret_cast<void**>(pp));
  }

 protected:
  ~IUnknown() = default;
};
inline constexpr IID IID_IUnknown = IUnknown::iid;

using DISPID = LONG;
inline constexpr DISPID DISPID_UNKNOWN = -1;
struct ITypeInfo;
struct DISPPARAMS;
struct EXCEPINFO;
struct VARIANT;

// Only GetIDsOfNames is used by the system (to ask whether an object knows a property name); the
// other methods of the platform's dispatch interface are kept so vtables line up.
struct IDispatch : IUnknown {
  static constexpr IID iid = MakeGuid("{00020400-0000-0000-C000-000000000046}");
  using Base = IUnknown;
  virtual HRESULT GetTypeInfoCount(UINT* pctinfo) = 0;
  virtual HRESULT GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgDispId) = 0;
  virtual HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                         VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;

 protected:
  ~IDispatch() = default;
};
inline constexpr IID IID_IDispatch = IDispatch::iid;

struct IClassFactory : IUnknown {
  static constexpr IID iid = MakeGuid("{00000001-0000-0000-C000-000000000046}");
  using Base = IUnknown;
  virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
  virtual HRESULT LockServer(BOOL fLock) = 0;

 protected:
  ~IClassFactory() = default;
};
inline constexpr IID IID_IClassFactory = IClassFactory::iid;

// True when `riid` names I or one of the interfaces I derives from.
template <class I>
constexpr bool InterfaceChainHas(REFIID riid) {
  if (riid == I::iid) return true;
  if constexpr (requires { typename I::Base; }) {
    return InterfaceChainHas<typename I::Base>(riid);
  } else {
    return false;
  }
}
