// Type libraries: the description of a module's classes, interfaces, records and enumerations,
// and its registration under HKCR. No binary type library exists here: the keys are what a host
// reads.
//
// Keys written (identifiers in the upper-case braced form, version and locale in hexadecimal):
//   TypeLib\{LIBID}\1.0                  = the help string (the library name when it has none)
//   TypeLib\{LIBID}\1.0\FLAGS            = "0"
//   TypeLib\{LIBID}\1.0\409\win32        = the module's path
//   TypeLib\{LIBID}\1.0\HELPDIR          = the module's folder
// and for every interface marked automation-compatible or dual (the interfaces the platform's
// universal marshaler serves):
//   Interface\{IID}                      = the interface's name
//   Interface\{IID}\ProxyStubClsid       = "{00020424-0000-0000-C000-000000000046}"
//   Interface\{IID}\ProxyStubClsid32     = "{00020424-0000-0000-C000-000000000046}"
//   Interface\{IID}\TypeLib              = "{LIBID}", value "Version" = "1.0"
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Com.h"

enum class TypeKind { CoClass, Interface, Record, Enum, Alias };

// Type flags, with the platform's values.
inline constexpr DWORD TYPEFLAG_FCANCREATE = 0x2;
inline constexpr DWORD TYPEFLAG_FHIDDEN = 0x10;
inline constexpr DWORD TYPEFLAG_FDUAL = 0x40;
inline constexpr DWORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
inline constexpr DWORD TYPEFLAG_FOLEAUTOMATION = 0x100;

struct TypeInfoEntry {
  TypeKind kind;
  std::wstring name;
  GUID guid = GUID_NULL;  // none for records, enumerations and aliases
  std::wstring helpString;
  DWORD flags = 0;
  // A coclass's default interface; an interface's base interface.
  IID related = GUID_NULL;
};

struct TypeLibDescription {
  GUID libid = GUID_NULL;
  std::wstring name;  // e.g. Y31903_BRAMELLib
  WORD majorVersion = 1;
  WORD minorVersion = 0;
  LCID lcid = 0;
  std::wstring helpString;
  std::vector<TypeInfoEntry> types;  // in the library's order
};

// Writes the keys above for the module at `modulePath`.
HRESULT RegisterTypeLibrary(const TypeLibDescription& lib, std::wstring_view modulePath);
// Removes the library's version key (and the library key when no other version remains) and the
// Interface keys that still name this library.
HRESULT UnregisterTypeLibrary(const TypeLibDescription& lib);
