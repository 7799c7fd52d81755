// Registrar scripts on any text, run for registration and then for removal against a store file of
// their own. Whatever the script, the calls answer an HRESULT and the store stays readable.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "platform/registry/Registrar.h"
#include "platform/registry/Registry.h"
#include "platform/win32/CodePage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string store = [] {
    std::string path = fuzz::Scratch::Folder() + "/registry.txt";
    ::setenv("VX_REGISTRY", path.c_str(), 1);
    return path;
  }();
  ::unlink(store.c_str());
  std::wstring script = Utf8ToWideLossy(std::string_view(reinterpret_cast<const char*>(data), size));
  Registrar registrar;
  registrar.AddReplacement(L"MODULE", L"/opt/vexal/module.so");
  registrar.AddReplacement(L"CLSID", L"{00000000-0000-0000-0000-000000000001}");
  registrar.StringRegister(script);
  registrar.StringUnregister(script);
  // The store must still be readable: a registrar never leaves a file that the store refuses.
  HKEY k = nullptr;
  LONG r = RegOpenKeyExW(HKEY_CLASSES_ROOT, nullptr, 0, KEY_READ, &k);
  if (r == ERROR_BADDB) std::abort();
  if (r == ERROR_SUCCESS) RegCloseKey(k);
  return 0;
}
