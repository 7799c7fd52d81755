// What the style tells the host about itself: names and paths from the module's file, localized
// name and description, default texts, capabilities, locale, and the progress sink's keeping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "StyleFixture.h"
#include "testing/TestSeams.h"

namespace style::test {
namespace {

// Checks what the style reports about itself through IVXStyle: an id, an internal name and file
// paths built from the module's path, a name and description chosen by the stored locale, default
// texts, fixed capability answers, the COM identity with one or two interface bases, and the
// references it keeps on the progress sink. Each test works through the fixture's styleItf and
// obj, and tests that change the module path call testseams::SetModulePath before MakeStyle so the
// new style reads it. Take adopts each returned BSTR, so the string is freed once its text has
// been copied into a std::wstring.
std::wstring Take(BSTR s) { return std::wstring(Bstr::Adopt(s).View()); }

class Details : public StyleFixture {};

TEST_F(Details, NamesAndPathsFromTheModuleFile) {
  UINT id = 0;
  BSTR internal = nullptr, locName = nullptr, locDesc = nullptr, icon = nullptr, sample = nullptr;
  ASSERT_EQ(styleItf->GetStyleDetails(&id, &internal, &locName, &locDesc, &icon, &sample), S_OK);
  // The id is the run of digits after the first character of the module's file name, as the next
  // test shows case by case.
  EXPECT_EQ(id, 31903u);
  EXPECT_EQ(Take(internal), L"Y31903_Bramel");
  EXPECT_EQ(Take(locName), L"Test style");
  EXPECT_EQ(Take(locDesc), L"For the tests");
  // Icon and sample are the module's folder, then a folder named after the internal name, then the
  // internal name with .bmp or .wmv.
  EXPECT_EQ(Take(icon), L"/opt/vx/styles/Y31903_Bramel/Y31903_Bramel.bmp");
  EXPECT_EQ(Take(sample), L"/opt/vx/styles/Y31903_Bramel/Y31903_Bramel.wmv");

  BSTR title = nullptr, credits = nullptr;
  ASSERT_EQ(styleItf->GetDefaultText(&title, &credits), S_OK);
  // Title and credits are one text: the internal name with its first character replaced by T and
  // Text appended, so Y31903_Bramel gives T31903_BramelText.
  EXPECT_EQ(Take(title), L"T31903_BramelText");
  EXPECT_EQ(Take(credits), L"T31903_BramelText");
  // A null title pointer is skipped, and the credits are still filled.
  ASSERT_EQ(styleItf->GetDefaultText(nullptr, &credits), S_OK);
  EXPECT_EQ(Take(credits), L"T31903_BramelText");

  // Without an argument DataPath gives the style's folder with its trailing slash; a file name is
  // appended to it.
  EXPECT_EQ(obj->DataPath(), L"/opt/vx/styles/Y31903_Bramel/");
  EXPECT_EQ(obj->DataPath(L"photo-anims.xml"), L"/opt/vx/styles/Y31903_Bramel/photo-anims.xml");

  // Every out pointer may be null; the call still answers S_OK.
  EXPECT_EQ(styleItf->GetStyleDetails(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
}

TEST_F(Details, StyleIdReadsFiveDigitsAfterTheFirstCharacter) {
  struct Case {
    const char* path;
    UINT id;
  };
  // Traced: Y12345678 stops after five digits at 12345, Y31x02 stops at the x with 31, Kovrid has
  // no digit after its first character and gives 0, Y7 gives 7 and a bare Y gives 0.
  for (const Case& c : {Case{"/s/Y31902_Kovrid.so", 31902}, Case{"/s/Y12345678.so", 12345}, Case{"/s/Y31x02.so", 31},
                        Case{"/s/Kovrid.so", 0}, Case{"/s/Y7.so", 7}, Case{"/s/Y.so", 0}}) {
    SCOPED_TRACE(c.path);
    testseams::SetModulePath(c.path);
    MakeStyle();
    // The preset 99 shows the id is written even when it comes out 0.
    UINT id = 99;
    ASSERT_EQ(styleItf->GetStyleDetails(&id, nullptr, nullptr, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(id, c.id);
  }
}

// Paths of any length are delivered whole; a fixed buffer would have cut them.
TEST_F(Details, LongModulePathsAreNotCut) {
  // The folder grows past 300 characters and the name is 257 long, so the whole path runs past 560
  // characters.
  std::string folder = "/srv";
  while (folder.size() < 300) folder += "/a-rather-long-folder-name";
  std::string name = "Y31905_" + std::string(250, 'w');
  testseams::SetModulePath(folder + "/" + name + ".so");
  MakeStyle();
  BSTR internal = nullptr, icon = nullptr, sample = nullptr;
  ASSERT_EQ(styleItf->GetStyleDetails(nullptr, &internal, nullptr, nullptr, &icon, &sample), S_OK);
  // Widening each char separately is enough because the path holds only ASCII characters.
  std::wstring wideFolder(folder.begin(), folder.end()), wideName(name.begin(), name.end());
  EXPECT_EQ(Take(internal), wideName);
  EXPECT_EQ(Take(icon), wideFolder + L"/" + wideName + L"/" + wideName + L".bmp");
  EXPECT_EQ(Take(sample), wideFolder + L"/" + wideName + L"/" + wideName + L".wmv");
  BSTR title = nullptr;
  ASSERT_EQ(styleItf->GetDefaultText(&title, nullptr), S_OK);
  EXPECT_EQ(Take(title), L"T31905_" + std::wstring(250, L'w') + L"Text");
}

TEST_F(Details, LocalizedNameFollowsTheProcessLocale) {
  // The stored 1031 is returned by GetLocale and then picks the German name and description.
  ASSERT_EQ(styleItf->SetLocale(1031), S_OK);
  ULONG locale = 0;
  ASSERT_EQ(styleItf->GetLocale(&locale), S_OK);
  EXPECT_EQ(locale, 1031u);
  BSTR name = nullptr, desc = nullptr;
  ASSERT_EQ(styleItf->GetStyleDetails(nullptr, nullptr, &name, &desc, nullptr, nullptr), S_OK);
  EXPECT_EQ(Take(name), L"Probestil");
  EXPECT_EQ(Take(desc), L"Zum Testen");

  // Any value is stored; a locale without a row gives the US English text.
  ASSERT_EQ(styleItf->SetLocale(0), S_OK);
  ASSERT_EQ(styleItf->GetLocale(&locale), S_OK);
  EXPECT_EQ(locale, 0u);
  ASSERT_EQ(styleItf->GetStyleDetails(nullptr, nullptr, &name, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(Take(name), L"Test style");
  EXPECT_EQ(styleItf->GetLocale(nullptr), E_POINTER);

  // The presets show GetLocaleList writes neither the array nor the count when it answers
  // E_NOTIMPL.
  ULONG locales[4] = {7, 7, 7, 7};
  UINT count = 9;
  EXPECT_EQ(styleItf->GetLocaleList(locales, &count), E_NOTIMPL);
  EXPECT_EQ(locales[0], 7u);
  EXPECT_EQ(count, 9u);
}

TEST_F(Details, CapabilitiesVersionAndShuffle) {
  ULONG caps = 0;
  EXPECT_EQ(styleItf->GetCapabilities(&caps), S_OK);
  EXPECT_EQ(caps, 0x65Du);
  LONG version = 0;
  EXPECT_EQ(styleItf->GetDataDllVersion(&version), S_OK);
  EXPECT_EQ(version, 1);
  double shuffle = -1;
  EXPECT_EQ(styleItf->GetShuffle(&shuffle), S_OK);
  EXPECT_EQ(shuffle, 0.0);
  // Each of these capabilities, the zero value included, answers S_FALSE and leaves both
  // parameters untouched.
  for (_VX_STYLE_CAPABILITY c : {VX_STYLE_CAN_RANDOMIZE, VX_STYLE_CAN_SCALE_MUSIC, VX_STYLE_CAN_REPEAT_MUSIC,
                                 static_cast<_VX_STYLE_CAPABILITY>(0)}) {
    double p1 = 3.5, p2 = 4.5;
    EXPECT_EQ(styleItf->GetCapabilityParam(c, &p1, &p2), S_FALSE);
    EXPECT_EQ(p1, 3.5);
    EXPECT_EQ(p2, 4.5);
  }
  EXPECT_EQ(styleItf->GetCapabilities(nullptr), E_POINTER);
  EXPECT_EQ(styleItf->GetDataDllVersion(nullptr), E_POINTER);
  EXPECT_EQ(styleItf->GetShuffle(nullptr), E_POINTER);
}

TEST_F(Details, AnswersIVXStyleAsItsIdentity) {
  ComPtr<IUnknown> unknown;
  // Asking for IUnknown gives back the very pointer held as IVXStyle, so that interface is the
  // object's identity.
  ASSERT_EQ(styleItf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.ReleaseAndGetAddressOf())), S_OK);
  EXPECT_EQ(static_cast<void*>(unknown.Get()), static_cast<void*>(styleItf.Get()));
  ComPtr<IVXStyle> again;
  ASSERT_EQ(unknown->QueryInterface(IID_IVXStyle, reinterpret_cast<void**>(again.ReleaseAndGetAddressOf())), S_OK);
  EXPECT_EQ(again.Get(), styleItf.Get());
  // The non-null preset shows that a refused query clears the out pointer.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(styleItf->QueryInterface(IID_IVXText, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(styleItf->QueryInterface(IID_IVXStyle, nullptr), E_POINTER);
}

// A style class with a second interface base (as the construction pipeline adds one): both
// interfaces reach one object with one reference count and one identity.
class StatStyle : public ScriptedStyle, public IVXMakeStat {
 public:
  // Only kind 1 with a non-null value gets an answer, 3.0; anything else is E_INVALIDARG.
  HRESULT GetStat(LONG kind, double* value, void*) override {
    if (kind != 1 || !value) return E_INVALIDARG;
    *value = 3.0;
    return S_OK;
  }

 protected:
  // Adds IVXMakeStat to the lookup and hands every other IID to ScriptedStyle.
  HRESULT QueryStyleInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IVXMakeStat) {
      *ppv = static_cast<IVXMakeStat*>(this);
      return S_OK;
    }
    return ScriptedStyle::QueryStyleInterface(riid, ppv);
  }
};

TEST(StyleObject, SecondInterfaceSharesIdentityAndCount) {
  // The raw pointer is kept so RefCount can be read; styleItf takes the first reference.
  auto* object = new StyleObject<StatStyle>();
  ComPtr<IVXStyle> styleItf(object);
  ComPtr<IVXMakeStat> stat;
  ASSERT_EQ(styleItf->QueryInterface(IID_IVXMakeStat, reinterpret_cast<void**>(stat.ReleaseAndGetAddressOf())), S_OK);
  // Two references: one from styleItf and one from the IVXMakeStat query.
  EXPECT_EQ(object->RefCount(), 2u);
  double value = 0;
  EXPECT_EQ(stat->GetStat(1, &value, nullptr), S_OK);
  EXPECT_EQ(value, 3.0);

  ComPtr<IUnknown> fromStat, fromStyle;
  ASSERT_EQ(stat->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(fromStat.ReleaseAndGetAddressOf())), S_OK);
  ASSERT_EQ(styleItf->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(fromStyle.ReleaseAndGetAddressOf())),
            S_OK);
  EXPECT_EQ(fromStat.Get(), fromStyle.Get());
  ComPtr<IVXStyle> back;
  ASSERT_EQ(stat->QueryInterface(IID_IVXStyle, reinterpret_cast<void**>(back.ReleaseAndGetAddressOf())), S_OK);
  EXPECT_EQ(back.Get(), styleItf.Get());

  fromStat.Reset();
  fromStyle.Reset();
  back.Reset();
  // With the three extra pointers released the count is back at 2; AddRef and Release through
  // IVXMakeStat move that same count to 3 and back.
  EXPECT_EQ(stat->AddRef(), 3u);
  EXPECT_EQ(stat->Release(), 2u);
  styleItf.Reset();
  EXPECT_EQ(object->RefCount(), 1u);  // the IVXMakeStat reference keeps the object
}

TEST_F(Details, SinkIsHeldWithOneReference) {
  // The sink's count without the style's reference, read through an AddRef and Release pair.
  const ULONG alone = sink->AddRef() - 1;
  sink->Release();
  ULONG cookie = 0;
  ASSERT_EQ(styleItf->Advise(sink.Get(), &cookie), S_OK);
  // The first cookie handed out is 1.
  EXPECT_EQ(cookie, 1u);
  EXPECT_EQ(sink->RefCount(), alone + 1);

  // Advising the same sink again keeps one reference; another cookie keeps it.
  ASSERT_EQ(styleItf->Advise(sink.Get(), &cookie), S_OK);
  EXPECT_EQ(sink->RefCount(), alone + 1);
  // Unadvising cookie 2 keeps the reference; cookie 1 releases it, and one more UnAdvise(1) with
  // no sink held still answers S_OK.
  EXPECT_EQ(styleItf->UnAdvise(2), S_OK);
  EXPECT_EQ(sink->RefCount(), alone + 1);
  EXPECT_EQ(styleItf->UnAdvise(1), S_OK);
  EXPECT_EQ(sink->RefCount(), alone);
  EXPECT_EQ(styleItf->UnAdvise(1), S_OK);

  // A new sink replaces the old one; a null sink only releases.
  ComPtr<StyleEventSink> second(new StyleEventSink(host->SharedControl()));
  ASSERT_EQ(styleItf->Advise(sink.Get(), &cookie), S_OK);
  ASSERT_EQ(styleItf->Advise(second.Get(), &cookie), S_OK);
  EXPECT_EQ(sink->RefCount(), alone);
  EXPECT_EQ(second->RefCount(), alone + 1);
  cookie = 0;
  // Even a null sink sets the cookie to 1.
  ASSERT_EQ(styleItf->Advise(nullptr, &cookie), S_OK);
  EXPECT_EQ(cookie, 1u);
  EXPECT_EQ(second->RefCount(), alone);

  // The cookie is required: without it nothing changes.
  EXPECT_EQ(styleItf->Advise(sink.Get(), nullptr), E_POINTER);
  EXPECT_EQ(sink->RefCount(), alone);

  // The style gives its reference back when it goes.
  ASSERT_EQ(styleItf->Advise(sink.Get(), &cookie), S_OK);
  // Dropping styleItf and obj ends the style, and with it its reference to the sink.
  styleItf.Reset();
  obj = nullptr;
  EXPECT_EQ(sink->RefCount(), alone);
}

}  // namespace
}  // namespace style::test
