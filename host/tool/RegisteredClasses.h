// The classes registered in a component category, as the registry describes them: identifier,
// ProgID and the module that serves them.
#pragma once

#include <string>
#include <vector>

#include "platform/com/com.h"

struct RegisteredClass {
  CLSID clsid{};
  std::string progId;  // "Module.Class.1"; empty when the class has none
  std::string module;  // the InprocServer32 path; empty when missing
};

// Every class of the category, in the registry's order; a failure of the registry store is its code.
HRESULT ListRegisteredClasses(const CATID& category, std::vector<RegisteredClass>& out);
