#include <gmock/gmock.h>

#include "TempStore.h"
#include "platform/registry/Registrar.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

using RegistrarTest = TempStore;

constexpr std::wstring_view kScript =
    LR"(
HKCR
{
    Thing.Class.1 = s 'Thing Class'
    {
        CLSID = s '{1}'
    }
    NoRemove Shared
    {
        ForceRemove Owned = s 'owned'
        {
            Inner = s '%MODULE%'
            'Quoted Name' = s '100%% sure'
            {
            }
            val Count = d '0x2A'
            val Blob = b '00FF'
        }
        Plain = s 'plain'
        {
            Leaf
        }
    }
}
HKLM
{
    NoRemove SOFTWARE
    {
        Vendor = s 'v'
    }
}
)";

TEST_F(RegistrarTest, RegistersEveryKeyAndValue) {
  Registrar r;
  r.AddReplacement(L"Module", L"/opt/m.so");
  ASSERT_EQ(r.StringRegister(kScript), S_OK) << regstore::EncodeUtf8(r.ErrorText());
  EXPECT_THAT(
      DumpStore(path_),
      ElementsAre("HKEY_CLASSES_ROOT\\Shared", "HKEY_CLASSES_ROOT\\Shared\\Owned",
                  "HKEY_CLASSES_ROOT\\Shared\\Owned|=owned", "HKEY_CLASSES_ROOT\\Shared\\Owned|Blob=#3:00ff",
                  "HKEY_CLASSES_ROOT\\Shared\\Owned|Count=#4:2a000000", "HKEY_CLASSES_ROOT\\Shared\\Owned\\Inner",
                  "HKEY_CLASSES_ROOT\\Shared\\Owned\\Inner|=/opt/m.so", "HKEY_CLASSES_ROOT\\Shared\\Owned\\Quoted Name",
                  "HKEY_CLASSES_ROOT\\Shared\\Owned\\Quoted Name|=100% sure", "HKEY_CLASSES_ROOT\\Shared\\Plain",
                  "HKEY_CLASSES_ROOT\\Shared\\Plain|=plain", "HKEY_CLASSES_ROOT\\Shared\\Plain\\Leaf",
                  "HKEY_CLASSES_ROOT\\Thing.Class.1", "HKEY_CLASSES_ROOT\\Thing.Class.1|=Thing Class",
                  "HKEY_CLASSES_ROOT\\Thing.Class.1\\CLSID", "HKEY_CLASSES_ROOT\\Thing.Class.1\\CLSID|={1}",
                  "HKEY_LOCAL_MACHINE\\SOFTWARE", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor",
                  "HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor|=v"));
}

TEST_F(RegistrarTest, ForceRemoveClearsOldContentsOnRegister) {
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"Shared\\OWNED\\Stale", L"", L"old"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"Shared\\Plain\\Foreign", L"", L"theirs"), ERROR_SUCCESS);
  Registrar r;
  r.AddReplacement(L"MODULE", L"m");
  ASSERT_EQ(r.StringRegister(kScript), S_OK);
  auto keys = DumpStore(path_, L"HKEY_CLASSES_ROOT\\Shared\\");
  EXPECT_EQ(std::count_if(keys.begin(), keys.end(), [](auto& k) { return k.find("Stale") != std::string::npos; }), 0);
  // The ForceRemove key is written with the script's spelling; a plain key keeps others' subkeys.
  EXPECT_THAT(keys, testing::Contains("HKEY_CLASSES_ROOT\\Shared\\Owned"));
  EXPECT_THAT(keys, testing::Contains("HKEY_CLASSES_ROOT\\Shared\\Plain\\Foreign|=theirs"));
}

TEST_F(RegistrarTest, UnregisterRemovesWhatTheScriptMadeAndKeepsTheRest) {
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"Shared\\Other", L"", L"theirs"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Else", L"", L"x"), ERROR_SUCCESS);
  Registrar r;
  r.AddReplacement(L"MODULE", L"m");
  ASSERT_EQ(r.StringRegister(kScript), S_OK);
  ASSERT_EQ(r.StringUnregister(kScript), S_OK);
  EXPECT_THAT(DumpStore(path_),
              ElementsAre("HKEY_CLASSES_ROOT\\Shared", "HKEY_CLASSES_ROOT\\Shared\\Other",
                          "HKEY_CLASSES_ROOT\\Shared\\Other|=theirs", "HKEY_LOCAL_MACHINE\\SOFTWARE",
                          "HKEY_LOCAL_MACHINE\\SOFTWARE\\Else", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Else|=x"));
  // A plain key that still holds keys the script does not name stays, with them.
  ASSERT_EQ(r.StringRegister(kScript), S_OK);
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT, L"Thing.Class.1\\Extra", L"", L"e"), ERROR_SUCCESS);
  ASSERT_EQ(r.StringUnregister(kScript), S_OK);
  EXPECT_THAT(DumpStore(path_, L"HKEY_CLASSES_ROOT\\Thing"),
              ElementsAre("HKEY_CLASSES_ROOT\\Thing.Class.1", "HKEY_CLASSES_ROOT\\Thing.Class.1|=Thing Class",
                          "HKEY_CLASSES_ROOT\\Thing.Class.1\\Extra", "HKEY_CLASSES_ROOT\\Thing.Class.1\\Extra|=e"));
  // Removing again finds nothing to remove and succeeds.
  EXPECT_EQ(r.StringUnregister(kScript), S_OK);
}

