// A module made with the kit, standing in for a deliverable: the identifier row named by
// VX_TEST_DELIVERABLE and two small classes in place of the style and text classes.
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

ModuleDescription DescribeTestModule() {
  return DescribeDeliverable(ids::VX_TEST_DELIVERABLE, &CreateModuleInstance<Thing<1>>,
                             &CreateModuleInstance<Thing<2>>);
}

}  // namespace

VX_IMPLEMENT_MODULE(DescribeTestModule)
