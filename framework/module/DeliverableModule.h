// What a deliverable's module is, made from its row of the identifier table: the object map
// (style class, then text class, each with its component category), the registrar scripts 101
// and 102, the module-name string, the version block and the type library.
//
//   ModuleDescription DescribeModule() {
//     return DescribeDeliverable(ids::kBramel, &CreateModuleInstance<Bramel>,
//                                &CreateModuleInstance<BramelText>);
//   }
//   VX_IMPLEMENT_MODULE(DescribeModule)
#pragma once

#include <string>

#include "framework/module/ComModule.h"
#include "interfaces/identifiers.h"

// Registrar script 101 (the style class): identifiers in lower case, 'TypeLib' = '{}'.
std::wstring StyleClassScript(const ids::Deliverable& d);
// Registrar script 102 (the text class): identifiers in upper case, 'TypeLib' = the LIBID.
std::wstring TextClassScript(const ids::Deliverable& d);
// The version block: 5.0.0.3, "<module> Module", "<module>.DLL".
VersionBlock DeliverableVersion(const ids::Deliverable& d);
// The type library: "<MODULE>Lib" 1.0, locale 1033, "<module> 1.0 Type Library".
TypeLibDescription DeliverableTypeLib(const ids::Deliverable& d);

ModuleDescription DescribeDeliverable(const ids::Deliverable& d, InstanceCreator createStyle,
                                      InstanceCreator createText);
