// The four exports of a module and its load hook, instantiated by one line in the deliverable:
//
//   ModuleDescription DescribeModule() { ... }   // object map, LIBID, resources
//   VX_IMPLEMENT_MODULE(DescribeModule)
//
// The load hook (a constructor function, in place of the platform's entry point) builds the
// module's ComModule from the description; the unload hook destroys it. Neither depends on the
// order of the module's static initialisers. The classes must not be `final` (CreateModuleInstance
// derives from them to count them in the module's lock count).
#pragma once

#include <new>
#include <string_view>

#include "framework/module/ComModule.h"
#include "platform/registry/CatReg.h"

// Registers `catid` (with its description, locale 1033) and lists the class under it, through the
// component categories manager. The manager's creation failure is answered; the result of
// registering the category itself is not looked at; the class's listing result is answered.
HRESULT RegisterComponentCategory(REFCLSID clsid, REFCATID catid, std::wstring_view description);

// DllRegisterServer: for each object-map entry with a category, in map order,
// RegisterComponentCategory; then the classes' scripts and the type library. Every step runs in
// this order; the answer is the first failure (so a class the host could not find in its
// category is not reported as registered), S_OK when all succeed.
HRESULT ModuleRegisterServer(ComModule& module);
// DllUnregisterServer: the scripts in removal mode and the type library; the category
// registrations stay.
HRESULT ModuleUnregisterServer(ComModule& module);

#define VX_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

#define VX_IMPLEMENT_MODULE(DescribeFunction)                                                          \
  namespace {                                                                                          \
  alignas(ComModule) unsigned char g_vxModuleStorage[sizeof(ComModule)];                               \
  ComModule* g_vxModule = nullptr;                                                                     \
  /* Why the module could not be made: memory that ran out is said as such by the exports. */          \
  HRESULT g_vxAttachFailure = S_OK;                                                                    \
  __attribute__((constructor)) void VxModuleAttach() {                                                 \
    try {                                                                                              \
      g_vxModule = new (g_vxModuleStorage)                                                             \
          ComModule(DescribeFunction(), reinterpret_cast<const void*>(&VxModuleAttach));               \
    } catch (const std::bad_alloc&) {                                                                  \
      g_vxModule = nullptr;                                                                            \
      g_vxAttachFailure = E_OUTOFMEMORY;                                                               \
    } catch (...) {                                                                                    \
      g_vxModule = nullptr; /* the exports then answer E_UNEXPECTED or CLASS_E_CLASSNOTAVAILABLE */     \
    }                                                                                                  \
  }                                                                                                    \
  /* Objects still alive at process exit may be released later by their holder: the module state    \
     they count in then stays. */                                                                      \
  __attribute__((destructor)) void VxModuleDetach() {                                                  \
    if (g_vxModule && g_vxModule->GetLockCount() == 0) {                                               \
      g_vxModule->~ComModule();                                                                        \
      g_vxModule = nullptr;                                                                            \
    }                                                                                                  \
  }                                                                                                    \
  }                                                                                                    \
  VX_MODULE_EXPORT HRESULT DllCanUnloadNow() { return g_vxModule ? g_vxModule->CanUnloadNow() : S_OK; } \
  VX_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {                \
    if (!g_vxModule) {                                                                                 \
      if (!ppv) return E_POINTER;                                                                      \
      *ppv = nullptr;                                                                                  \
      return FAILED(g_vxAttachFailure) ? g_vxAttachFailure : CLASS_E_CLASSNOTAVAILABLE;                \
    }                                                                                                  \
    return g_vxModule->GetClassObject(clsid, riid, ppv);                                               \
  }                                                                                                    \
  VX_MODULE_EXPORT HRESULT DllRegisterServer() {                                                       \
    if (!g_vxModule) return FAILED(g_vxAttachFailure) ? g_vxAttachFailure : E_UNEXPECTED;             \
    return ModuleRegisterServer(*g_vxModule);                                                          \
  }                                                                                                    \
  VX_MODULE_EXPORT HRESULT DllUnregisterServer() {                                                     \
    if (!g_vxModule) return FAILED(g_vxAttachFailure) ? g_vxAttachFailure : E_UNEXPECTED;             \
    return ModuleUnregisterServer(*g_vxModule);                                                        \
  }

// The exports' signatures, for a host that finds them with dlsym.
using DllCanUnloadNowFn = HRESULT (*)();
using DllGetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, void**);
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
