// The module state of an in-process server: its object map, type library identifier, path and
// lock count, and the class factories it hands out. One per loaded module: each module carries
// its own copy of this library and builds its ComModule in its load hook (see ModuleExports.h).
#pragma once

#include <atomic>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "framework/ComMethod.h"
#include "framework/module/ModuleResources.h"
#include "platform/com/Com.h"

class ComModule;

// Creates an instance of a class of the module answering `riid`; `outer` is the aggregating
// object, if any.
using InstanceCreator = HRESULT (*)(ComModule& module, IUnknown* outer, REFIID riid, void** ppv);
struct ObjectMapEntry;
// Makes the class factory of an entry (with one reference, in *factory).
using FactoryCreator = HRESULT (*)(ComModule& module, const ObjectMapEntry& entry, IClassFactory** factory);

struct ObjectMapEntry {
  CLSID clsid;
  int registryResource;  // the registrar script that registers the class
  InstanceCreator createInstance;
  FactoryCreator createFactory;  // null: the standard class factory
  // The component category the class is registered in by DllRegisterServer (none when null).
  const CATID* category = nullptr;
  std::wstring categoryDescription;
};

struct ModuleDescription {
  std::vector<ObjectMapEntry> objectMap;
  GUID libid = GUID_NULL;
  ModuleResources resources;
};

class ComModule {
 public:
  // `address`: any address inside the module (names its file).
  ComModule(ModuleDescription description, const void* address);
  // Releases the kept class factories.
  ~ComModule();
  ComModule(const ComModule&) = delete;
  ComModule& operator=(const ComModule&) = delete;

  // Live objects and class-factory locks.
  LONG Lock() { return lockCount_.fetch_add(1) + 1; }
  LONG Unlock() { return lockCount_.fetch_sub(1) - 1; }
  LONG GetLockCount() const { return lockCount_.load(); }
  // S_OK when nothing holds the module, else S_FALSE.
  HRESULT CanUnloadNow() const { return GetLockCount() == 0 ? S_OK : S_FALSE; }

  // The class factory of the entry for `clsid` (made on first request under the module's lock
  // and kept), queried for `riid`. E_POINTER for a null output, CLASS_E_CLASSNOTAVAILABLE for a
  // class the module does not have.
  HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv);

  // Runs every entry's registrar script (with %MODULE% the module's path) in map order, then
  // registers the type library; stops at the first failure and answers it.
  HRESULT RegisterServer(bool withTypeLib);
  // Runs every entry's script in removal mode, then unregisters the type library; answers the
  // first failure, after trying every step.
  HRESULT UnregisterServer(bool withTypeLib);
  // One registrar script of the module's resources.
  HRESULT UpdateRegistryFromResource(int id, bool doRegister);

  const ModuleDescription& Description() const { return description_; }
  const std::string& ModulePath() const { return path_; }

 private:
  ModuleDescription description_;
  std::string path_;
  std::wstring widePath_;
  std::atomic<LONG> lockCount_{0};
  std::mutex lock_;
  std::vector<IClassFactory*> factories_;  // one per entry, made on first request
};

// The standard class factory: creates instances of its entry's class, refusing aggregation,
// and locks the module through LockServer.
HRESULT CreateStandardClassFactory(ComModule& module, const ObjectMapEntry& entry, IClassFactory** factory);

// A class of the module as created: counts in the module's lock count while it lives.
template <class T>
class ModuleObject final : public T {
 public:
  template <class... Args>
  explicit ModuleObject(ComModule& module, Args&&... args) : T(std::forward<Args>(args)...), module_(module) {
    module_.Lock();
  }
  ~ModuleObject() override { module_.Unlock(); }

 private:
  ComModule& module_;
};

// The instance creator of a class built on ComObject: refuses aggregation, turns an exception of
// the constructor into E_OUTOFMEMORY (allocation) or E_FAIL.
template <class T>
HRESULT CreateModuleInstance(ComModule& module, IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  T* obj = nullptr;
  if (HRESULT hr = RunComMethod(OutOfMemoryElse(E_FAIL), [&] { obj = new ModuleObject<T>(module); }); FAILED(hr))
    return hr;
  obj->AddRef();
  HRESULT hr = obj->QueryInterface(riid, ppv);
  obj->Release();
  return hr;
}
