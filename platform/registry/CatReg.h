// Component categories: the platform's manager that records which categories exist and which
// classes implement them.
//
// Keys written (identifiers in the upper-case braced form):
//   HKCR\Component Categories\{CATID}               value named by the locale in hexadecimal
//                                                    ("409" for 1033) = the description
//   HKCR\CLSID\{CLSID}\Implemented Categories\{CATID}
//   HKCR\CLSID\{CLSID}\Required Categories\{CATID}
//
// The manager is created with CoCreateInstance(CLSID_StdComponentCategoriesMgr, ...,
// IID_ICatRegister); it is entered in the class table when the registry library loads.
#pragma once

#include <vector>

#include "platform/com/Com.h"

inline constexpr CLSID CLSID_StdComponentCategoriesMgr = MakeGuid("{0002E005-0000-0000-C000-000000000046}");

struct CATEGORYINFO {
  CATID catid;
  LCID lcid;
  OLECHAR szDescription[128];
};
using REFCATID = const CATID&;

struct ICatRegister : IUnknown {
  static constexpr IID iid = MakeGuid("{0002E012-0000-0000-C000-000000000046}");
  using Base = IUnknown;
  virtual HRESULT RegisterCategories(ULONG cCategories, CATEGORYINFO rgCategoryInfo[]) = 0;
  virtual HRESULT UnRegisterCategories(ULONG cCategories, CATID rgcatid[]) = 0;
  virtual HRESULT RegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) = 0;
  virtual HRESULT UnRegisterClassImplCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) = 0;
  virtual HRESULT RegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) = 0;
  virtual HRESULT UnRegisterClassReqCategories(REFCLSID rclsid, ULONG cCategories, CATID rgcatid[]) = 0;

 protected:
  ~ICatRegister() = default;
};
inline constexpr IID IID_ICatRegister = ICatRegister::iid;

// Enters the manager in the class table (done when the library loads; a test that revoked the
// class puts it back with this).
void RegisterComponentCategoriesManagerClass();

// The classes whose key lists the category under "Implemented Categories", in the order of their
// keys. A registry failure gives its HRESULT.
HRESULT EnumClassesOfCategory(REFCATID catid, std::vector<CLSID>& classes);
