#include "host/tool/RegistrationCommands.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/tool/HResultText.h"
#include "host/tool/ModuleLibrary.h"
#include "host/tool/RegisteredClasses.h"
#include "host/tool/ToolCommand.h"
#include "interfaces/identifiers.h"
#include "platform/registry/CatReg.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryBatch.h"
#include "platform/registry/RegistryFormat.h"
#include "platform/registry/RegistrySnapshot.h"

namespace {

namespace fs = std::filesystem;

struct Category {
  const char* name;  // in `list`
  ClassKind kind;
};
const Category kCategories[] = {{"styles", {ids::CATID_VXStyles, "style", "styles"}},
                                {"texts", {ids::CATID_VXTexts, "text class", "text classes"}}};

// A failure of the registry store, with the store's own detail (file and line) when it has one.
std::string WithStoreDetail(HRESULT hr) {
  std::string text = HResultText(hr);
  std::string detail = RegistryLastErrorText();
  if (!detail.empty()) text += ": " + detail;
  return text;
}

// A registered class with the category it was listed in.
struct Listed {
  const Category* category;
  RegisteredClass entry;
};

// Every class of the two categories, from one state of the store. Throws ToolFailure.
std::vector<Listed> ListAll() {
  RegistrySnapshot snapshot;
  std::vector<Listed> all;
  for (const Category& c : kCategories) {
    std::vector<RegisteredClass> classes;
    if (HRESULT hr = ListRegisteredClasses(c.kind.category, classes); FAILED(hr))
      throw ToolFailure{"cannot read the registry: " + WithStoreDetail(hr)};
    for (RegisteredClass& r : classes) all.push_back({&c, std::move(r)});
  }
  return all;
}

// A module path as ModuleLibrary makes it, and as the module then registers it.
std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  const fs::path abs = fs::absolute(path, ec);
  return ec ? path : abs.lexically_normal().string();
}

// The listed classes whose registered module is the file at `path`.
std::vector<Listed> ClassesFrom(const std::string& path) {
  const std::string wanted = AbsolutePath(path);
  std::vector<Listed> from;
  for (Listed& l : ListAll())
    if (!l.entry.module.empty() && AbsolutePath(l.entry.module) == wanted) from.push_back(std::move(l));
  return from;
}

// "the style Y31903_Bramel.Bramel.1 and the text class Y31903_Bramel.BramelText.1"
std::string Describe(const std::vector<Listed>& classes) {
  std::string text;
  for (size_t i = 0; i < classes.size(); ++i) {
    const RegisteredClass& c = classes[i].entry;
    text += i == 0 ? "" : i + 1 == classes.size() ? " and " : ", ";
    text += std::string("the ") + classes[i].category->kind.singular + " " +
            (c.progId.empty() ? GuidToString(c.clsid) : c.progId);
  }
  return text;
}

// Loads the module and calls its registration export. Answers the module's full path, or
// nullopt after saying why on the error stream.
std::optional<std::string> CallExport(const std::string& path, const char* exportName, const char* verb) {
  ModuleLibrary module;
  std::string error;
  if (!module.Load(path, error)) {
    std::cerr << "vxhost: cannot " << verb << " '" << module.Path() << "': " << error << "\n";
    return std::nullopt;
  }
  auto fn = reinterpret_cast<HRESULT (*)()>(module.Export(exportName, error));
  if (!fn) {
    std::cerr << "vxhost: cannot " << verb << " '" << module.Path() << "': " << error << "\n";
    return std::nullopt;
  }
  if (HRESULT hr = fn(); FAILED(hr)) {
    std::cerr << "vxhost: " << exportName << " of '" << module.Path() << "' failed: " << WithStoreDetail(hr) << "\n";
    return std::nullopt;
  }
  return module.Path();
}

int Register(const std::string& path) {
  const std::optional<std::string> module = CallExport(path, "DllRegisterServer", "register");
  if (!module) return kExitRefused;
  const std::vector<Listed> classes = ClassesFrom(*module);
  std::cout << "registered '" << *module << "': "
            << (classes.empty() ? std::string("it registered no style and no text class") : Describe(classes)) << "\n";
  if (const std::string warning = MissingDataFolderWarning(*module); !warning.empty()) Warn(warning);
  return kExitDone;
}

// Deletes HKCR\key and all below it; a key already gone is no failure. Throws ToolFailure.
void DeleteClassesRootTree(const std::wstring& key) {
  const LONG r = RegDeleteTreeW(HKEY_CLASSES_ROOT, key.c_str());
  if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
    throw ToolFailure{"cannot change the registry: " + WithStoreDetail(HResultFromWin32(static_cast<DWORD>(r)))};
}

