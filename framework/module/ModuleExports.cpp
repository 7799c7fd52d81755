/*
 * Registers each class under its component category through the standard categories manager, then
 * runs the module's own registration. A RegistryBatch wraps each register or unregister call so
 * that its writes are committed as one change.
 */
#include "framework/module/ModuleExports.h"

#include <algorithm>

#include "platform/registry/RegistryBatch.h"
#include "platform/registry/CatReg.h"

HRESULT RegisterComponentCategory(REFCLSID clsid, REFCATID catid, std::wstring_view description) {
  ComPtr<ICatRegister> manager;
  HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                reinterpret_cast<void**>(manager.ReleaseAndGetAddressOf()));
  if (FAILED(hr)) return hr;
  CATEGORYINFO info{};
  info.catid = catid;
  info.lcid = 1033;
  // A 200-character description copies 127 characters and puts the terminator at index 127 of the
  // 128-element field.
  std::size_t n = std::min<std::size_t>(description.size(), 127);  // the field keeps a terminator
  std::copy_n(description.data(), n, info.szDescription);
  info.szDescription[n] = L'\0';
  (void)manager->RegisterCategories(1, &info);
  CATID list[1] = {catid};
  return manager->RegisterClassImplCategories(clsid, 1, list);
}

HRESULT ModuleRegisterServer(ComModule& module) {
  RegistryBatch batch;  // the whole registration is written as one change of the store
  HRESULT first = S_OK;
  for (const ObjectMapEntry& entry : module.Description().objectMap) {
    if (!entry.category) continue;
    HRESULT hr = RegisterComponentCategory(entry.clsid, *entry.category, entry.categoryDescription);
    // Only the first category failure is kept, and the loop still goes on to later entries.
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  HRESULT hr = module.RegisterServer(true);
  // A category failure outranks the result of RegisterServer.
  if (FAILED(first)) hr = first;
  LONG written = batch.Commit();
  // Commit runs whatever happened before, but its error is reported only when every earlier step
  // succeeded.
  if (SUCCEEDED(hr) && written != ERROR_SUCCESS) hr = HResultFromWin32(static_cast<std::uint32_t>(written));
  return hr;
}

HRESULT ModuleUnregisterServer(ComModule& module) {
  RegistryBatch batch;
  HRESULT hr = module.UnregisterServer(true);
  LONG written = batch.Commit();
  if (SUCCEEDED(hr) && written != ERROR_SUCCESS) hr = HResultFromWin32(static_cast<std::uint32_t>(written));
  return hr;
}
