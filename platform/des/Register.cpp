// The platform classes of the editing services, registered in the in-process class table when
// the library is loaded.
#include "platform/des/Automation.h"
#include "platform/des/Des.h"
#include "platform/des/DesNodes.h"
#include "platform/des/Faults.h"
#include "platform/des/MediaDet.h"

namespace {

template <class T>
ClassCreator Creator(const char* faultName) {
  return [faultName](IUnknown* outer, REFIID riid, void** ppv) -> HRESULT {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (HRESULT f = DesCheckFault(faultName); f != S_OK) return f;
    if (outer) return CLASS_E_NOAGGREGATION;
    return CreateComObject<T>(riid, ppv);
  };
}

// The colour source and the audio mixer are created by the timeline when it renders; a caller
// that creates one itself gets an automation object knowing its property.
ClassCreator NamedWithFault(const char* faultName, std::vector<std::string> names) {
  ClassCreator inner = NamedPropertyClass(std::move(names));
  return [faultName, inner](IUnknown* outer, REFIID riid, void** ppv) -> HRESULT {
    if (ppv) *ppv = nullptr;
    if (HRESULT f = DesCheckFault(faultName); f != S_OK) return f;
    return inner(outer, riid, ppv);
  };
}

struct Registrar {
  Registrar() { DesRegisterClasses(); }
};
const Registrar registrar;

}  // namespace

void DesRegisterClasses() {
  CoRegisterInProcClass(CLSID_AMTimeline, Creator<DesTimeline>("CLSID_AMTimeline"));
  CoRegisterInProcClass(CLSID_PropertySetter,
                        Creator<DesPropertySetter>("CLSID_PropertySetter"));
  CoRegisterInProcClass(CLSID_MediaDet, Creator<DesMediaDet>("CLSID_MediaDet"));
  CoRegisterInProcClass(CLSID_ColorSource, NamedWithFault("CLSID_ColorSource", {"Color"}));
  CoRegisterInProcClass(CLSID_AudMixer, NamedWithFault("CLSID_AudMixer", {"Vol"}));
}
