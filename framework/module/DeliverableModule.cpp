/*
 * Turns one row of the identifier table into everything a deliverable module registers and
 * carries. ClassScript is the single template for both registrar scripts, and the style and text
 * variants differ only in the strings they pass it. DeliverableVersion and DeliverableTypeLib
 * derive the version block and type library from the same row. DescribeDeliverable calls all of
 * them and stores each script under the resource number its object-map entry names.
 */
#include "framework/module/DeliverableModule.h"

#include "interfaces/vxstyle.h"

namespace {

std::wstring Widen(std::string_view s) { return std::wstring(s.begin(), s.end()); }  // identifiers are ASCII

// Goes through a narrow string, so Widen copies it character by character; Upper already yields a
// wide string.
std::wstring Lower(const GUID& g) { return Widen(GuidToLowerString(g)); }
std::wstring Upper(const GUID& g) { return GuidToWString(g); }

// The one form of both scripts; the differences between them are the parameters.
std::wstring ClassScript(const std::wstring& module, const std::wstring& cls, const std::wstring& clsid,
                         const std::wstring& typeLib, const std::wstring& category) {
  // For module "M" and class "C" the version-independent ProgID is "M.C", the versioned one
  // "M.C.1", and each key's default value is "C Class".
  const std::wstring progId = module + L"." + cls;
  const std::wstring name = cls + L" Class";
  std::wstring s;
  s += L"HKCR\n";
  s += L"{\n";
  s += L"    " + progId + L".1 = s '" + name + L"'\n";
  s += L"    {\n";
  s += L"        CLSID = s '" + clsid + L"'\n";
  s += L"    }\n";
  s += L"    " + progId + L" = s '" + name + L"'\n";
  s += L"    {\n";
  s += L"        CLSID = s '" + clsid + L"'\n";
  s += L"        CurVer = s '" + progId + L".1'\n";
  s += L"    }\n";
  // NoRemove keeps the shared CLSID key when the script is run for removal, while ForceRemove
  // deletes the class's own key with its whole subtree.
  s += L"    NoRemove CLSID\n";
  s += L"    {\n";
  s += L"        ForceRemove " + clsid + L" = s '" + name + L"'\n";
  s += L"        {\n";
  s += L"            ProgID = s '" + progId + L".1'\n";
  s += L"            VersionIndependentProgID = s '" + progId + L"'\n";
  s += L"            ForceRemove 'Programmable'\n";
  // %MODULE% is left for the registrar to replace with the module's path when it runs the script.
  s += L"            InprocServer32 = s '%MODULE%'\n";
  s += L"            {\n";
  s += L"            }\n";
  s += L"            'TypeLib' = s '" + typeLib + L"'\n";
  s += L"            'Implemented Categories' = s '%MODULE%'\n";
  s += L"            {\n";
  s += L"                '" + category + L"'\n";
  s += L"            }\n";
  s += L"        }\n";
  s += L"    }\n";
  s += L"}\n";
  return s;
}

TypeInfoEntry Interface(std::wstring name, const IID& iid, DWORD flags, std::wstring help = {}) {
  // Interface("IVXStyle", ...) gets the help "IVXStyle Interface"; a caller passes help only to
  // override that.
  if (help.empty()) help = name + L" Interface";
  return TypeInfoEntry{TypeKind::Interface, std::move(name), iid, std::move(help), flags, IID_IUnknown};
}
TypeInfoEntry Other(TypeKind kind, std::wstring name) {
  // Entries for types the library only names: a null GUID, no help string and no flags.
  return TypeInfoEntry{kind, std::move(name), GUID_NULL, {}, 0, GUID_NULL};
}

}  // namespace

std::wstring StyleClassScript(const ids::Deliverable& d) {
  // The style script writes a literal "{}" as its TypeLib value and goes through Lower for the
  // CLSID and the category.
  return ClassScript(Widen(d.moduleName), Widen(d.styleClass), Lower(d.styleClsid), L"{}", Lower(ids::CATID_VXStyles));
}

std::wstring TextClassScript(const ids::Deliverable& d) {
  // The text script goes through Upper and names the module's real LIBID.
  return ClassScript(Widen(d.moduleName), Widen(d.textClass), Upper(d.textClsid), Upper(d.libid),
                     Upper(ids::CATID_VXTexts));
}

VersionBlock DeliverableVersion(const ids::Deliverable& d) {
  VersionBlock v;
  v.fileVersion = ids::kFileVersion;
  v.productVersion = ids::kFileVersion;
  v.fileVersionText = Widen(ids::kFileVersionText);
  v.productVersionText = Widen(ids::kFileVersionText);
  std::wstring module = Widen(d.moduleName);
  v.fileDescription = module + L" Module";
  v.productName = module + L" Module";
  v.internalName = module;
  // Module "M" yields the description and product name "M Module", the internal name "M" and the
  // file name "M.DLL".
  v.originalFilename = module + L".DLL";
  return v;
}

