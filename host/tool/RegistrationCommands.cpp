#include "host/tool/RegistrationCommands.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "host/tool/HResultText.h"
#include "host/tool/ModuleLibrary.h"
#include "host/tool/RegisteredClasses.h"
#include "interfaces/identifiers.h"
#include "platform/registry/RegistryBatch.h"
#include "platform/registry/RegistryFormat.h"
#include "platform/registry/CatReg.h"
#include "platform/registry/Registry.h"

namespace {

// A failure of the registry store, with the store's own detail (file and line) when it has one.
std::string WithStoreDetail(HRESULT hr) {
  std::string text = HResultText(hr);
  std::string detail = RegistryLastErrorText();
  if (!detail.empty()) text += ": " + detail;
  return text;
}

int RunExport(const std::string& path, const char* exportName, const char* verb) {
  ModuleLibrary module;
  std::string error;
  if (!module.Load(path, error)) {
    std::cerr << "vxhost: cannot " << verb << " '" << path << "': " << error << "\n";
    return 1;
  }
  auto fn = reinterpret_cast<HRESULT (*)()>(module.Export(exportName, error));
  if (!fn) {
    std::cerr << "vxhost: cannot " << verb << " '" << module.Path() << "': " << error << "\n";
    return 1;
  }
  HRESULT hr = fn();
  if (FAILED(hr)) {
    std::cerr << "vxhost: " << exportName << " of '" << module.Path() << "' failed: " << WithStoreDetail(hr) << "\n";
    return 1;
  }
  std::cout << exportName << " of '" << module.Path() << "': " << HResultText(hr) << "\n";
  return 0;
}

int List() {
  struct Category {
    const char* name;
    CATID catid;
  };
  const Category categories[] = {{"styles", ids::CATID_VXStyles}, {"texts", ids::CATID_VXTexts}};
  RegistryBatch snapshot;  // both categories from one state of the store
  for (const Category& c : categories) {
    std::vector<RegisteredClass> classes;
    if (HRESULT hr = ListRegisteredClasses(c.catid, classes); FAILED(hr)) {
      std::cerr << "vxhost: cannot read the registry: " << WithStoreDetail(hr) << "\n";
      return 1;
    }
    for (const RegisteredClass& r : classes) {
      std::cout << c.name << "  " << (r.progId.empty() ? "-" : r.progId) << "  " << GuidToString(r.clsid) << "  "
                << (r.module.empty() ? "-" : r.module) << "\n";
    }
  }
  return 0;
}

}  // namespace

void AddRegistrationCommands(CLI::App& app, ToolContext& context) {
  auto module = std::make_shared<std::string>();

  CLI::App* reg = app.add_subcommand("register", "Register a module's classes, categories and type library");
  reg->add_option("MODULE", *module, "The module file")->required();
  reg->callback([module, &context] { context.exitCode = RunExport(*module, "DllRegisterServer", "register"); });

  CLI::App* unreg = app.add_subcommand("unregister", "Remove a module's registration (its categories stay)");
  unreg->add_option("MODULE", *module, "The module file")->required();
  unreg->callback([module, &context] { context.exitCode = RunExport(*module, "DllUnregisterServer", "unregister"); });

  CLI::App* list = app.add_subcommand(
      "list", "Every registered class of the styles and texts categories: category, ProgID, CLSID, module");
  list->callback([&context] { context.exitCode = List(); });
}
