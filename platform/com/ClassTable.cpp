/*
 * Keeps one process-wide map from class id to creator behind a mutex. Registration, revocation and
 * lookup each hold the lock, and CoCreateInstance copies the creator out under it.
 */
#include "platform/com/ClassTable.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {
struct ClassTable {
  std::mutex lock;
  std::unordered_map<GUID, ClassCreator> classes;
};

ClassTable& Table() {
  static ClassTable* table = new ClassTable;  // never destroyed: modules may unload late
  return *table;
}
}  // namespace

void CoRegisterInProcClass(REFCLSID clsid, ClassCreator creator) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  // Assigning through operator[] replaces any creator already registered.
  t.classes[clsid] = std::move(creator);
}

bool CoRevokeInProcClass(REFCLSID clsid) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.classes.erase(clsid) != 0;
}

bool CoIsClassRegistered(REFCLSID clsid) {
  auto& t = Table();
  std::lock_guard<std::mutex> g(t.lock);
  return t.classes.count(clsid) != 0;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD clsctx, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Only in-process creation is served; any other context reads as an unregistered class.
  if (!(clsctx & CLSCTX_INPROC)) return REGDB_E_CLASSNOTREG;
  ClassCreator creator;
  {
    auto& t = Table();
    std::lock_guard<std::mutex> g(t.lock);
    auto it = t.classes.find(clsid);
    if (it == t.classes.end()) return REGDB_E_CLASSNOTREG;
    creator = it->second;  // called outside the lock: a constructor may create other objects
  }
  // No class of this system supports aggregation.
  if (outer) return CLASS_E_NOAGGREGATION;
  return creator(outer, riid, ppv);
}

// A zero-byte request gets one byte, so success still returns a non-null pointer.
void* CoTaskMemAlloc(std::size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void CoTaskMemFree(void* p) { std::free(p); }