// A replacement text is data: quotes and braces in it cannot add keys or end the script.
TEST_F(RegistrarTest, ReplacementTextCannotChangeTheScript) {
  const std::wstring path = L"/tmp/it's {odd} }' = s 'x";
  Registrar r;
  r.AddReplacement(L"MODULE", path);
  ASSERT_EQ(r.StringRegister(L"HKCR { K = s '%MODULE%' { '%MODULE%' } }"), S_OK);
  const std::string p = regstore::EncodeUtf8(path);
  EXPECT_THAT(DumpStore(path_),
              ElementsAre("HKEY_CLASSES_ROOT\\K", "HKEY_CLASSES_ROOT\\K|=" + p, "HKEY_CLASSES_ROOT\\K\\" + p));
  // A key name that the registry would refuse (here a control character) fails before any change.
  r.AddReplacement(L"MODULE", L"line\nbreak");
  EXPECT_EQ(r.StringRegister(L"HKCR { K2 = s 'x' { '%MODULE%' } }"), REGISTRAR_E_SYNTAX);
  EXPECT_THAT(regstore::EncodeUtf8(r.ErrorText()), HasSubstr("line 1: invalid key name"));
  EXPECT_EQ(DumpStore(path_).size(), 3u);
}

TEST_F(RegistrarTest, MalformedScriptsChangeNothing) {
  struct Case {
    const wchar_t* script;
    const char* error;
  };
  const Case cases[] = {
      {L"HKCR { A = s 'x' ", "line 2: missing '}'"},
      {L"HKCR\n{\n A = 'x'\n}", "line 4: expected a value type"},
      {L"HKCR { A = s 'unterminated }", "line 2: unterminated quoted text"},
      {L"HKCU { A }", "line 2: expected a root key"},
      {L"HKCR { A = s '%NOPE%' }", "line 2: no replacement for %NOPE%"},
      {L"HKCR { A = d 'twelve' }", "line 2: 'twelve' is not a number"},
      {L"HKCR { A = b '0' }", "line 2: binary value with an odd number"},
      {L"HKCR { NoRemove val X = s 'y' }", "line 2: NoRemove and ForceRemove apply to keys only"},
      {L"HKCR A", "line 2: expected '{'"},
      // Found only when the registry was reached, these once left the keys before them behind.
      {L"HKCR { A { 'B\\\\C' } }", "line 2: invalid key name 'B\\\\C'"},
      {L"HKCR { 'A\\' }", "line 2: invalid key name"},
      // Only ASCII digits make a number: U+0100 is not read as its low byte 0.
      {L"HKCR { A = d '5\u0100' }", "is not a number"},
      {L"HKCR { A { val N = d '\uFF15' } }", "is not a number"},  // a full-width 5
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Registrar r;
    EXPECT_EQ(r.StringRegister(std::wstring(L"HKCR { First = s 'f' }\n") + c.script), REGISTRAR_E_SYNTAX);
    // Lines count from the start of the text, whose first line is good.
    EXPECT_THAT(regstore::EncodeUtf8(r.ErrorText()), HasSubstr(c.error));
    EXPECT_THAT(DumpStore(path_), IsEmpty());
  }
}

TEST_F(RegistrarTest, RegistryFailuresAreAnsweredAsHResults) {
  WriteFile("damaged");
  Registrar r;
  EXPECT_EQ(r.StringRegister(L"HKCR { A = s 'x' }"), HResultFromWin32(ERROR_BADDB));
  EXPECT_EQ(ReadFile(), "damaged");
}

// Blocks nest as deep as keys may (512 below the hive, counting the keys of a path name), and a
// deeper script is a syntax error, however deep: never a stack overflow.
TEST_F(RegistrarTest, NestingIsBoundedByTheKeyDepth) {
  auto nested = [](int levels, const std::wstring& first) {
    std::wstring script = L"HKCR {";
    for (int i = 0; i < levels; ++i) script += (i == 0 ? L" " + first : std::wstring(L" k")) + L" {";
    for (int i = 0; i <= levels; ++i) script += L" }";
    return script;
  };
  Registrar r;
  EXPECT_EQ(r.StringRegister(nested(513, L"top")), REGISTRAR_E_SYNTAX);
  EXPECT_THAT(regstore::EncodeUtf8(r.ErrorText()), HasSubstr("line 1: keys nested deeper than 512"));
  EXPECT_EQ(r.StringRegister(nested(50000, L"top")), REGISTRAR_E_SYNTAX);
  EXPECT_THAT(regstore::EncodeUtf8(r.ErrorText()), HasSubstr("keys nested deeper than 512"));
  EXPECT_EQ(r.StringRegister(nested(512, L"'a\\b'")), REGISTRAR_E_SYNTAX);  // 2 + 511 keys
  EXPECT_THAT(DumpStore(path_), IsEmpty());

  ASSERT_EQ(r.StringRegister(nested(512, L"top")), S_OK);
  std::wstring deepest = L"top";
  for (int i = 1; i < 512; ++i) deepest += L"\\k";
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, deepest.c_str(), 0, KEY_READ, &k), ERROR_SUCCESS);
  RegCloseKey(k);
  EXPECT_EQ(r.StringUnregister(nested(512, L"top")), S_OK);
  EXPECT_THAT(DumpStore(path_), IsEmpty());
}

// Values the script sets on a hive itself are written to the store file.
TEST_F(RegistrarTest, ValueOnARootIsKept) {
  Registrar r;
  ASSERT_EQ(r.StringRegister(L"HKCR { val Name = s 'x' }"), S_OK);
  EXPECT_THAT(ReadFile(), HasSubstr("[HKEY_CLASSES_ROOT]\n\"Name\"=\"x\"\n"));
  ASSERT_EQ(r.StringUnregister(L"HKCR { val Name = s 'x' }"), S_OK);
  EXPECT_THAT(ReadFile(), Not(HasSubstr("[HKEY_CLASSES_ROOT]")));
}

}  // namespace
