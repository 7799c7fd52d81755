// The registry: two hives (HKEY_CLASSES_ROOT and HKEY_LOCAL_MACHINE) kept in one human-readable
// file, reached through the platform's calls with their return codes.
//
// The file is $VX_REGISTRY when set, else "vexal/registry.txt" under the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share). Every change re-reads the file under an exclusive file
// lock, applies itself, writes a new file and renames it over the old one, so two processes
// changing keys at once never lose one another's keys and a crash never leaves half a file.
// A file that cannot be parsed is never overwritten: every call answers ERROR_BADDB and
// `RegistryLastErrorText` names the file and the line. A file of no bytes is an empty store; a
// path that names no regular file (a device, a pipe, a folder) or a file over 64 MiB is refused
// with ERROR_CANTREAD. Reading calls take no lock and create nothing (a store that does not exist,
// or whose folder does not, is an empty store); they read the file again only when it changed
// since they last read it.
//
// Key and value names compare without regard to letter case and keep the case they were created
// with. Key names may not hold control characters. Strings are wide (wchar_t) in the W calls and
// UTF-8 in the A calls; REG_SZ data passed to RegSetValueExW is the wide characters with their
// terminator, as on the platform. Many changes can be written as one (RegistryBatch.h).
#pragma once

#include <string>

#include "platform/com/Types.h"
#include "platform/win32/LastError.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;
using LPCWSTR = const wchar_t*;
using LPWSTR = wchar_t*;
using LPCSTR = const char*;
using LPSTR = char*;
using LPDWORD = DWORD*;
using LPBYTE = BYTE*;

// The predefined keys (the platform's handle values).
inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u));

// Value types.
inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// Access rights of an opened key. Reading needs KEY_QUERY_VALUE (values) or
// KEY_ENUMERATE_SUB_KEYS (subkeys); changing values and deleting need KEY_SET_VALUE; creating a
// subkey needs KEY_CREATE_SUB_KEY on the key it is created under.
inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Result codes of the registry calls (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED
// and ERROR_INVALID_PARAMETER come with the last-error header).
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_BADDB = 1009;        // the store file cannot be parsed
inline constexpr LONG ERROR_CANTREAD = 1012;     // the store file cannot be read
inline constexpr LONG ERROR_CANTWRITE = 1013;    // the store file cannot be written or locked
inline constexpr LONG ERROR_KEY_DELETED = 1018;  // the opened key was deleted meanwhile

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM access,
                        void* security, PHKEY result, LPDWORD disposition);
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegCloseKey(HKEY key);
// A null or empty name is the key's default value.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// `data` null asks for the size only; a buffer too small answers ERROR_MORE_DATA with the size
// needed in *size.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED when it has some).
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
// Deletes the subkey and everything below it; with a null subkey, every value and subkey of the
// key itself (the key stays).
LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
// Subkeys in alphabetical order (letter case ignored); ERROR_NO_MORE_ITEMS past the last.
// `nameSize` is in characters: in, the buffer size; out, the length without terminator.
LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD reserved, LPWSTR keyClass,
                      LPDWORD classSize, void* lastWriteTime);
// Counts and longest lengths (characters without terminator; value data in bytes). Keys carry no
// class and no security descriptor here: those answers are 0.
LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classSize, LPDWORD reserved, LPDWORD subKeys,
                         LPDWORD maxSubKeyLen, LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen,
                         LPDWORD maxValueLen, LPDWORD securityDescriptor, void* lastWriteTime);

// Narrow forms: names and REG_SZ data in UTF-8 (malformed UTF-8 gives ERROR_INVALID_PARAMETER).
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                        void* security, PHKEY result, LPDWORD disposition);
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName);
LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey);

// The path of the store file that the calls use now.
std::string RegistryStorePath();
// The path of the store's lock file, which every change holds locked while it writes the store.
std::string RegistryLockPath();
// The text of the calling thread's last store failure ("<file>:<line>: <what>" for a file that
// cannot be parsed); empty when the last call on this thread met no store failure.
std::string RegistryLastErrorText();
