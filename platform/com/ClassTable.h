// Object creation: an in-process class table that the platform's own classes, the host and the
// tests register into; CoCreateInstance looks a class up there.
#pragma once

#include <functional>

#include "platform/com/Unknown.h"

// Creates an instance of a class, answering `riid`. `outer` is the aggregating object, if any.
using ClassCreator = std::function<HRESULT(IUnknown* outer, REFIID riid, void** ppv)>;

// Registers (or replaces) a class. Thread-safe.
void CoRegisterInProcClass(REFCLSID clsid, ClassCreator creator);
// Removes a class; false when it was not registered.
bool CoRevokeInProcClass(REFCLSID clsid);
bool CoIsClassRegistered(REFCLSID clsid);

// REGDB_E_CLASSNOTREG for a class not in the table; E_POINTER for a null output.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** ppv);

template <class T>
HRESULT CoCreateInstance(REFCLSID clsid, T** pp) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IidOf<T>(), reinterpret_cast<void**>(pp));
}

// A creator for a class built on ComObject that refuses aggregation.
template <class T>
ClassCreator NonAggregatingCreator() {
  return [](IUnknown* outer, REFIID riid, void** ppv) -> HRESULT {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    T* obj = new (std::nothrow) T();
    if (!obj) return E_OUTOFMEMORY;
    obj->AddRef();
    HRESULT hr = obj->QueryInterface(riid, ppv);
    obj->Release();
    return hr;
  };
}

// Nothing to set up here; kept so callers read as they would on the platform.
inline HRESULT CoInitialize(void*) { return S_OK; }
inline void CoUninitialize() {}

void* CoTaskMemAlloc(std::size_t bytes);
void CoTaskMemFree(void* p);
