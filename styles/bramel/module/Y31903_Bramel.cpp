// The Y31903_Bramel module: the Bramel style class and its text class, with their registration.
#include "framework/module/DeliverableModule.h"
#include "framework/module/ModuleExports.h"
#include "style/StyleObject.h"
#include "styles/bramel/Bramel.h"
#include "styles/bramel/BramelText.h"

namespace {

ModuleDescription DescribeBramelModule() {
  return DescribeDeliverable(ids::kBramel, &CreateModuleInstance<style::StyleObject<style::Bramel>>,
                             &CreateModuleInstance<style::BramelText>);
}

}  // namespace

VX_IMPLEMENT_MODULE(DescribeBramelModule)