TypeLibDescription DeliverableTypeLib(const ids::Deliverable& d) {
  // Marks the interfaces that are OLE-automation compatible and not extensible; the others get
  // flags 0.
  constexpr DWORD kAutomation = TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FNONEXTENSIBLE;
  TypeLibDescription lib;
  lib.libid = d.libid;
  lib.name = Widen(d.libraryName);
  lib.majorVersion = ids::kTypeLibMajor;
  lib.minorVersion = ids::kTypeLibMinor;
  lib.lcid = ids::kTypeLibLocale;
  lib.helpString = Widen(d.moduleName) + L" 1.0 Type Library";
  std::wstring style = Widen(d.styleClass), text = Widen(d.textClass);
  auto& t = lib.types;
  // TYPEFLAG_FCANCREATE lets clients create the coclass; its last field names IVXStyle, which is
  // the next entry pushed.
  t.push_back({TypeKind::CoClass, style, d.styleClsid, style + L" Class", TYPEFLAG_FCANCREATE, IID_IVXStyle});
  t.push_back(Interface(L"IVXStyle", IID_IVXStyle, kAutomation));
  t.push_back(Interface(L"IVXAppInfo", IID_IVXAppInfo, 0));
  t.push_back(Interface(L"IVXMediaData", IID_IVXMediaData, 0));
  t.push_back(Interface(L"IVXMediaSource", IID_IVXMediaSource, kAutomation));
  t.push_back(Other(TypeKind::Enum, L"_VX_SOURCE_TYPE"));
  t.push_back(Other(TypeKind::Record, L"_VX_TIME_RANGE"));
  // The editing-services definitions are the platform's own; the library only repeats them.
  for (const wchar_t* des : {L"IAMTimeline", L"IAMTimelineObj", L"IPropertySetter"})
    t.push_back(Other(TypeKind::Interface, des));
  t.push_back(Other(TypeKind::Record, L"DEXTER_PARAM"));
  t.push_back(Other(TypeKind::Record, L"DEXTER_VALUE"));
  t.push_back(Other(TypeKind::Enum, L"TIMELINE_MAJOR_TYPE"));
  t.push_back(Other(TypeKind::Interface, L"IAMTimelineGroup"));
  t.push_back(Other(TypeKind::Record, L"_AMMediaType"));
  t.push_back(Other(TypeKind::Interface, L"IAMTimelineSrc"));
  t.push_back(Other(TypeKind::Interface, L"IMediaLocator"));
  t.push_back(Other(TypeKind::Alias, L"LONG_PTR"));
  t.push_back(Other(TypeKind::Record, L"VX_VIDEO_FORMAT"));
  t.push_back(Other(TypeKind::Record, L"VX_AUDIO_FORMAT"));
  t.push_back(Other(TypeKind::Enum, L"_VX_VEXAL_MAKE_STATUS"));
  t.push_back(Other(TypeKind::Enum, L"_VX_STYLE_CAPABILITY"));
  // Its help string is passed explicitly, so it reads "IStyleEvent Interface" rather than the
  // default built from its name.
  t.push_back(Interface(L"IVXStyleEvent", IID_IVXStyleEvent, 0, L"IStyleEvent Interface"));
  t.push_back({TypeKind::CoClass, text, d.textClsid, text + L" Class", TYPEFLAG_FCANCREATE, IID_IVXText});
  t.push_back(Interface(L"IVXText", IID_IVXText, kAutomation));
  t.push_back(Other(TypeKind::Record, L"_VX_TEXT_DURATION"));
  return lib;
}

ModuleDescription DescribeDeliverable(const ids::Deliverable& d, InstanceCreator createStyle,
                                      InstanceCreator createText) {
  ModuleDescription m;
  m.libid = d.libid;
  m.objectMap.push_back(ObjectMapEntry{d.styleClsid, kStyleClassRegistryResource, createStyle, nullptr,
                                       &ids::CATID_VXStyles, std::wstring(ids::kStylesCategoryDescription)});
  m.objectMap.push_back(ObjectMapEntry{d.textClsid, kTextClassRegistryResource, createText, nullptr,
                                       &ids::CATID_VXTexts, std::wstring(ids::kTextsCategoryDescription)});
  // Stored under the same numbers the object-map entries carry, 101 and 102, so a FindRegistry
  // lookup by an entry's number yields its script.
  m.resources.registry[kStyleClassRegistryResource] = StyleClassScript(d);
  m.resources.registry[kTextClassRegistryResource] = TextClassScript(d);
  m.resources.strings[kModuleNameString] = Widen(d.moduleName);
  m.resources.version = DeliverableVersion(d);
  m.resources.typeLib = DeliverableTypeLib(d);
  // The flag is false by default and is what marks typeLib as present.
  m.resources.hasTypeLib = true;
  return m;
}
