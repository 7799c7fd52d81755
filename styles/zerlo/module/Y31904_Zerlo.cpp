// The Y31904_Zerlo module: the Zerlo style class and its text class, with their registration.
#include "framework/module/DeliverableModule.h"
#include "framework/module/ModuleExports.h"
#include "style/StyleObject.h"
#include "styles/zerlo/Zerlo.h"
#include "styles/zerlo/ZerloText.h"

namespace {

ModuleDescription DescribeZerloModule() {
  return DescribeDeliverable(ids::kZerlo, &CreateModuleInstance<style::StyleObject<style::Zerlo>>,
                             &CreateModuleInstance<style::ZerloText>);
}

}  // namespace

VX_IMPLEMENT_MODULE(DescribeZerloModule)
