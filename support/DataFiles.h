// Byte-level access to the styles' data files and their scrambling.
//
// A scrambled file is the plain file with byte i replaced by plain[i] XOR key[i mod 1024]; there
// is no header and the length is unchanged. The key is compiled in; the environment variable
// VX_DATA_KEY_FILE may name a file of exactly 1024 bytes that replaces it (read once per
// process; a missing or wrongly sized file leaves the compiled-in key, and DataFileKeyProblem
// says why).
#pragma once

#include <memory>
#include <string>

inline constexpr int kDataFileKeyLength = 1024;
inline constexpr const char* kDataFileKeyVariable = "VX_DATA_KEY_FILE";

// 1 when the file begins with "<?xml" (byte for byte, after an optional UTF-8 byte-order mark),
// 0 when it does not (or is shorter), -1 when it cannot be opened. Memory refused while the file
// is opened or read throws std::bad_alloc, here and in the two readers below.
int IsPlainXmlFile(const wchar_t* path);

// The whole file in a new buffer of size + 2 bytes, the last two zero; null (and *size 0) when the
// file cannot be opened or read completely or is empty.
std::unique_ptr<char[]> ReadWholeFile(const wchar_t* path, int* size);

// ReadWholeFile, then DescrambleBuffer into a new buffer of the same size (+ 2 zero bytes); null
// when the file cannot be read.
std::unique_ptr<char[]> ReadDescrambledFile(const wchar_t* path, int* size, const char* key, int keyLength);

// out[i] = key[i mod keyLength] XOR in[i]. Scrambling and descrambling are the same operation;
// out may be in. A key of length 0 or less copies in unchanged.
void DescrambleBuffer(char* out, const char* in, int length, const char* key, int keyLength);

// The data-file key and its length (1024).
const char* GetDataFileKey(int* length);

// Why the file VX_DATA_KEY_FILE names was not taken as the key, as one line for the user ("the
// key file '/k' that VX_DATA_KEY_FILE names holds 1000 bytes, not 1024: scrambled data files are
// read with the built-in key"); empty when it was taken or the variable names no file. Read with
// the key, once per process.
const std::string& DataFileKeyProblem();

// The byte form of a path or text for the C library's file functions: UTF-8, the file-system
// encoding of this system, so a file under any path opens by its real name. A character that is
// no Unicode scalar value becomes "-".
std::string NarrowPath(const wchar_t* path);
std::string NarrowString(const std::wstring& text);

// The text read with the C library's atof rules, always in the "C" locale (the decimal point is
// "."); 0.0 when the text has no number or its UTF-8 form does not fit 255 bytes.
double WideTextToDouble(const wchar_t* text);
