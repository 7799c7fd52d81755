// A style class as a COM object: the reference count and QueryInterface over the interfaces the
// style answers (StyleBase::QueryStyleInterface and its overrides). IUnknown and all interface
// bases share this one implementation.
//
//   ComPtr<IVXStyle> s;
//   CreateComObject<style::StyleObject<Bramel>>(IID_IVXStyle, reinterpret_cast<void**>(s.GetAddressOf()));
//   // in a module's object map: &CreateModuleInstance<style::StyleObject<Bramel>>
#pragma once

#include <atomic>
#include <utility>

#include "platform/com/Com.h"

namespace style {

template <class T>
class StyleObject : public T {
 public:
  template <class... Args>
  explicit StyleObject(Args&&... args) : T(std::forward<Args>(args)...) {}
  ~StyleObject() override = default;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    HRESULT hr = this->QueryStyleInterface(riid, ppv);
    if (FAILED(hr) || !*ppv) {
      *ppv = nullptr;
      return FAILED(hr) ? hr : E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  ULONG RefCount() const { return refs_.load(); }

 private:
  std::atomic<ULONG> refs_{0};
};

}  // namespace style
