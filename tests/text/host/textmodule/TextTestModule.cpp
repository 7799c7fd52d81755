// A module made with the kit around TextBase, standing in for a deliverable's text class until
// the deliverables exist. It carries Bramel's identifiers; its style class is an empty object.
// Its data folder (vxtesttext_Bramel/ beside the module) holds the two text-style files.
#include "framework/module/DeliverableModule.h"
#include "framework/module/ModuleExports.h"
#include "text/TextBase.h"

namespace {

class NoStyle : public ComObject<NoStyle, IUnknown> {};

// As a deliverable's text class: TextBase and nothing more.
class TestText : public TextBase {};

ModuleDescription DescribeTextTestModule() {
  return DescribeDeliverable(ids::kBramel, &CreateModuleInstance<NoStyle>, &CreateModuleInstance<TestText>);
}

}  // namespace

VX_IMPLEMENT_MODULE(DescribeTextTestModule)
