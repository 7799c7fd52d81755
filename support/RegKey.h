// The system's one machine-wide setting: HKEY_LOCAL_MACHINE
// "SOFTWARE\vexal Technologies\030625\STY040419", read from the registry store. Callers make a
// RegKey where they need a flag; the key is opened for reading on construction and closed by the
// destructor.
#pragma once

#include <cstdint>

class RegKey {
 public:
  static constexpr const wchar_t* kKeyPath = L"SOFTWARE\\vexal Technologies\\030625\\STY040419";

  RegKey();
  ~RegKey();
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  bool IsOpen() const { return key_ != nullptr; }

  // Reads up to 4 bytes of the named value into out (which must hold 4 bytes), whatever the
  // value's type; false when the key is not open, the value is missing or longer than 4 bytes.
  bool ReadDword(const char* name, void* out);

  // True only when the key is open, the value reads and its 4 bytes are 01 00 00 00.
  bool GetFlag(const char* name);

 private:
  void* key_ = nullptr;  // the open registry key (HKEY), null when opening failed
};
