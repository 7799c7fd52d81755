// The classes registered in a component category, as the registry describes them: identifier,
// ProgID and the module that serves them; finding one by the name a user gives, and creating it
// through its module's class factory as a host does.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/com/Com.h"

class ModuleLibrary;

struct RegisteredClass {
  CLSID clsid{};
  std::string progId;  // "Module.Class.1"; empty when the class has none
  std::string module;  // the InprocServer32 path; empty when missing
};

// Every class of the category, in the registry's order; a failure of the registry store is its code.
HRESULT ListRegisteredClasses(const CATID& category, std::vector<RegisteredClass>& out);

// The default value of HKEY_CLASSES_ROOT\`path` as UTF-8 text; nullopt when missing or not text.
std::optional<std::string> ClassesRootText(const std::wstring& path);

// What a user calls a kind of registered class in messages: "style", "text class".
struct ClassKind {
  CATID category;
  const char* singular;
  const char* plural;
};

struct FoundClass {
  RegisteredClass entry;
  std::string moduleName;  // the module's file name without its extension: "Y31903_Bramel"
};

// Every registered class of `kind` that `name` names, as below, in the registry's order. Throws
// ToolFailure when the registry cannot be read.
std::vector<FoundClass> RegisteredClassesNamed(const ClassKind& kind, const std::string& name);

// The one registered class of `kind` that `name` names, letter case aside: its CLSID (with or
// without braces), its ProgID with or without the version, its module's name, or the short name
// after the module name's first underscore ("Bramel" for Y31903_Bramel). Throws ToolFailure when
// the registry cannot be read, no class or more than one fits, or the class has no module.
FoundClass FindRegisteredClass(const ClassKind& kind, const std::string& name);

// Loads the class's module into `module` and creates the class through the module's class
// factory, asking for `iid`. Throws ToolFailure.
void CreateRegisteredObject(ModuleLibrary& module, const FoundClass& found, REFIID iid, void** object);
