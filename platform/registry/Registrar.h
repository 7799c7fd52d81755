// Registrar scripts: the text that says which keys and values a class registers.
//
//   HKCR
//   {
//       Name.Class.1 = s 'Class Class'          a key with its default value
//       {
//           CLSID = s '{...}'
//       }
//       NoRemove CLSID                          kept when the script is run for removal
//       {
//           ForceRemove {...} = s 'Class Class' removed with its whole tree before it is written
//           {
//               InprocServer32 = s '%MODULE%'   %NAME% is replaced (%% is a percent sign)
//               'Quoted name' { }
//               val ThreadingModel = s 'Both'   a named value
//           }
//       }
//   }
//
// Roots are HKCR / HKEY_CLASSES_ROOT and HKLM / HKEY_LOCAL_MACHINE. Value types: s (text),
// d (a number, decimal or 0x hexadecimal) and b (hexadecimal bytes). Keywords are recognised in
// any letter case. Replacements are made in names and values after the script is split into its
// words, so a replacement text holding quotes or braces cannot change the script's structure.
//
// Registering creates every key and value, removing a ForceRemove key's tree first. Removing
// deletes a ForceRemove key with its tree; descends into NoRemove keys without deleting them; and
// deletes any other key once the keys below it that the script names are gone, unless keys that
// the script does not name remain below it. The whole script is parsed before the registry is
// touched: a malformed script changes nothing. The changes of one run are written to the store
// as one change.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/com/Types.h"

// The script could not be parsed (the text is in `Registrar::ErrorText`).
inline constexpr HRESULT REGISTRAR_E_SYNTAX = MakeHResult(0x80020009u);

class Registrar {
 public:
  // Names are compared without regard to letter case.
  void AddReplacement(std::wstring name, std::wstring value);
  void ClearReplacements();

  HRESULT StringRegister(std::wstring_view script);
  HRESULT StringUnregister(std::wstring_view script);

  // "line N: what" after a script failed to parse; empty otherwise.
  const std::wstring& ErrorText() const { return error_; }

 private:
  HRESULT Run(std::wstring_view script, bool doRegister);

  std::vector<std::pair<std::wstring, std::wstring>> replacements_;
  std::wstring error_;
};
