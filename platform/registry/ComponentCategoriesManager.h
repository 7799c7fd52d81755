// The component categories manager behind ICatRegister (see catreg.h for the keys it writes).
#pragma once

#include "platform/registry/CatReg.h"

// Exposes the six ICatRegister methods through ComObject, which takes this class as its first
// template argument. Each method pairs a count with an array that holds that many entries.
class ComponentCategoriesManager : public ComObject<ComponentCategoriesManager, ICatRegister> {
 public:
  HRESULT RegisterCategories(ULONG cCategories, CATEGORYINFO rgCategoryInfo[]) override;
  HRESULT UnRegisterCategories(ULONG cCategories, CATID rgcatid[]) override;
  HRESULT RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) override;
  HRESULT UnRegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) override;
  HRESULT RegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) override;
  HRESULT UnRegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) override;

 private:
  // These static helpers use no instance state. Each takes a class ID, a wide string and a count
  // of CATIDs read from catids.
  static HRESULT AddClassCategories(REFCLSID clsid, const wchar_t* list, ULONG count, const CATID* catids);
  static HRESULT RemoveClassCategories(REFCLSID clsid, const wchar_t* list, ULONG count, const CATID* catids);
};
