/*
 * Creates effect nodes on the timeline and probes COM classes through IDispatch.
 */
#include "timeline/RenderHelpers.h"

#include "platform/des/Des.h"

namespace destl {

namespace {
// The system default locale, as the dispatch probe asks for names.
constexpr LCID kSystemDefaultLocale = 0x800;
}  // namespace

void AddEffectNode(IAMTimeline* timeline, IUnknown* target, double start, double stop, const GUID& clsid,
                   IAMTimelineObj** out) {
  // Clearing out first means every early return leaves it null.
  if (out) *out = nullptr;
  if (!timeline) return;
  ComPtr<IAMTimelineObj> node;
  if (FAILED(timeline->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_EFFECT)) || !node) return;
  // The results of setting the transform and the times are not checked.
  node->SetSubObjectGUID(clsid);
  node->SetStartStop2(start, stop);
  // A null or non-effectable target leaves the node unattached, yet the node is still handed to
  // out.
  if (target) {
    ComPtr<IAMTimelineEffectable> effectable;
    if (SUCCEEDED(target->QueryInterface(effectable.ReleaseAndGetAddressOf())) &&
        effectable)
      effectable->EffectInsBefore(node.Get(), -1);
  }
  // Detach passes this function's reference to the caller, who must release it.
  if (out) *out = node.Detach();
}

bool IsClassCreatable(const GUID& clsid) {
  ComPtr<IDispatch> object;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                                reinterpret_cast<void**>(object.ReleaseAndGetAddressOf()));
  return SUCCEEDED(hr) && object;
}

bool ClassHasProperty(const GUID& clsid, std::wstring_view name) {
  if (!IsClassCreatable(clsid)) return false;
  ComPtr<IDispatch> object;
  HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch,
                                reinterpret_cast<void**>(object.ReleaseAndGetAddressOf()));
  if (FAILED(hr) || !object) return false;
  const Bstr text(name);
  LPOLESTR names[1] = {text.Get()};
  DISPID id = DISPID_UNKNOWN;
  // Only success matters; the DISPID found is discarded.
  return SUCCEEDED(object->GetIDsOfNames(GUID_NULL, names, 1, kSystemDefaultLocale, &id));
}

}  // namespace destl
