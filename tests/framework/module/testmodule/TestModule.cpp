// A module made with the kit, standing in for a deliverable: the identifier row named by
// VX_TEST_DELIVERABLE and two small classes in place of the style and text classes.
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "framework/module/DeliverableModule.h"
#include "framework/module/ModuleExports.h"
#include "tests/framework/module/testmodule/TestThing.h"

namespace {

template <LONG Kind>
class Thing : public ComObject<Thing<Kind>, ITestThing> {
 public:
  HRESULT GetKind(LONG* kind) override {
    if (!kind) return E_POINTER;
    *kind = Kind;
    return S_OK;
  }
};

// VXTEST_ATTACH_FAULT makes the module's description fail as the module is loaded: "memory" as
// an allocation that fails, "other" by any other exception.
ModuleDescription DescribeTestModule() {
  if (const char* fault = std::getenv("VXTEST_ATTACH_FAULT")) {
    if (std::string(fault) == "memory") throw std::bad_alloc();
    if (std::string(fault) == "other") throw std::runtime_error("a description that cannot be made");
  }
  return DescribeDeliverable(ids::VX_TEST_DELIVERABLE, &CreateModuleInstance<Thing<1>>,
                             &CreateModuleInstance<Thing<2>>);
}

}  // namespace

VX_IMPLEMENT_MODULE(DescribeTestModule)
