/*
 * Tests the component category manager and type-library registration against the TempStore
 * fixture's temporary store. Each test changes the store through ICatRegister, obtained from
 * Manager(), or through RegisterTypeLibrary, then compares DumpStore's lines with the expected
 * ones. A key appears as its path and a value as "path|name=value". EnumClassesOfCategory reads
 * the category listings back, and one test runs it while a second thread keeps registering and
 * unregistering a class, checking that each walk sees one consistent state.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>

#include "TempStore.h"
#include "platform/registry/CatReg.h"
#include "platform/registry/TypeLib.h"

using ::testing::ElementsAre;

namespace {

using CategoriesTest = TempStore;
using TypeLibTest = TempStore;

// These GUIDs are fixed ids for one category, a second category and one class; the dumps below
// spell them in upper case inside braces.
constexpr CATID kCat = MakeGuid("{390F9E99-171D-4A3B-A185-A0E495BA86D0}");
constexpr CATID kOtherCat = MakeGuid("{FD8ABB6D-B549-4A66-94A9-3C360CD70490}");
constexpr CLSID kClass = MakeGuid("{C5B67AE3-9C1C-2543-A4FB-52C0B3EEF0E9}");

// Uses EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
// void; on failure the returned pointer stays empty, so callers check it with ASSERT_TRUE.
ComPtr<ICatRegister> Manager() {
  ComPtr<ICatRegister> m;
  EXPECT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                             reinterpret_cast<void**>(m.ReleaseAndGetAddressOf())),
            S_OK);
  return m;
}

TEST_F(CategoriesTest, WritesTheCategoryAndTheClassListing) {
  ComPtr<ICatRegister> m = Manager();
  ASSERT_TRUE(m);
  // A description filling all 128 characters with no terminator is read no further.
  CATEGORYINFO info[2] = {};
  info[0].catid = kCat;
  // 1033 is 0x409, so the description lands under the value name 409; 0x407 below becomes 407.
  info[0].lcid = 1033;
  std::wcscpy(info[0].szDescription, L"vexal Styles");
  info[1].catid = kOtherCat;
  info[1].lcid = 0x407;
  // Fills every one of the 128 characters with no terminator; the expected dump holds exactly 128
  // x's, so the description must stop at the array's end.
  std::wmemset(info[1].szDescription, L'x', 128);
  EXPECT_EQ(m->RegisterCategories(2, info), S_OK);
  CATID cats[2] = {kCat, kOtherCat};
  EXPECT_EQ(m->RegisterClassImplCategories(kClass, 2, cats), S_OK);
  EXPECT_THAT(
      DumpStore(path_),
      ElementsAre("HKEY_CLASSES_ROOT\\CLSID", "HKEY_CLASSES_ROOT\\CLSID\\{C5B67AE3-9C1C-2543-A4FB-52C0B3EEF0E9}",
                  "HKEY_CLASSES_ROOT\\CLSID\\{C5B67AE3-9C1C-2543-A4FB-52C0B3EEF0E9}\\Implemented Categories",
                  "HKEY_CLASSES_ROOT\\CLSID\\{C5B67AE3-9C1C-2543-A4FB-52C0B3EEF0E9}\\Implemented "
                  "Categories\\{390F9E99-171D-4A3B-A185-A0E495BA86D0}",
                  "HKEY_CLASSES_ROOT\\CLSID\\{C5B67AE3-9C1C-2543-A4FB-52C0B3EEF0E9}\\Implemented "
                  "Categories\\{FD8ABB6D-B549-4A66-94A9-3C360CD70490}",
                  "HKEY_CLASSES_ROOT\\Component Categories",
                  "HKEY_CLASSES_ROOT\\Component Categories\\{390F9E99-171D-4A3B-A185-A0E495BA86D0}",
                  "HKEY_CLASSES_ROOT\\Component Categories\\{390F9E99-171D-4A3B-A185-A0E495BA86D0}|409=vexal "
                  "Styles",
                  "HKEY_CLASSES_ROOT\\Component Categories\\{FD8ABB6D-B549-4A66-94A9-3C360CD70490}",
                  "HKEY_CLASSES_ROOT\\Component Categories\\{FD8ABB6D-B549-4A66-94A9-3C360CD70490}|407=" +
                      std::string(128, 'x')));

  std::vector<CLSID> found;
  // Finds the class through the listing under its CLSID key, not through the Component Categories
  // key.
  EXPECT_EQ(EnumClassesOfCategory(kOtherCat, found), S_OK);
  EXPECT_THAT(found, ElementsAre(kClass));

  // Removing one listing keeps the other; removing the last drops the emptied list key.
  EXPECT_EQ(m->UnRegisterClassImplCategories(kClass, 1, cats), S_OK);
  // found still holds kClass from the earlier call, so this check also requires the call to
  // replace its contents rather than append.
  EXPECT_EQ(EnumClassesOfCategory(kCat, found), S_OK);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(m->UnRegisterClassImplCategories(kClass, 1, cats + 1), S_OK);
  // After this the class key and both parent keys remain, while each category key and the
  // Implemented Categories key are gone.
  EXPECT_EQ(m->UnRegisterCategories(2, cats), S_OK);
  EXPECT_THAT(DumpStore(path_), ElementsAre("HKEY_CLASSES_ROOT\\CLSID",
                                            "HKEY_CLASSES_ROOT\\CLSID\\{C5B67AE3-9C1C-2543-A4FB-52C0B3EEF0E9}",
                                            "HKEY_CLASSES_ROOT\\Component Categories"));
}

// A class key written in lower case (as a registrar script may) is found all the same.
TEST_F(CategoriesTest, FindsClassesWhateverTheLetterCaseOfTheirKeys) {
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT,
                      L"CLSID\\{c5b67ae3-9c1c-2543-a4fb-52c0b3eef0e9}\\Implemented "
                      L"Categories\\{390f9e99-171d-4a3b-a185-a0e495ba86d0}",
                      L"", L""),
            ERROR_SUCCESS);
  // A listing under a key that is not a GUID must be skipped without failing the walk or adding a
  // class.
  ASSERT_EQ(SetString(HKEY_CLASSES_ROOT,
                      L"CLSID\\not a guid\\Implemented Categories\\{390F9E99-171D-4A3B-A185-A0E495BA86D0}", L"", L""),
            ERROR_SUCCESS);
  std::vector<CLSID> found;
  EXPECT_EQ(EnumClassesOfCategory(kCat, found), S_OK);
  EXPECT_THAT(found, ElementsAre(kClass));
}

// One walk sees one state of the store: while another thread registers and unregisters a class
// whose key sorts before all others, every walk lists each class that stays registered exactly
// once, and the churning class at most once. (A walk by index, one read per key, skips a class
// when the first key vanishes between two reads and repeats one when it appears.)
TEST_F(CategoriesTest, AWalkSeesOneStateWhileAnotherThreadRegisters) {
  ComPtr<ICatRegister> m = Manager();
  ASSERT_TRUE(m);
  CATID cats[1] = {kCat};
  std::set<CLSID> stable;
  for (int i = 1; i <= 40; ++i) {
    char text[40];
    // For i from 1 to 40 this yields {10000001-0000-0000-0000-000000000001} up to {10000028-...},
    // since 0x10000000 + 40 = 0x10000028.
    std::snprintf(text, sizeof text, "{%08X-0000-0000-0000-000000000001}", 0x10000000u + static_cast<unsigned>(i));
    const CLSID c = *ParseGuid(std::string(text));
    ASSERT_EQ(m->RegisterClassImplCategories(c, 1, cats), S_OK);
    stable.insert(c);
  }
  // All zeros in the first field makes this class sort before each of the 40 stable ones.
  constexpr CLSID kChurning = MakeGuid("{00000000-0000-0000-0000-000000000001}");
  std::atomic<int> changes{0};
  // Stopped and joined however the test ends.
  std::jthread churn([&](std::stop_token stop) {
    // The churning thread has its own manager, and its results are not checked; only the walks
    // are.
    ComPtr<ICatRegister> other = Manager();
    for (bool on = true; !stop.stop_requested(); on = !on) {
      if (on) other->RegisterClassImplCategories(kChurning, 1, cats);
      else other->UnRegisterClassImplCategories(kChurning, 1, cats);
      changes.fetch_add(1);
    }
  });
  // Walk until the other thread has changed the store many times, with at least 200 walks.
  int walks = 0;
  // Both bounds must be met, so a slow churn thread cannot end the test after only a few changes.
  for (; walks < 200 || changes.load() < 200; ++walks) {
    std::vector<CLSID> found;
    ASSERT_EQ(EnumClassesOfCategory(kCat, found), S_OK);
    const std::multiset<CLSID> seen(found.begin(), found.end());
    for (const CLSID& c : stable) ASSERT_EQ(seen.count(c), 1u) << "walk " << walks;
    ASSERT_LE(seen.count(kChurning), 1u) << "walk " << walks;
    // Together with the two checks above, this rules out any class outside the stable set and the
    // churning one.
    ASSERT_EQ(found.size(), stable.size() + seen.count(kChurning)) << "walk " << walks;
  }
}

TEST_F(CategoriesTest, RefusesAggregationAndNullLists) {
  // Any non-null outer pointer asks for aggregation, which must be refused.
  IUnknown* outer = reinterpret_cast<IUnknown*>(0x10);
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_StdComponentCategoriesMgr, outer, CLSCTX_INPROC_SERVER, IID_IUnknown, &p),
            CLASS_E_NOAGGREGATION);
  ComPtr<ICatRegister> m = Manager();
  EXPECT_EQ(m->RegisterCategories(1, nullptr), E_POINTER);
  EXPECT_EQ(m->RegisterClassImplCategories(kClass, 1, nullptr), E_POINTER);
}

TypeLibDescription Library(const GUID& libid) {
  TypeLibDescription lib;
  lib.libid = libid;
  lib.name = L"Y31903_BRAMELLib";
  lib.majorVersion = 1;
  lib.minorVersion = 0;
  lib.lcid = 1033;
  lib.helpString = L"Y31903_Bramel 1.0 Type Library";
  // The coclass names no base, while both interfaces derive from IID_IUnknown; only IVXStyle
  // carries TYPEFLAG_FOLEAUTOMATION.
  lib.types = {
      {TypeKind::CoClass, L"Bramel", kClass, L"Bramel Class", TYPEFLAG_FCANCREATE, GUID_NULL},
      {TypeKind::Interface, L"IVXStyle", MakeGuid("{28122E12-6C9A-46DF-BE10-940E21A12237}"), L"IVXStyle Interface",
       TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FNONEXTENSIBLE, IID_IUnknown},
      {TypeKind::Interface, L"IVXAppInfo", MakeGuid("{0A849838-8CB2-43E2-89F7-482FEE1A87AA}"), L"IVXAppInfo Interface",
       0, IID_IUnknown},
  };
  return lib;
}

TEST_F(TypeLibTest, WritesTheTypeLibAndInterfaceKeys) {
  const GUID libid = MakeGuid("{676CC4C9-9931-3E45-B4F6-53E5F344AE5E}");
  ASSERT_EQ(RegisterTypeLibrary(Library(libid), L"/opt/x/Y31903_Bramel.so"), S_OK);
  const std::string tl = "HKEY_CLASSES_ROOT\\TypeLib\\{676CC4C9-9931-3E45-B4F6-53E5F344AE5E}";
  const std::string itf = "HKEY_CLASSES_ROOT\\Interface\\{28122E12-6C9A-46DF-BE10-940E21A12237}";
  const std::string marshaler = "={00020424-0000-0000-C000-000000000046}";
  // Only IVXStyle, the interface flagged TYPEFLAG_FOLEAUTOMATION, gets an Interface key;
  // IVXAppInfo with flags 0 gets none. 1.0 comes from the major and minor versions, 409 from lcid
  // 1033, and HELPDIR from the module path's directory.
  EXPECT_THAT(
      DumpStore(path_),
      ElementsAre("HKEY_CLASSES_ROOT\\Interface", itf, itf + "|=IVXStyle", itf + "\\ProxyStubClsid",
                  itf + "\\ProxyStubClsid|" + marshaler, itf + "\\ProxyStubClsid32",
                  itf + "\\ProxyStubClsid32|" + marshaler, itf + "\\TypeLib",
                  itf + "\\TypeLib|={676CC4C9-9931-3E45-B4F6-53E5F344AE5E}", itf + "\\TypeLib|Version=1.0",
                  "HKEY_CLASSES_ROOT\\TypeLib", tl, tl + "\\1.0", tl + "\\1.0|=Y31903_Bramel 1.0 Type Library",
                  tl + "\\1.0\\409", tl + "\\1.0\\409\\win32", tl + "\\1.0\\409\\win32|=/opt/x/Y31903_Bramel.so",
                  tl + "\\1.0\\FLAGS", tl + "\\1.0\\FLAGS|=0", tl + "\\1.0\\HELPDIR", tl + "\\1.0\\HELPDIR|=/opt/x"));
  ASSERT_EQ(UnregisterTypeLibrary(Library(libid)), S_OK);
  // Unregistering removes the library's keys but leaves the two parent keys.
  EXPECT_THAT(DumpStore(path_), ElementsAre("HKEY_CLASSES_ROOT\\Interface", "HKEY_CLASSES_ROOT\\TypeLib"));
}

// Modules that share an interface: unregistering one leaves the interface to the one that
// registered it last.
TEST_F(TypeLibTest, SharedInterfaceStaysWithTheLibraryThatNamesIt) {
  const GUID a = MakeGuid("{676CC4C9-9931-3E45-B4F6-53E5F344AE5E}");
  const GUID b = MakeGuid("{F6B160BD-9C71-7046-88C3-FC0DC5943E80}");
  ASSERT_EQ(RegisterTypeLibrary(Library(a), L"/a.so"), S_OK);
  ASSERT_EQ(RegisterTypeLibrary(Library(b), L"/b.so"), S_OK);
  ASSERT_EQ(UnregisterTypeLibrary(Library(a)), S_OK);
  // The second argument keeps only the dump lines that start with it, here the value lines of the
  // interface's TypeLib key.
  auto keys = DumpStore(path_, L"HKEY_CLASSES_ROOT\\Interface\\{28122E12-6C9A-46DF-BE10-940E21A12237}\\TypeLib|");
  EXPECT_THAT(keys, ElementsAre("HKEY_CLASSES_ROOT\\Interface\\{28122E12-6C9A-46DF-BE10-940E21A12237}\\TypeLib|={"
                                "F6B160BD-9C71-7046-88C3-FC0DC5943E80}",
                                "HKEY_CLASSES_ROOT\\Interface\\{28122E12-6C9A-46DF-BE10-940E21A12237}\\TypeLib|"
                                "Version=1.0"));
  // With both libraries gone, the shared interface key goes too.
  ASSERT_EQ(UnregisterTypeLibrary(Library(b)), S_OK);
  EXPECT_THAT(DumpStore(path_), ElementsAre("HKEY_CLASSES_ROOT\\Interface", "HKEY_CLASSES_ROOT\\TypeLib"));
}

}  // namespace
