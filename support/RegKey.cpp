/*
 * Wraps one registry key, opened for reading at construction. Both readers return false whenever
 * the open failed, so callers need not check IsOpen first.
 */
#include "support/RegKey.h"

#include <cstring>

#include "platform/registry/Registry.h"

namespace {

HKEY AsKey(void* key) { return static_cast<HKEY>(key); }

}  // namespace

RegKey::RegKey() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, KEY_READ, &key) == ERROR_SUCCESS) key_ = key;
}

RegKey::~RegKey() {
  if (key_ != nullptr) RegCloseKey(AsKey(key_));
}

bool RegKey::ReadDword(const char* name, void* out) {
  if (key_ == nullptr || out == nullptr) return false;
  BYTE data[4] = {};
  DWORD type = 0;
  DWORD size = sizeof data;
  // The registry call fails for a value longer than size, so a success means at most 4 bytes
  // arrived. Bytes that were not filled stay zero from the initialiser.
  if (RegQueryValueExA(AsKey(key_), name, nullptr, &type, data, &size) != ERROR_SUCCESS) return false;
  std::memcpy(out, data, sizeof data);
  return true;
}

bool RegKey::GetFlag(const char* name) {
  if (key_ == nullptr) return false;
  // The value must be exactly four bytes: a shorter one leaves bytes that were never read.
  BYTE data[4] = {};
  DWORD type = 0;
  DWORD size = sizeof data;
  if (RegQueryValueExA(AsKey(key_), name, nullptr, &type, data, &size) != ERROR_SUCCESS) return false;
  // The value's type is not checked.
  return size == 4 && data[0] == 1 && data[1] == 0 && data[2] == 0 && data[3] == 0;
}
