// The Y31902_Kovrid module: the Kovrid style class and its text class, with their registration.
#include "framework/module/DeliverableModule.h"
#include "framework/module/ModuleExports.h"
#include "style/StyleObject.h"
#include "styles/kovrid/Kovrid.h"
#include "styles/kovrid/KovridText.h"

namespace {

ModuleDescription DescribeKovridModule() {
  return DescribeDeliverable(ids::kKovrid, &CreateModuleInstance<style::StyleObject<style::Kovrid>>,
                             &CreateModuleInstance<style::KovridText>);
}

}  // namespace

VX_IMPLEMENT_MODULE(DescribeKovridModule)
