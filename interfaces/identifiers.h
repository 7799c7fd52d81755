// Identifiers of the component categories and of the four deliverables' classes and type
// libraries. A deliverable picks its row with `FindDeliverable` or by its module name.
#pragma once

#include <array>
#include <string_view>

#include "platform/com/Guid.h"

namespace ids {

// Categories through which the host finds styles and text renderers (description locale 1033).
inline constexpr CATID CATID_VXStyles = MakeGuid("{390F9E99-171D-4A3B-A185-A0E495BA86D0}");
inline constexpr CATID CATID_VXTexts = MakeGuid("{FD8ABB6D-B549-4A66-94A9-3C360CD70490}");
inline constexpr std::wstring_view kStylesCategoryDescription = L"vexal Styles";
inline constexpr std::wstring_view kTextsCategoryDescription = L"vexal Texts";
inline constexpr LCID kCategoryLocale = 1033;

// The standard component categories manager and its registration interface.
inline constexpr CLSID CLSID_StdComponentCategoriesMgr = MakeGuid("{0002E005-0000-0000-C000-000000000046}");
inline constexpr IID IID_ICatRegister = MakeGuid("{0002E012-0000-0000-C000-000000000046}");

struct Deliverable {
  std::string_view moduleName;  // e.g. "Y31903_Bramel"
  std::string_view styleClass;  // e.g. "Bramel"  (ProgIDs: Module.Class.1 and Module.Class)
  CLSID styleClsid;
  std::string_view textClass;  // e.g. "BramelText"
  CLSID textClsid;
  GUID libid;
  std::string_view libraryName;  // e.g. "Y31903_BRAMELLib"
};

inline constexpr Deliverable kKovrid{"Y31902_Kovrid",
                                     "Kovrid",
                                     MakeGuid("{7AD13264-CFCA-714B-A136-0EDCEEED61BE}"),
                                     "KovridText",
                                     MakeGuid("{66173688-4CBC-6942-A6E4-5B4248251FED}"),
                                     MakeGuid("{F6B160BD-9C71-7046-88C3-FC0DC5943E80}"),
                                     "Y31902_KOVRIDLib"};
inline constexpr Deliverable kBramel{"Y31903_Bramel",
                                     "Bramel",
                                     MakeGuid("{C5B67AE3-9C1C-2543-A4FB-52C0B3EEF0E9}"),
                                     "BramelText",
                                     MakeGuid("{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}"),
                                     MakeGuid("{676CC4C9-9931-3E45-B4F6-53E5F344AE5E}"),
                                     "Y31903_BRAMELLib"};
inline constexpr Deliverable kZerlo{"Y31904_Zerlo",
                                    "Zerlo",
                                    MakeGuid("{58D794FF-D67C-4846-9081-E61A7EC90611}"),
                                    "ZerloText",
                                    MakeGuid("{CFCD1EDE-09FC-9D49-82A5-E7C9A2C9DB02}"),
                                    MakeGuid("{C97AD409-DCAF-504E-A4DB-CB7A393E363D}"),
                                    "Y31904_ZERLOLib"};
inline constexpr Deliverable kWistor{"Y31905_Wistor",
                                     "Wistor",
                                     MakeGuid("{301F5963-B583-8141-8E3A-6D36639980C0}"),
                                     "WistorText",
                                     MakeGuid("{07DB5C23-6FE7-E545-B83F-F4B38FDD155B}"),
                                     MakeGuid("{4FA02950-CA22-6647-A545-64E14E9D65C8}"),
                                     "Y31905_WISTORLib"};

inline constexpr std::array<const Deliverable*, 4> kDeliverables{&kKovrid, &kBramel, &kZerlo, &kWistor};

// The row of a module name ("Y31903_Bramel"), or null.
constexpr const Deliverable* FindDeliverable(std::string_view moduleName) {
  for (const Deliverable* d : kDeliverables)
    if (d->moduleName == moduleName) return d;
  return nullptr;
}

// Type library: version 1.0, locale 1033.
inline constexpr WORD kTypeLibMajor = 1;
inline constexpr WORD kTypeLibMinor = 0;
inline constexpr LCID kTypeLibLocale = 1033;

// Version block of every deliverable.
inline constexpr std::array<WORD, 4> kFileVersion{5, 0, 0, 3};
inline constexpr std::string_view kFileVersionText = "5, 0, 0, 3";

}  // namespace ids
