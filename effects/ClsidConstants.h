// The class identifiers of the effect transforms (listed in interfaces/EffectClassIds.h) as a
// table, and the conversions between an identifier and its text.
#pragma once

#include <string>

#include "interfaces/EffectClassIds.h"
#include "platform/com/Com.h"

// The ten rows, in table order.
class ClsidConstants {
 public:
  static const ClsidConstant* begin();
  static const ClsidConstant* end();
  static std::size_t size() { return static_cast<std::size_t>(end() - begin()); }
};

// Converts the braced text form (either letter case; at most 50 characters are read) into *out
// and returns out. Text that is not a class identifier leaves GUID_NULL in *out.
GUID* StringToClsid(GUID* out, const char* text);

// The registry text form: upper-case hexadecimal digits in braces.
std::string ClsidToString(const GUID& clsid);