// Removes the classes from the store as their registration wrote them, since their module, gone,
// cannot remove them itself: each ProgID (versioned and version-independent) that still names the
// class, and the class key with its server, type library and category entries. The categories
// themselves stay, as a module's own unregistering leaves them. One change of the store.
void RemoveFromStore(const std::vector<Listed>& classes) {
  RegistryBatch batch;
  if (LONG r = batch.BeginResult(); r != ERROR_SUCCESS)
    throw ToolFailure{"cannot change the registry: " + WithStoreDetail(HResultFromWin32(static_cast<DWORD>(r)))};
  for (const Listed& l : classes) {
    const std::wstring classKey = L"CLSID\\" + GuidToWString(l.entry.clsid);
    for (const wchar_t* value : {L"\\ProgID", L"\\VersionIndependentProgID"}) {
      std::wstring progId;
      if (!regstore::DecodeUtf8(ClassesRootText(classKey + value).value_or(""), progId) || progId.empty()) continue;
      const std::optional<GUID> named = ParseGuid(ClassesRootText(progId + L"\\CLSID").value_or(""));
      if (named && *named == l.entry.clsid) DeleteClassesRootTree(progId);
    }
    DeleteClassesRootTree(classKey);
  }
  if (LONG r = batch.Commit(); r != ERROR_SUCCESS)
    throw ToolFailure{"cannot change the registry: " + WithStoreDetail(HResultFromWin32(static_cast<DWORD>(r)))};
}

// The module a name stands for when it names no file: the registered module of the style or text
// class it names (its CLSID, ProgID, module name or short name). Throws ToolFailure when the name
// fits none, or classes of several modules.
std::string ModuleNamed(const std::string& name) {
  std::set<std::string> modules;
  for (const Category& c : kCategories)
    for (const FoundClass& f : RegisteredClassesNamed(c.kind, name))
      if (!f.entry.module.empty()) modules.insert(f.entry.module);
  if (modules.empty()) {
    // A bare word is most likely a class's name: it is named as given, not as a file of the
    // current folder.
    if (name.find('/') == std::string::npos)
      throw ToolFailure{"cannot unregister '" + name +
                        "': nothing is registered under that name, and there is no file of that name here (vxhost "
                        "list shows what is registered)"};
    throw ToolFailure{"cannot unregister '" + AbsolutePath(name) +
                      "': no such file, and no registered style or text class comes from it or has that name (vxhost "
                      "list shows them)"};
  }
  if (modules.size() > 1) {
    std::string which;
    for (const std::string& m : modules) which += (which.empty() ? "'" : ", '") + m + "'";
    throw ToolFailure{"cannot unregister '" + name + "': the name fits classes of " + std::to_string(modules.size()) +
                      " modules (" + which + "); give the module's path"};
  }
  return *modules.begin();
}

int Unregister(const std::string& given) {
  std::error_code ec;
  std::string path = given;
  // A registration whose file is gone is found by the path it was registered with, or by name.
  if (!fs::exists(given, ec) && ClassesFrom(given).empty()) path = ModuleNamed(given);
  if (fs::exists(path, ec)) {
    const std::vector<Listed> before = ClassesFrom(path);
    const std::optional<std::string> module = CallExport(path, "DllUnregisterServer", "unregister");
    if (!module) return kExitRefused;
    std::cout << "unregistered '" << *module << "': "
              << (before.empty() ? std::string("none of its classes was registered") : "removed " + Describe(before))
              << "\n";
    return kExitDone;
  }
  const std::vector<Listed> classes = ClassesFrom(path);
  RemoveFromStore(classes);
  std::cout << "unregistered '" << AbsolutePath(path) << "', whose file is gone: removed " << Describe(classes)
            << " from the registry\n";
  return kExitDone;
}

int List() {
  const std::vector<Listed> classes = ListAll();
  if (classes.empty()) {
    std::cout << "nothing is registered in " << RegistryStorePath() << "\n";
    return kExitDone;
  }
  for (const Listed& l : classes) {
    const RegisteredClass& r = l.entry;
    std::error_code ec;
    const bool missing = !r.module.empty() && !fs::exists(r.module, ec);
    std::cout << l.category->name << "  " << (r.progId.empty() ? "-" : r.progId) << "  " << GuidToString(r.clsid)
              << "  " << (r.module.empty() ? "-" : r.module) << (missing ? "  (module file missing)" : "") << "\n";
  }
  return kExitDone;
}

}  // namespace

void AddRegistrationCommands(CLI::App& app, ToolContext& context) {
  auto module = std::make_shared<std::string>();

  CLI::App* reg = app.add_subcommand("register", "Register a module's classes, categories and type library");
  reg->add_option("MODULE", *module, "The module file")->required();
  reg->callback([module, &context] { context.exitCode = Register(*module); });

  CLI::App* unreg = app.add_subcommand(
      "unregister", "Remove a module's registration (its categories stay); a module whose file is gone is removed "
                    "from the registry by its path or the name of its style");
  unreg->add_option("MODULE", *module, "The module file, or the name of a registered style or text class")->required();
  unreg->callback([module, &context] { context.exitCode = Unregister(*module); });

  CLI::App* list = app.add_subcommand(
      "list", "Every registered class of the styles and texts categories: category, ProgID, CLSID, module (marked "
              "when its file is missing)");
  list->callback([&context] { context.exitCode = List(); });
}
