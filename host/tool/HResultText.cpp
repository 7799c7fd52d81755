/*
 * Turns an HRESULT into a message string. An exact match in the table of known codes gives its
 * name, its hex value and a few words. Other codes whose high word is 0x8007 are reported as a
 * system error with the low 16 bits as its number. Anything else is called failure or success by
 * its sign bit.
 */
#include "host/tool/HResultText.h"

#include <cstdio>
#include <cstring>

namespace {

struct Known {
  std::uint32_t code;
  const char* name;
  const char* words;
};

// The table is searched in order, and the first row whose code equals the whole HRESULT wins.
constexpr Known kKnown[] = {
    {0x00000000u, "S_OK", "success"},
    {0x00000001u, "S_FALSE", "success, with a negative answer"},
    {0x80004001u, "E_NOTIMPL", "not implemented"},
    {0x80004002u, "E_NOINTERFACE", "the object does not offer that interface"},
    {0x80004003u, "E_POINTER", "a required pointer was null"},
    {0x80004004u, "E_ABORT", "the operation was cancelled"},
    {0x80004005u, "E_FAIL", "unspecified failure"},
    {0x8000FFFFu, "E_UNEXPECTED", "unexpected failure"},
    {0x80070005u, "E_ACCESSDENIED", "access denied"},
    {0x80070006u, "E_HANDLE", "invalid handle"},
    {0x8007000Eu, "E_OUTOFMEMORY", "out of memory"},
    {0x80070057u, "E_INVALIDARG", "an argument is invalid"},
    {0x80040110u, "CLASS_E_NOAGGREGATION", "the class cannot be aggregated"},
    {0x80040111u, "CLASS_E_CLASSNOTAVAILABLE", "the module does not provide that class"},
    {0x80040154u, "REGDB_E_CLASSNOTREG", "the class is not registered"},
    {0x80040150u, "REGDB_E_READREGDB", "the registry could not be read"},
    {0x80040151u, "REGDB_E_WRITEREGDB", "the registry could not be written"},
    {0x80020009u, "REGISTRAR_E_SYNTAX", "a registrar script could not be parsed"},
    {0x80070002u, "ERROR_FILE_NOT_FOUND", "a registry key or value was not found"},
    {0x800703F1u, "ERROR_BADDB", "the registry store file is damaged"},
    {0x800703F4u, "ERROR_CANTREAD", "the registry store file could not be read"},
    {0x800703F5u, "ERROR_CANTWRITE", "the registry store file could not be written"},
    {0x800703FAu, "ERROR_KEY_DELETED", "a registry key was deleted meanwhile"},
    {0x80070715u, "ERROR_RESOURCE_TYPE_NOT_FOUND", "the module lacks a registrar script"},
    {0x80070459u, "ERROR_NO_UNICODE_TRANSLATION", "the module's path is not valid text"},
};

}  // namespace

std::string HResultText(HRESULT hr) {
  auto code = static_cast<std::uint32_t>(hr);
  char hex[16];
  // "0x" plus eight uppercase digits is ten characters, which fits the buffer with its terminator.
  std::snprintf(hex, sizeof hex, "0x%08X", code);
  for (const Known& k : kKnown)
    if (k.code == code) return std::string(k.name) + " (" + hex + "): " + k.words;
  // Named entries in this facility, such as E_ACCESSDENIED, are matched by the table first. An
  // unnamed code such as 0x80070020 gives "0x80070020: system error 32".
  if ((code & 0xFFFF0000u) == 0x80070000u) {
    // A system error carried in an HRESULT: the C library knows the common ones by number only
    // on the platform, so say which facility it is.
    return std::string(hex) + ": system error " + std::to_string(code & 0xFFFFu);
  }
  // The sign of the code as a 32-bit integer is the severity bit. For example, 0x00000002 gives
  // "0x00000002: success" and 0x80001234 gives "0x80001234: failure".
  return std::string(hex) + (static_cast<std::int32_t>(code) < 0 ? ": failure" : ": success");
}
