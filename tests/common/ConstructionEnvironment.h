// What a construction in the test's process reads from its surroundings, pointed into a folder of
// the test: the registry file (VX_REGISTRY), the temporary folder its scratch files go to (TMPDIR)
// and the module path the style takes its names from. The destructor clears the registry and the
// module path and gives TMPDIR back its earlier value.
#pragma once

#include <stdlib.h>

#include <string>

#include "testing/TestSeams.h"

namespace testenv {

class ConstructionEnvironment {
 public:
  ConstructionEnvironment(const std::string& registry, const std::string& temporaryFolder,
                          const std::string& modulePath) {
    setenv("VX_REGISTRY", registry.c_str(), 1);
    if (const char* old = std::getenv("TMPDIR")) oldTmp_ = old;
    setenv("TMPDIR", temporaryFolder.c_str(), 1);
    testseams::SetModulePath(modulePath);
  }
  ConstructionEnvironment(const ConstructionEnvironment&) = delete;
  ConstructionEnvironment& operator=(const ConstructionEnvironment&) = delete;
  ~ConstructionEnvironment() {
    testseams::SetModulePath("");
    unsetenv("VX_REGISTRY");
    if (oldTmp_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    }
  }

 private:
  std::string oldTmp_;
};

}  // namespace testenv
