/*
 * Holds the module's class-object lookup and its registration. GetClassObject finds the map entry
 * for a class id, makes that entry's factory once under the mutex and keeps it until the module is
 * destroyed. The standard factory here hands creation to the entry's instance creator and counts
 * LockServer calls in the module's lock count. Registration runs each entry's registrar script
 * with the module's path put in for MODULE, then handles the type library.
 */
#include "framework/module/ComModule.h"

#include "platform/registry/Registrar.h"
#include "platform/registry/RegistryFormat.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Module.h"

namespace {

class ClassFactory : public ComObject<ClassFactory, IClassFactory> {
 public:
  ClassFactory(ComModule& module, const ObjectMapEntry& entry) : module_(module), entry_(entry) {}

  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Aggregation is refused before the entry's creator runs, so a standard factory never passes
    // that creator a non-null outer.
    if (outer) return CLASS_E_NOAGGREGATION;
    return entry_.createInstance(module_, outer, riid, ppv);
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock)
      module_.Lock();
    else
      module_.Unlock();
    return S_OK;
  }

 private:
  ComModule& module_;
  // Refers into the module's object map, kept in description_ for the module's lifetime.
  const ObjectMapEntry& entry_;
};

}  // namespace

HRESULT CreateStandardClassFactory(ComModule& module, const ObjectMapEntry& entry, IClassFactory** factory) {
  return CreateComObject<ClassFactory>(IID_IClassFactory, reinterpret_cast<void**>(factory), module, entry);
}

ComModule::ComModule(ModuleDescription description, const void* address)
    : description_(std::move(description)), path_(ModulePathOf(address)) {
  // A path that is not UTF-8 cannot be written into the registry as text: it stays empty, and
  // registration then fails rather than write a wrong path.
  if (!regstore::DecodeUtf8(path_, widePath_)) widePath_.clear();
  // One slot per map entry, by index, so entry i's factory is kept in factories_[i].
  factories_.assign(description_.objectMap.size(), nullptr);
}

ComModule::~ComModule() {
  for (IClassFactory*& f : factories_) {
    if (f) f->Release();
    f = nullptr;
  }
}

HRESULT ComModule::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  for (std::size_t i = 0; i < description_.objectMap.size(); ++i) {
    const ObjectMapEntry& entry = description_.objectMap[i];
    if (entry.clsid != clsid) continue;
    IClassFactory* factory = nullptr;
    {
      std::lock_guard<std::mutex> g(lock_);
      // Made under the mutex so two threads asking at once share one factory; a failed creator
      // leaves the slot null, so the next request tries again.
      if (!factories_[i]) {
        FactoryCreator create = entry.createFactory ? entry.createFactory : &CreateStandardClassFactory;
        if (HRESULT hr = create(*this, entry, &factories_[i]); FAILED(hr)) {
          factories_[i] = nullptr;
          return hr;
        }
      }
      factory = factories_[i];
      // The extra reference lets the query run after the mutex is released, while the slot keeps
      // its own reference.
      factory->AddRef();
    }
    HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ComModule::UpdateRegistryFromResource(int id, bool doRegister) {
  const std::wstring* script = description_.resources.FindRegistry(id);
  if (!script) return HResultFromWin32(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
  // Without a usable path no script runs, rather than writing a wrong %MODULE% into the registry.
  if (widePath_.empty()) return HResultFromWin32(ERROR_NO_UNICODE_TRANSLATION);
  Registrar registrar;
  registrar.AddReplacement(L"MODULE", widePath_);
  return doRegister ? registrar.StringRegister(*script) : registrar.StringUnregister(*script);
}

HRESULT ComModule::RegisterServer(bool withTypeLib) {
  for (const ObjectMapEntry& entry : description_.objectMap)
    if (HRESULT hr = UpdateRegistryFromResource(entry.registryResource, true); FAILED(hr)) return hr;
  if (withTypeLib && description_.resources.hasTypeLib) {
    if (widePath_.empty()) return HResultFromWin32(ERROR_NO_UNICODE_TRANSLATION);
    return RegisterTypeLibrary(description_.resources.typeLib, widePath_);
  }
  return S_OK;
}

HRESULT ComModule::UnregisterServer(bool withTypeLib) {
  HRESULT first = S_OK;
  for (const ObjectMapEntry& entry : description_.objectMap) {
    HRESULT hr = UpdateRegistryFromResource(entry.registryResource, false);
    // A failure does not stop removal: every script still runs, and only the first failure is
    // answered.
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  if (withTypeLib && description_.resources.hasTypeLib) {
    HRESULT hr = UnregisterTypeLibrary(description_.resources.typeLib);
    if (FAILED(hr) && SUCCEEDED(first)) first = hr;
  }
  return first;
}
