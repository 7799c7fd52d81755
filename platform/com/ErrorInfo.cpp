#include "platform/com/ErrorInfo.h"

#include <pthread.h>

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

// The calling thread's error object, with the reference it holds, is the value of a thread key
// whose destructor releases it when the thread ends. A thread_local object with a destructor would
// have the C library register that destructor, allocating, on the thread's first use: where memory
// has run out, the library then ends the process. The key is made when the library is loaded, and
// setting a value of one of the first keys a process makes allocates nothing; should it fail, the
// object is not taken and the caller hears E_OUTOFMEMORY.
void ReleaseHeld(void* held) { static_cast<IErrorInfo*>(held)->Release(); }

struct ErrorInfoKey {
  ErrorInfoKey() { made = pthread_key_create(&key, &ReleaseHeld) == 0; }
  pthread_key_t key{};
  bool made = false;
};
const ErrorInfoKey g_errorInfo;

IErrorInfo* Held() {
  return g_errorInfo.made ? static_cast<IErrorInfo*>(pthread_getspecific(g_errorInfo.key)) : nullptr;
}

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_POINTER;
  *pperrinfo = nullptr;
  return CreateComObject<ErrorObject>(IID_ICreateErrorInfo, reinterpret_cast<void**>(pperrinfo));
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) {
  if (dwReserved != 0) return E_INVALIDARG;
  IErrorInfo* previous = Held();
  if (perrinfo == previous) return S_OK;
  if (!g_errorInfo.made) return perrinfo ? E_OUTOFMEMORY : S_OK;
  if (pthread_setspecific(g_errorInfo.key, perrinfo) != 0) return E_OUTOFMEMORY;
  if (perrinfo) perrinfo->AddRef();
  if (previous) previous->Release();
  return S_OK;
}

HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) {
  if (!pperrinfo) return E_POINTER;
  *pperrinfo = nullptr;
  if (dwReserved != 0) return E_INVALIDARG;
  IErrorInfo* held = Held();
  // Clearing a value that is set never allocates.
  if (held) pthread_setspecific(g_errorInfo.key, nullptr);
  *pperrinfo = held;
  return held ? S_OK : S_FALSE;
}
