// An object base that implements IUnknown for a set of interfaces: an atomic reference count and
// QueryInterface over the interfaces (and their base interfaces) named in the template list, in
// that order. IUnknown answers with the first interface, so identity comparisons work.
//
//   class Thing : public ComObject<Thing, IFoo, IBar> { ... };
//   ComPtr<IFoo> p;
//   CreateComObject<Thing>(IFoo::iid, reinterpret_cast<void**>(p.GetAddressOf()));
//
// A module counts its live objects (for DllCanUnloadNow) by creating them as ModuleObject<T>
// (framework/module/ComModule.h).
#pragma once

#include <atomic>
#include <new>
#include <tuple>
#include <utility>

#include "platform/com/Unknown.h"

template <class Derived, class... Interfaces>
class ComObjectBase : public Interfaces... {
  static_assert(sizeof...(Interfaces) > 0, "a COM object implements at least one interface");
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown) {
      *ppv = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      (void)((InterfaceChainHas<Interfaces>(riid) ? (*ppv = static_cast<Interfaces*>(this), true) : false) || ...);
      if (!*ppv) {
        HRESULT hr = static_cast<Derived*>(this)->QueryOtherInterface(riid, ppv);
        if (FAILED(hr) || !*ppv) {
          *ppv = nullptr;
          return FAILED(hr) ? hr : E_NOINTERFACE;
        }
        // The hook's answer may live on another object (a tear-off): its own count takes the
        // reference. Every interface pointer begins with IUnknown's slots.
        static_cast<IUnknown*>(*ppv)->AddRef();
        return S_OK;
      }
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }
  ULONG RefCount() const { return refs_.load(); }
  IUnknown* GetUnknown() { return static_cast<IUnknown*>(static_cast<First*>(this)); }

  // A derived class may answer further interfaces (a tear-off, an aggregate) by hiding this hook.
  // It sets *ppv without adding a reference: QueryInterface adds it, through the returned
  // interface, when the hook answers S_OK.
  HRESULT QueryOtherInterface(REFIID, void** ppv) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }

 protected:
  ComObjectBase() = default;
  virtual ~ComObjectBase() = default;
  ComObjectBase(const ComObjectBase&) = delete;
  ComObjectBase& operator=(const ComObjectBase&) = delete;

 private:
  std::atomic<ULONG> refs_{0};
};

template <class Derived, class... Interfaces>
class ComObject : public ComObjectBase<Derived, Interfaces...> {
 public:
  using ComObjectBase<Derived, Interfaces...>::ComObjectBase;
};

// Creates a COM object with a reference count of zero, then queries the wanted interface
// (which takes the first reference). On failure the object is destroyed.
template <class T, class... Args>
HRESULT CreateComObject(REFIID riid, void** ppv, Args&&... args) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  T* obj = new (std::nothrow) T(std::forward<Args>(args)...);
  if (!obj) return E_OUTOFMEMORY;
  obj->AddRef();
  HRESULT hr = obj->QueryInterface(riid, ppv);
  obj->Release();
  return hr;
}
