/*
 * Drives a built test module through its exported entry points and checks what they do to the
 * registry store file that the TempStore fixture keeps at path_. Each test loads the module's
 * shared object with dlopen, either through Module or by hand where a fresh copy is needed. It
 * then calls DllRegisterServer, DllUnregisterServer, DllGetClassObject or DllCanUnloadNow.
 * Registration results are read back with DumpClassesRoot and compared with kBramelRegistration,
 * after Expected fills the table's P and D placeholders with the loaded module's path and folder.
 * Further tests cover class factories, unload counting, a load hook that fails, a missing
 * categories manager, a damaged store and two processes registering at once.
 */
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/module/DeliverableModule.h"
#include "framework/module/ModuleExports.h"
#include "interfaces/vxstyle.h"
#include "platform/registry/RegistryFormat.h"
#include "platform/registry/CatReg.h"
#include "platform/registry/Registry.h"
#include "tests/framework/module/testmodule/TestThing.h"
#include "tests/platform/registry/TempStore.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

namespace {

// Every key of HKCR as "path" and every REG_SZ value as "path|name=text".
void Dump(const regstore::Key& key, const std::string& path, std::vector<std::string>& out) {
  out.push_back(path);
  for (const auto& [name, v] : key.values) {
    // Value data is raw bytes read as wide characters; an odd trailing byte is dropped by the
    // division, and an empty value gives an empty string, for which memcpy is skipped.
    std::wstring text(v.data.size() / sizeof(wchar_t), L'\0');
    if (!v.data.empty()) std::memcpy(text.data(), v.data.data(), text.size() * sizeof(wchar_t));
    // Strings stored with their terminating NUL lose it, so a stored L"0\0" dumps as "=0" and
    // matches the table's FLAGS line.
    if (!text.empty() && text.back() == L'\0') text.pop_back();
    // A value that is not REG_SZ gets '#' before its text, so a value written with the wrong type
    // fails the comparison; the unnamed default value gives "path|=text".
    out.push_back(path + "|" + regstore::EncodeUtf8(name) + "=" + (v.type == REG_SZ ? "" : "#") +
                  regstore::EncodeUtf8(text));
  }
  // Subkey names are joined with a backslash, so the ProgID key under a class dumps as
  // "CLSID\\{...}\\ProgID".
  for (const auto& [name, sub] : key.subkeys) Dump(*sub, path + "\\" + regstore::EncodeUtf8(name), out);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> DumpClassesRoot(const std::string& file) {
  std::vector<std::string> out;
  // A store file not yet written yields an empty list rather than an error.
  if (!std::filesystem::exists(file)) return out;
  regstore::Tree tree;
  std::string error;
  // A parse failure becomes the only line, so the failing matcher prints the parser's message
  // instead of a bare mismatch.
  if (!regstore::RegistryFormat::Parse(ReadFile(file), tree, error)) return {"PARSE ERROR " + error};
  // Only the classes-root hive is dumped; its top-level keys start the paths with no leading
  // separator, matching "CLSID" and "TypeLib" in the table.
  for (const auto& [name, sub] : tree.hives[regstore::kClassesRoot].subkeys)
    Dump(*sub, regstore::EncodeUtf8(name), out);
  return out;
}

// What registering the Bramel test module leaves in HKCR: scripts 101 and 102 as written (the
// style class in lower case with 'TypeLib' = '{}', the text class in upper case with the LIBID),
// the two categories, the type library and its three automation interfaces. "P" is the module.
const char* const kBramelRegistration[] = {
    "CLSID",
    "CLSID\\{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}",
    "CLSID\\{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}|=BramelText Class",
    "CLSID\\{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}\\Implemented Categories",
    "CLSID\\{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}\\Implemented Categories|=P",
    "CLSID\\{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}\\Implemented Categories\\{FD8ABB6D-B549-4A66-94A9-3C360CD70490}",
    "CLSID\\{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}\\InprocServer32",
    "CLSID\\{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}\\InprocServer32|=P",
    "CLSID\\{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}\\ProgID",
    "CLSID\\{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}\\ProgID|=Y31903_Bramel.BramelText.1",
    "CLSID\\{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}\\Programmable",
    "CLSID\\{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}\\TypeLib",
    "CLSID\\{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}\\TypeLib|={676CC4C9-9931-3E45-B4F6-53E5F344AE5E}",
    "CLSID\\{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}\\VersionIndependentProgID",
    "CLSID\\{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}\\VersionIndependentProgID|=Y31903_Bramel.BramelText",
    "CLSID\\{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}",
    "CLSID\\{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}|=Bramel Class",
    "CLSID\\{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}\\Implemented Categories",
    "CLSID\\{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}\\Implemented Categories|=P",
    "CLSID\\{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}\\Implemented Categories\\{390f9e99-171d-4a3b-a185-a0e495ba86d0}",
    "CLSID\\{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}\\InprocServer32",
    "CLSID\\{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}\\InprocServer32|=P",
    "CLSID\\{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}\\ProgID",
    "CLSID\\{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}\\ProgID|=Y31903_Bramel.Bramel.1",
    "CLSID\\{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}\\Programmable",
    "CLSID\\{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}\\TypeLib",
    "CLSID\\{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}\\TypeLib|={}",
    "CLSID\\{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}\\VersionIndependentProgID",
    "CLSID\\{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}\\VersionIndependentProgID|=Y31903_Bramel.Bramel",
    "Component Categories",
    "Component Categories\\{390F9E99-171D-4A3B-A185-A0E495BA86D0}",
    "Component Categories\\{390F9E99-171D-4A3B-A185-A0E495BA86D0}|409=vexal Styles",
    "Component Categories\\{FD8ABB6D-B549-4A66-94A9-3C360CD70490}",
    "Component Categories\\{FD8ABB6D-B549-4A66-94A9-3C360CD70490}|409=vexal Texts",
    "Interface",
    "Interface\\{28122E12-6C9A-46DF-BE10-940E21A12237}",
    "Interface\\{28122E12-6C9A-46DF-BE10-940E21A12237}|=IVXStyle",
    "Interface\\{28122E12-6C9A-46DF-BE10-940E21A12237}\\ProxyStubClsid",
    "Interface\\{28122E12-6C9A-46DF-BE10-940E21A12237}\\ProxyStubClsid|={00020424-0000-0000-C000-000000000046}",
    "Interface\\{28122E12-6C9A-46DF-BE10-940E21A12237}\\ProxyStubClsid32",
    "Interface\\{28122E12-6C9A-46DF-BE10-940E21A12237}\\ProxyStubClsid32|={00020424-0000-0000-C000-000000000046}",
    "Interface\\{28122E12-6C9A-46DF-BE10-940E21A12237}\\TypeLib",
    "Interface\\{28122E12-6C9A-46DF-BE10-940E21A12237}\\TypeLib|={676CC4C9-9931-3E45-B4F6-53E5F344AE5E}",
    "Interface\\{28122E12-6C9A-46DF-BE10-940E21A12237}\\TypeLib|Version=1.0",
    "Interface\\{EE83A5C6-EAE2-4D64-8D3F-A14943B06777}",
    "Interface\\{EE83A5C6-EAE2-4D64-8D3F-A14943B06777}|=IVXMediaSource",
    "Interface\\{EE83A5C6-EAE2-4D64-8D3F-A14943B06777}\\ProxyStubClsid",
    "Interface\\{EE83A5C6-EAE2-4D64-8D3F-A14943B06777}\\ProxyStubClsid|={00020424-0000-0000-C000-000000000046}",
    "Interface\\{EE83A5C6-EAE2-4D64-8D3F-A14943B06777}\\ProxyStubClsid32",
    "Interface\\{EE83A5C6-EAE2-4D64-8D3F-A14943B06777}\\ProxyStubClsid32|={00020424-0000-0000-C000-000000000046}",
    "Interface\\{EE83A5C6-EAE2-4D64-8D3F-A14943B06777}\\TypeLib",
    "Interface\\{EE83A5C6-EAE2-4D64-8D3F-A14943B06777}\\TypeLib|={676CC4C9-9931-3E45-B4F6-53E5F344AE5E}",
    "Interface\\{EE83A5C6-EAE2-4D64-8D3F-A14943B06777}\\TypeLib|Version=1.0",
    "Interface\\{F7B7F728-B92A-4196-91B8-BE3A2FA42CA5}",
    "Interface\\{F7B7F728-B92A-4196-91B8-BE3A2FA42CA5}|=IVXText",
    "Interface\\{F7B7F728-B92A-4196-91B8-BE3A2FA42CA5}\\ProxyStubClsid",
    "Interface\\{F7B7F728-B92A-4196-91B8-BE3A2FA42CA5}\\ProxyStubClsid|={00020424-0000-0000-C000-000000000046}",
    "Interface\\{F7B7F728-B92A-4196-91B8-BE3A2FA42CA5}\\ProxyStubClsid32",
    "Interface\\{F7B7F728-B92A-4196-91B8-BE3A2FA42CA5}\\ProxyStubClsid32|={00020424-0000-0000-C000-000000000046}",
    "Interface\\{F7B7F728-B92A-4196-91B8-BE3A2FA42CA5}\\TypeLib",
    "Interface\\{F7B7F728-B92A-4196-91B8-BE3A2FA42CA5}\\TypeLib|={676CC4C9-9931-3E45-B4F6-53E5F344AE5E}",
    "Interface\\{F7B7F728-B92A-4196-91B8-BE3A2FA42CA5}\\TypeLib|Version=1.0",
    "TypeLib",
    "TypeLib\\{676CC4C9-9931-3E45-B4F6-53E5F344AE5E}",
    "TypeLib\\{676CC4C9-9931-3E45-B4F6-53E5F344AE5E}\\1.0",
    "TypeLib\\{676CC4C9-9931-3E45-B4F6-53E5F344AE5E}\\1.0|=Y31903_Bramel 1.0 Type Library",
    "TypeLib\\{676CC4C9-9931-3E45-B4F6-53E5F344AE5E}\\1.0\\409",
    "TypeLib\\{676CC4C9-9931-3E45-B4F6-53E5F344AE5E}\\1.0\\409\\win32",
    "TypeLib\\{676CC4C9-9931-3E45-B4F6-53E5F344AE5E}\\1.0\\409\\win32|=P",
    "TypeLib\\{676CC4C9-9931-3E45-B4F6-53E5F344AE5E}\\1.0\\FLAGS",
    "TypeLib\\{676CC4C9-9931-3E45-B4F6-53E5F344AE5E}\\1.0\\FLAGS|=0",
    "TypeLib\\{676CC4C9-9931-3E45-B4F6-53E5F344AE5E}\\1.0\\HELPDIR",
    "TypeLib\\{676CC4C9-9931-3E45-B4F6-53E5F344AE5E}\\1.0\\HELPDIR|=D",
    "Y31903_Bramel.Bramel",
    "Y31903_Bramel.Bramel|=Bramel Class",
    "Y31903_Bramel.Bramel\\CLSID",
    "Y31903_Bramel.Bramel\\CLSID|={c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}",
    "Y31903_Bramel.Bramel\\CurVer",
    "Y31903_Bramel.Bramel\\CurVer|=Y31903_Bramel.Bramel.1",
    "Y31903_Bramel.Bramel.1",
    "Y31903_Bramel.Bramel.1|=Bramel Class",
    "Y31903_Bramel.Bramel.1\\CLSID",
    "Y31903_Bramel.Bramel.1\\CLSID|={c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}",
    "Y31903_Bramel.BramelText",
    "Y31903_Bramel.BramelText|=BramelText Class",
    "Y31903_Bramel.BramelText\\CLSID",
    "Y31903_Bramel.BramelText\\CLSID|={61CB7114-3BE6-6D4D-975B-75DF67E2B21D}",
    "Y31903_Bramel.BramelText\\CurVer",
    "Y31903_Bramel.BramelText\\CurVer|=Y31903_Bramel.BramelText.1",
    "Y31903_Bramel.BramelText.1",
    "Y31903_Bramel.BramelText.1|=BramelText Class",
    "Y31903_Bramel.BramelText.1\\CLSID",
    "Y31903_Bramel.BramelText.1\\CLSID|={61CB7114-3BE6-6D4D-975B-75DF67E2B21D}",
};

// A loaded test module, reached only through its exports.
struct Module {
  // The module is looked up in VX_BIN_DIR as name plus ".so"; a failed dlopen leaves every pointer
  // null, so Ok() reports false and dlerror() still holds the reason for the test's message.
  explicit Module(const std::string& name) : path(std::string(VX_BIN_DIR) + "/" + name + ".so") {
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    // A missing symbol leaves its pointer null, which Ok() then reports.
    canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(dlsym(handle, "DllCanUnloadNow"));
    getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
    unregisterServer = reinterpret_cast<DllUnregisterServerFn>(dlsym(handle, "DllUnregisterServer"));
  }
  ~Module() {
    // The library is closed only when the module says it can unload; with live objects or server
    // locks it stays mapped, so their code remains callable.
    if (handle && canUnloadNow && canUnloadNow() == S_OK) dlclose(handle);
  }
  // True only when the library loaded and all four exports were found.
  bool Ok() const { return handle && canUnloadNow && getClassObject && registerServer && unregisterServer; }

  std::string path;
  void* handle = nullptr;
  DllCanUnloadNowFn canUnloadNow = nullptr;
  DllGetClassObjectFn getClassObject = nullptr;
  DllRegisterServerFn registerServer = nullptr;
  DllUnregisterServerFn unregisterServer = nullptr;
};

// Fixture on top of TempStore, whose path_ and dir_ name the store file and the scratch folder the
// tests read and write.
class ModuleTest : public TempStore {
 protected:

  std::vector<std::string> Expected(const Module& m) const {
    std::vector<std::string> out;
    // The folder is the path up to its last slash: "/bin/vxtestmod_Bramel.so" gives "/bin".
    std::string folder = m.path.substr(0, m.path.rfind('/'));
    for (const char* line : kBramelRegistration) {
      std::string s = line;
      // Only the trailing letter is replaced, so the '=' stays: "InprocServer32|=P" becomes
      // "InprocServer32|=/bin/vxtestmod_Bramel.so", and the HELPDIR line ending "=D" becomes
      // "HELPDIR|=/bin".
      if (s.ends_with("=P")) s = s.substr(0, s.size() - 1) + m.path;
      if (s.ends_with("=D")) s = s.substr(0, s.size() - 1) + folder;
      out.push_back(s);
    }
    return out;
  }
};

TEST_F(ModuleTest, RegisterWritesExactlyTheScriptsCategoriesAndTypeLibrary) {
  Module m("vxtestmod_Bramel");
  ASSERT_TRUE(m.Ok()) << dlerror();
  ASSERT_EQ(m.registerServer(), S_OK);
  // The comparison is unordered but complete, so an extra key or value fails the test as surely as
  // a missing one.
  EXPECT_THAT(DumpClassesRoot(path_), UnorderedElementsAreArray(Expected(m)));
  // Registering again changes nothing.
  ASSERT_EQ(m.registerServer(), S_OK);
  EXPECT_THAT(DumpClassesRoot(path_), UnorderedElementsAreArray(Expected(m)));

  std::vector<CLSID> styles, texts;
  // Category enumeration reads the same store, and ElementsAre demands exactly one class per
  // category, so the second registration must not have added a second entry.
  ASSERT_EQ(EnumClassesOfCategory(ids::CATID_VXStyles, styles), S_OK);
  ASSERT_EQ(EnumClassesOfCategory(ids::CATID_VXTexts, texts), S_OK);
  EXPECT_THAT(styles, ElementsAre(ids::kBramel.styleClsid));
  EXPECT_THAT(texts, ElementsAre(ids::kBramel.textClsid));
}

TEST_F(ModuleTest, UnregisterRemovesClassesAndTypeLibraryAndKeepsCategories) {
  Module m("vxtestmod_Bramel");
  ASSERT_TRUE(m.Ok());
  ASSERT_EQ(m.registerServer(), S_OK);
  ASSERT_EQ(m.unregisterServer(), S_OK);
  // The NoRemove roots and the categories survive, while the class, ProgID, interface and
  // type-library subkeys are gone; the Interface and TypeLib roots remain as empty keys.
  EXPECT_THAT(DumpClassesRoot(path_),
              UnorderedElementsAreArray({
                  "CLSID",  // NoRemove
                  "Component Categories",
                  "Component Categories\\{390F9E99-171D-4A3B-A185-A0E495BA86D0}",
                  "Component Categories\\{390F9E99-171D-4A3B-A185-A0E495BA86D0}|409=vexal Styles",
                  "Component Categories\\{FD8ABB6D-B549-4A66-94A9-3C360CD70490}",
                  "Component Categories\\{FD8ABB6D-B549-4A66-94A9-3C360CD70490}|409=vexal Texts",
                  "Interface",
                  "TypeLib",
              }));
  // Unregistering a module that is already removed still reports success.
  EXPECT_EQ(m.unregisterServer(), S_OK);  // nothing left to remove
}

// The scripts the kit makes from an identifier row are the deliverable's scripts 101 and 102,
// character for character.
TEST_F(ModuleTest, ScriptsFromTheIdentifierTable) {
  // The expected style script, written out in full; it is compared whole, whitespace and line
  // breaks included.
  const std::wstring style =
      LR"(HKCR
{
    Y31903_Bramel.Bramel.1 = s 'Bramel Class'
    {
        CLSID = s '{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}'
    }
    Y31903_Bramel.Bramel = s 'Bramel Class'
    {
        CLSID = s '{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}'
        CurVer = s 'Y31903_Bramel.Bramel.1'
    }
    NoRemove CLSID
    {
        ForceRemove {c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9} = s 'Bramel Class'
        {
            ProgID = s 'Y31903_Bramel.Bramel.1'
            VersionIndependentProgID = s 'Y31903_Bramel.Bramel'
            ForceRemove 'Programmable'
            InprocServer32 = s '%MODULE%'
            {
            }
            'TypeLib' = s '{}'
            'Implemented Categories' = s '%MODULE%'
            {
                '{390f9e99-171d-4a3b-a185-a0e495ba86d0}'
            }
        }
    }
}
)";
  EXPECT_EQ(StyleClassScript(ids::kBramel), style);
  std::wstring text = style;
  // Derives the expected text-class script from the style script by swapping, in this order, the
  // ProgIDs, the class name, the CLSID, the empty TypeLib value for the LIBID, and the category.
  for (auto [from, to] : std::initializer_list<std::pair<std::wstring, std::wstring>>{
           {L"Bramel.Bramel", L"Bramel.BramelText"},
           {L"'Bramel Class'", L"'BramelText Class'"},
           {L"{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}", L"{61CB7114-3BE6-6D4D-975B-75DF67E2B21D}"},
           {L"'{}'", L"'{676CC4C9-9931-3E45-B4F6-53E5F344AE5E}'"},
           {L"{390f9e99-171d-4a3b-a185-a0e495ba86d0}", L"{FD8ABB6D-B549-4A66-94A9-3C360CD70490}"}}) {
    // The search resumes after the inserted text. Because "Bramel.BramelText" contains
    // "Bramel.Bramel", resuming at p would match the replacement again and never end.
    for (std::size_t p = text.find(from); p != std::wstring::npos; p = text.find(from, p + to.size()))
      text.replace(p, from.size(), to);
  }
  EXPECT_EQ(TextClassScript(ids::kBramel), text);

  // Also checks the version block and type-library name built from another identifier row, kZerlo,
  // without loading any module for it.
  VersionBlock v = DeliverableVersion(ids::kZerlo);
  EXPECT_EQ(v.fileVersionText, L"5, 0, 0, 3");
  EXPECT_EQ(v.fileDescription, L"Y31904_Zerlo Module");
  EXPECT_EQ(v.originalFilename, L"Y31904_Zerlo.DLL");
  EXPECT_EQ(DeliverableTypeLib(ids::kZerlo).name, L"Y31904_ZERLOLib");
}

TEST_F(ModuleTest, ClassObjectsAndTheirErrors) {
  Module m("vxtestmod_Bramel");
  ASSERT_TRUE(m.Ok());
  // The out pointer starts at a non-null sentinel so the test can see the export clear it on
  // failure.
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(m.getClassObject(ids::kBramel.styleClsid, IID_IClassFactory, nullptr), E_POINTER);
  // Kovrid's CLSID belongs to another module, so this module has no factory for it and must null
  // the out pointer.
  EXPECT_EQ(m.getClassObject(ids::kKovrid.styleClsid, IID_IClassFactory, &p), CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(p, nullptr);

  struct Case {
    CLSID clsid;
    LONG kind;
  };
  for (const Case& c : {Case{ids::kBramel.styleClsid, 1}, Case{ids::kBramel.textClsid, 2}}) {
    ComPtr<IClassFactory> factory, again;
    ASSERT_EQ(m.getClassObject(c.clsid, IID_IClassFactory, reinterpret_cast<void**>(factory.GetAddressOf())), S_OK);
    ASSERT_EQ(m.getClassObject(c.clsid, IID_IUnknown, reinterpret_cast<void**>(again.GetAddressOf())), S_OK);
    // Both pointers are compared as IUnknown, so asking twice for one CLSID, even through
    // different interfaces, must return the same factory object.
    EXPECT_EQ(static_cast<IUnknown*>(factory.Get()), static_cast<IUnknown*>(again.Get())) << "the factory is kept";

    // A non-null outer unknown requests aggregation, which the factories refuse; the value only
    // needs to be non-null.
    IUnknown* outer = reinterpret_cast<IUnknown*>(0x10);
    p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(factory->CreateInstance(outer, ITestThing::iid, &p), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(factory->CreateInstance(nullptr, ITestThing::iid, nullptr), E_POINTER);
    // The test classes expose ITestThing, not IVXStyle, so this fails even from the style class's
    // factory.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IVXStyle, &p), E_NOINTERFACE);
    ComPtr<ITestThing> thing;
    ASSERT_EQ(factory->CreateInstance(nullptr, ITestThing::iid, reinterpret_cast<void**>(thing.GetAddressOf())), S_OK);
    LONG kind = 0;
    EXPECT_EQ(thing->GetKind(&kind), S_OK);
    EXPECT_EQ(kind, c.kind);
  }
}

// A module whose load hook could not make the module answers every export with a failure: memory
// that ran out as E_OUTOFMEMORY (not taken for a class the module lacks), any other failure as
// before. Each row loads a copy of its own, so that the hook runs again.
TEST_F(ModuleTest, AModuleThatCouldNotBeMadeSaysWhy) {
  // Each row names the fault put in VXTEST_ATTACH_FAULT and the codes expected from the
  // class-object export and from both registration exports.
  const struct {
    const char* fault;
    HRESULT classObject, registration;
  } rows[] = {
      {"memory", E_OUTOFMEMORY, E_OUTOFMEMORY},
      {"other", CLASS_E_CLASSNOTAVAILABLE, E_UNEXPECTED},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.fault);
    // A fresh file per row, because dlopen of a path already loaded returns the same handle and
    // the load hook would not run again.
    const std::string copy = dir_ + "/vxtestmod_" + row.fault + ".so";
    std::filesystem::copy_file(std::string(VX_BIN_DIR) + "/vxtestmod_Kovrid.so", copy);
    ::setenv("VXTEST_ATTACH_FAULT", row.fault, 1);
    void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ::unsetenv("VXTEST_ATTACH_FAULT");
    ASSERT_NE(handle, nullptr) << dlerror();
    auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(dlsym(handle, "DllGetClassObject"));
    auto registerServer = reinterpret_cast<DllRegisterServerFn>(dlsym(handle, "DllRegisterServer"));
    auto unregisterServer = reinterpret_cast<DllUnregisterServerFn>(dlsym(handle, "DllUnregisterServer"));
    ASSERT_TRUE(getClassObject && registerServer && unregisterServer);
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(getClassObject(ids::kKovrid.styleClsid, IID_IClassFactory, &p), row.classObject);
    // Even a module that failed to load clears the out pointer.
    EXPECT_EQ(p, nullptr);
    // A null out pointer is still reported as E_POINTER rather than as the load fault.
    EXPECT_EQ(getClassObject(ids::kKovrid.styleClsid, IID_IClassFactory, nullptr), E_POINTER);
    // Registration and unregistration give the same code: E_OUTOFMEMORY for the memory row and
    // E_UNEXPECTED for the other.
    EXPECT_EQ(registerServer(), row.registration);
    EXPECT_EQ(unregisterServer(), row.registration);
    dlclose(handle);
  }
}

TEST_F(ModuleTest, CanUnloadNowFollowsLiveObjectsAndServerLocks) {
  Module m("vxtestmod_Bramel");
  ASSERT_TRUE(m.Ok());
  // With no objects and no locks, the module can unload.
  EXPECT_EQ(m.canUnloadNow(), S_OK);
  ComPtr<IClassFactory> factory;
  ASSERT_EQ(
      m.getClassObject(ids::kBramel.textClsid, IID_IClassFactory, reinterpret_cast<void**>(factory.GetAddressOf())),
      S_OK);
  EXPECT_EQ(m.canUnloadNow(), S_OK) << "a kept factory does not hold the module";
  ComPtr<ITestThing> a, b;
  ASSERT_EQ(factory->CreateInstance(nullptr, ITestThing::iid, reinterpret_cast<void**>(a.GetAddressOf())), S_OK);
  ASSERT_EQ(factory->CreateInstance(nullptr, ITestThing::iid, reinterpret_cast<void**>(b.GetAddressOf())), S_OK);
  // Each live instance holds the module; after releasing one it still answers S_FALSE, and only
  // the last release brings back S_OK.
  EXPECT_EQ(m.canUnloadNow(), S_FALSE);
  a.Reset();
  EXPECT_EQ(m.canUnloadNow(), S_FALSE);
  b.Reset();
  EXPECT_EQ(m.canUnloadNow(), S_OK);
  // A server lock holds the module just as a live object does, until the matching unlock.
  EXPECT_EQ(factory->LockServer(TRUE_), S_OK);
  EXPECT_EQ(m.canUnloadNow(), S_FALSE);
  EXPECT_EQ(factory->LockServer(FALSE_), S_OK);
  EXPECT_EQ(m.canUnloadNow(), S_OK);
}

// A category that cannot be registered makes DllRegisterServer fail (the host would not find the
// class), while the steps after it still run in their order.
TEST_F(ModuleTest, FailedCategoryRegistrationIsReported) {
  Module m("vxtestmod_Bramel");
  ASSERT_TRUE(m.Ok());
  // Revokes the in-process component categories manager so that the category step of registration
  // cannot find it.
  ASSERT_TRUE(CoRevokeInProcClass(CLSID_StdComponentCategoriesMgr));
  HRESULT hr = m.registerServer();
  // Restored right after the call, before any assertion can end the test early and leave the
  // manager missing for later tests.
  RegisterComponentCategoriesManagerClass();
  EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
  auto keys = DumpClassesRoot(path_);
  // The registration scripts' keys were written and persist even though the category step failed.
  EXPECT_THAT(keys, testing::Contains("Y31903_Bramel.Bramel.1\\CLSID|={c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}"));
  EXPECT_THAT(keys, testing::Not(testing::Contains("Component Categories")));
  // With the manager back, registering again completes.
  EXPECT_EQ(m.registerServer(), S_OK);
}

TEST_F(ModuleTest, DamagedStoreFailsRegistrationAndStaysAsItIs) {
  Module m("vxtestmod_Bramel");
  ASSERT_TRUE(m.Ok());
  ASSERT_EQ(m.registerServer(), S_OK);
  std::string whole = ReadFile();
  // Halving the registered store's bytes gives a file the parser rejects.
  std::string cut = whole.substr(0, whole.size() / 2);
  { std::ofstream(path_, std::ios::binary | std::ios::trunc) << cut; }
  // Both exports fail with ERROR_BADDB as an HRESULT instead of writing over the damaged file.
  EXPECT_EQ(m.registerServer(), HResultFromWin32(ERROR_BADDB));
  EXPECT_EQ(m.unregisterServer(), HResultFromWin32(ERROR_BADDB));
  // The damaged file is left byte for byte as it was.
  EXPECT_EQ(ReadFile(), cut);
  // rfind at position 0 tests that the error text starts with the store path followed by a colon.
  EXPECT_EQ(RegistryLastErrorText().rfind(path_ + ":", 0), 0u) << RegistryLastErrorText();
}

// Two processes registering different modules at the same moment both keep their keys.
TEST_F(ModuleTest, ConcurrentRegistrationsBothPersist) {
  // A pipe used as a start gate: each child blocks in read until every write end is closed.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (const char* name : {"vxtestmod_Bramel", "vxtestmod_Kovrid"}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child closes its own copy of the write end; otherwise that descriptor would keep its
      // read from ever seeing end of file.
      close(go[1]);
      Module m(name);
      // _exit ends the child without running the forked test framework's handlers. Codes 2, 3 and
      // 1 tell apart a load failure, a gate that did not close cleanly, and a failed registration.
      if (!m.Ok()) _exit(2);
      char c;
      // read returns 0 only at end of file, once the parent and both children have closed the
      // write end; data or an error exits with 3.
      if (read(go[0], &c, 1) != 0) _exit(3);
      _exit(m.registerServer() == S_OK ? 0 : 1);
    }
    children.push_back(pid);
  }
  close(go[0]);
  // With this last write end closed, both children's reads return at once and they register
  // together.
  close(go[1]);  // releases both at once
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Each child must have exited normally with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // Loaded only for its path, which Expected needs to fill the placeholders.
  Module bramel("vxtestmod_Bramel");
  auto keys = DumpClassesRoot(path_);
  for (const std::string& line : Expected(bramel)) {
    // The interfaces both modules describe name the library of whichever registered last.
    if (line.starts_with("Interface\\")) continue;
    EXPECT_THAT(keys, testing::Contains(line));
  }
  std::vector<CLSID> styles, texts;
  ASSERT_EQ(EnumClassesOfCategory(ids::CATID_VXStyles, styles), S_OK);
  ASSERT_EQ(EnumClassesOfCategory(ids::CATID_VXTexts, texts), S_OK);
  EXPECT_THAT(styles, testing::UnorderedElementsAre(ids::kBramel.styleClsid, ids::kKovrid.styleClsid));
  EXPECT_THAT(texts, testing::UnorderedElementsAre(ids::kBramel.textClsid, ids::kKovrid.textClsid));
  // One of Kovrid's keys confirms that the other process's writes persisted too.
  EXPECT_THAT(keys, testing::Contains("Y31902_Kovrid.KovridText.1\\CLSID|={66173688-4CBC-6942-A6E4-5B4248251FED}"));
}

}  // namespace
