// Error information: the text a COM method leaves for its caller beside its result code. Each
// thread holds at most one error object; SetErrorInfo replaces it, GetErrorInfo hands it over and
// leaves the thread without one. An object says by ISupportErrorInfo which of its interfaces leave
// error information.
#pragma once

#include "platform/com/Unknown.h"

struct IErrorInfo : IUnknown {
  static constexpr IID iid = MakeGuid("{1CF2B120-547D-101B-8E65-08002B2BA8BF}");
  using Base = IUnknown;
  virtual HRESULT GetGUID(GUID* pGUID) = 0;
  virtual HRESULT GetSource(BSTR* pBstrSource) = 0;
  virtual HRESULT GetDescription(BSTR* pBstrDescription) = 0;
  virtual HRESULT GetHelpFile(BSTR* pBstrHelpFile) = 0;
  virtual HRESULT GetHelpContext(DWORD* pdwHelpContext) = 0;

 protected:
  ~IErrorInfo() = default;
};
inline constexpr IID IID_IErrorInfo = IErrorInfo::iid;

struct ICreateErrorInfo : IUnknown {
  static constexpr IID iid = MakeGuid("{22F03340-547D-101B-8E65-08002B2BA8BF}");
  using Base = IUnknown;
  virtual HRESULT SetGUID(REFGUID rguid) = 0;
  virtual HRESULT SetSource(LPOLESTR szSource) = 0;
  virtual HRESULT SetDescription(LPOLESTR szDescription) = 0;
  virtual HRESULT SetHelpFile(LPOLESTR szHelpFile) = 0;
  virtual HRESULT SetHelpContext(DWORD dwHelpContext) = 0;

 protected:
  ~ICreateErrorInfo() = default;
};
inline constexpr IID IID_ICreateErrorInfo = ICreateErrorInfo::iid;

struct ISupportErrorInfo : IUnknown {
  static constexpr IID iid = MakeGuid("{DF0B3D60-548F-101B-8E65-08002B2BA8BF}");
  using Base = IUnknown;
  // S_OK when methods of riid leave error information, S_FALSE otherwise.
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

 protected:
  ~ISupportErrorInfo() = default;
};
inline constexpr IID IID_ISupportErrorInfo = ISupportErrorInfo::iid;

// A new, empty error object (it answers IErrorInfo too); E_POINTER for null.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo);
// Makes perrinfo (a reference is taken; null clears) the calling thread's error object, releasing
// the one held before. dwReserved must be 0. E_OUTOFMEMORY when the thread cannot hold one (the
// one held before is kept). Nothing here allocates, so a thread may clear its error object at any
// time, memory short or not; it is released when the thread ends.
HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo);
// Hands the calling thread's error object to the caller (S_OK) and leaves the thread without
// one; S_FALSE and null when there is none. dwReserved must be 0.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo);
