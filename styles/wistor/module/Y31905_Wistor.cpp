// The Y31905_Wistor module: the Wistor style class and its text class, with their registration.
#include "framework/module/DeliverableModule.h"
#include "framework/module/ModuleExports.h"
#include "style/StyleObject.h"
#include "styles/wistor/Wistor.h"
#include "styles/wistor/WistorText.h"

namespace {

ModuleDescription DescribeWistorModule() {
  return DescribeDeliverable(ids::kWistor, &CreateModuleInstance<style::StyleObject<style::Wistor>>,
                             &CreateModuleInstance<style::WistorText>);
}

}  // namespace

VX_IMPLEMENT_MODULE(DescribeWistorModule)
