#include "platform/com/ErrorInfo.h"

#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Object.h"

namespace {

class ErrorObject : public ComObject<ErrorObject, IErrorInfo, ICreateErrorInfo> {
 public:
  HRESULT GetGUID(GUID* pGUID) override {
    if (!pGUID) return E_INVALIDARG;
    *pGUID = guid_;
    return S_OK;
  }
  HRESULT GetSource(BSTR* out) override { return Give(source_, out); }
  HRESULT GetDescription(BSTR* out) override { return Give(description_, out); }
  HRESULT GetHelpFile(BSTR* out) override { return Give(helpFile_, out); }
  HRESULT GetHelpContext(DWORD* out) override {
    if (!out) return E_INVALIDARG;
    *out = helpContext_;
    return S_OK;
  }

  HRESULT SetGUID(REFGUID rguid) override {
    guid_ = rguid;
    return S_OK;
  }
  HRESULT SetSource(LPOLESTR text) override { return Keep(text, source_); }
  HRESULT SetDescription(LPOLESTR text) override { return Keep(text, description_); }
  HRESULT SetHelpFile(LPOLESTR text) override { return Keep(text, helpFile_); }
  HRESULT SetHelpContext(DWORD context) override {
    helpContext_ = context;
    return S_OK;
  }

 private:
  static HRESULT Give(const Bstr& text, BSTR* out) {
    if (!out) return E_INVALIDARG;
    return text.CopyTo(out);
  }
  static HRESULT Keep(LPOLESTR text, Bstr& into) {
    Bstr copy(text);
    if (text && !copy.Get()) return E_OUTOFMEMORY;
    into = std::move(copy);
    return S_OK;
  }

  GUID guid_{};
  Bstr source_, description_, helpFile_;
  DWORD helpContext_ = 0;
};

// The calling thread's error object, with the reference it holds; released when the thread ends.
struct ThreadErrorInfo {
  ~ThreadErrorInfo() {
    if (held) held->Release();
  }
  IErrorInfo* held = nullptr;
};
thread_local ThreadErrorInfo t_errorInfo;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_POINTER;
  *pperrinfo = nullptr;
  return CreateComObject<ErrorObject>(IID_ICreateErrorInfo, reinterpret_cast<void**>(pperrinfo));
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
  if (dwReserved != 0) return E_INVALIDARG;
  if (perrinfo) perrinfo->AddRef();
  IErrorInfo* previous = t_errorInfo.held;
  t_errorInfo.held = perrinfo;
  if (previous) previous->Release();
  return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_POINTER;
  *pperrinfo = nullptr;
  if (dwReserved != 0) return E_INVALIDARG;
  *pperrinfo = t_errorInfo.held;
  t_errorInfo.held = nullptr;
  return *pperrinfo ? S_OK : S_FALSE;
}
