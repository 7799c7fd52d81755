/*
 * Implements the timeline objects: the property setter, the single node class that plays every
 * timeline role, and the timeline that owns groups. DesNode stores the state for every role and
 * decides by its major type, through Answers, which interfaces QueryInterface exposes. A parent
 * holds one counted reference on each child in one of four ordered lists (layers, sources,
 * effects, transitions), and each child keeps an uncounted back pointer in parent_. Insertion goes
 * through Adopt, which keeps the structure a tree. Almost every interface method first passes
 * through DES_FAULT, and the inspection helpers read a node's properties only when its setter is a
 * DesPropertySetter.
 */
#include "platform/des/DesNodes.h"

#include <algorithm>
#include <cmath>

#include "platform/des/Faults.h"

// Asks DesCheckFault about the method named by the string and returns its result unchanged when it
// is anything but S_OK, so a success code such as S_FALSE also ends the method early.
#define DES_FAULT(name)                                   \
  do {                                                    \
    if (HRESULT fault_ = DesCheckFault(name); fault_ != S_OK) \
      return fault_;                                      \
  } while (0)

namespace {

// Converts seconds to 100 ns units, rounding to nearest: 1.5 s becomes 15,000,000 and 0.00000004 s
// becomes 0. NaN, infinities and magnitudes over 9.2e18 units, just inside the signed 64-bit
// range, return false and leave *out unwritten.
bool ToRefTime(double seconds, REFERENCE_TIME* out) {
  if (!std::isfinite(seconds)) return false;
  double units = seconds * 10000000.0;
  if (units > 9.2e18 || units < -9.2e18) return false;
  *out = static_cast<REFERENCE_TIME>(std::llround(units));
  return true;
}

template <class I>
HRESULT HandOut(DesNode* node, I** out) {
  *out = node ? static_cast<I*>(node) : nullptr;
  if (node) node->AddRef();
  return S_OK;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Property setter

HRESULT DesPropertySetter::AddProp(DEXTER_PARAM Param, DEXTER_VALUE* paValue) {
  // Builds the whole property in a local record first, so a VariantCopy failure part way through
  // returns that error with nothing appended to props_.
  DES_FAULT("IPropertySetter::AddProp");
  if (!paValue) return E_POINTER;
  // A property with no values is rejected, so every stored property has at least one value and
  // GetProps never sees an empty one.
  if (Param.nValues < 1) return E_INVALIDARG;
  DesProperty p;
  p.name = std::wstring(BstrView(Param.Name));
  p.dispID = Param.dispID;
  p.values.resize(static_cast<std::size_t>(Param.nValues));
  for (LONG i = 0; i < Param.nValues; ++i) {
    DesValue& v = p.values[static_cast<std::size_t>(i)];
    HRESULT hr = VariantCopy(v.value.Ptr(), &paValue[i].v);
    if (FAILED(hr)) return hr;
    v.time = paValue[i].rt;
    v.interp = paValue[i].dwInterp;
  }
  props_.push_back(std::move(p));
  return S_OK;
}

// Hands out two task-heap arrays: one DEXTER_PARAM per property in insertion order, and all values
// flattened after each other. With properties A (2 values) and B (1 value), values[0..1] belong to
// A and values[2] to B, and each param's nValues tells the reader where the next one starts.
HRESULT DesPropertySetter::GetProps(LONG* pcParams, DEXTER_PARAM** paParam, DEXTER_VALUE** paValue) {
  DES_FAULT("IPropertySetter::GetProps");
  if (!pcParams || !paParam || !paValue) return E_POINTER;
  *pcParams = 0;
  *paParam = nullptr;
  *paValue = nullptr;
  std::size_t total = 0;
  for (const auto& p : props_) total += p.values.size();
  // With no properties the outputs stay at zero and null and nothing is allocated; FreeProps
  // accepts that result.
  if (props_.empty()) return S_OK;
  auto* params = static_cast<DEXTER_PARAM*>(CoTaskMemAlloc(props_.size() * sizeof(DEXTER_PARAM)));
  auto* values = static_cast<DEXTER_VALUE*>(CoTaskMemAlloc(total * sizeof(DEXTER_VALUE)));
  // Both arrays must succeed; on a partial failure the one that was allocated is freed, which is
  // harmless for the null one, and nothing is returned.
  if (!params || !values) {
    CoTaskMemFree(params);
    CoTaskMemFree(values);
    return E_OUTOFMEMORY;
  }
  std::size_t k = 0;
  for (std::size_t i = 0; i < props_.size(); ++i) {
    const auto& p = props_[i];
    params[i].Name = SysAllocStringLen(p.name.data(), static_cast<UINT>(p.name.size()));
    params[i].dispID = p.dispID;
    params[i].nValues = static_cast<LONG>(p.values.size());
    for (const auto& v : p.values) {
      VariantInit(&values[k].v);
      VariantCopy(&values[k].v, &v.value.Get());
      values[k].rt = v.time;
      values[k].dwInterp = v.interp;
      ++k;
    }
  }
  *pcParams = static_cast<LONG>(props_.size());
  *paParam = params;
  *paValue = values;
  return S_OK;
}

// Walks the flattened value array with the same running index GetProps used, clearing
// paParam[i].nValues variants per property before freeing its name. Unlike the other methods it
// does not consult DES_FAULT, so releasing memory is not stopped early.
HRESULT DesPropertySetter::FreeProps(LONG cParams, DEXTER_PARAM* paParam, DEXTER_VALUE* paValue) {
  if (cParams < 0) return E_INVALIDARG;
  // A null param array means the per-property counts are unknown, so only the two blocks
  // themselves are freed.
  if (paParam) {
    std::size_t k = 0;
    for (LONG i = 0; i < cParams; ++i) {
      if (paValue)
        for (LONG j = 0; j < paParam[i].nValues; ++j) VariantClear(&paValue[k++].v);
      SysFreeString(paParam[i].Name);
    }
  }
  CoTaskMemFree(paParam);
  CoTaskMemFree(paValue);
  return S_OK;
}

HRESULT DesPropertySetter::ClearProps() {
  DES_FAULT("IPropertySetter::ClearProps");
  props_.clear();
  return S_OK;
}

// Returns the first property added under this name; with duplicates this is the one the transform
// applies first.
const DesProperty* DesPropertySetter::Find(std::wstring_view name) const {
  for (const auto& p : props_)
    if (p.name == name) return &p;
  return nullptr;
}

// Searches from the end, so with duplicate names it returns the latest one added, the one whose
// values take effect last.
const DesProperty* DesPropertySetter::FindLast(std::wstring_view name) const {
  for (auto it = props_.rbegin(); it != props_.rend(); ++it)
    if (it->name == name) return &*it;
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Nodes

DesNode::DesNode(TIMELINE_MAJOR_TYPE type) : type_(type) {}

// Each child is detached before the node's own media-type block is freed, so no child keeps a
// parent_ pointer to this node.
DesNode::~DesNode() {
  Detach(layers_);
  Detach(sources_);
  Detach(effects_);
  Detach(transitions_);
  FreeMediaType(mediaType_);
}

// Clears the back pointer before dropping the reference, so a child that others still hold sees no
// parent instead of a freed one.
void DesNode::Detach(std::vector<DesNode*>& list) {
  for (DesNode* child : list) {
    child->parent_ = nullptr;
    child->Release();
  }
  list.clear();
}

// Decides which interfaces a node of this major type exposes: every node answers IUnknown and
// IAMTimelineObj, and a group answers everything a composition does plus IAMTimelineGroup.
bool DesNode::Answers(REFIID riid) const {
  if (riid == IID_IUnknown || riid == IID_IAMTimelineObj) return true;
  switch (type_) {
    case TIMELINE_MAJOR_TYPE_GROUP:
      if (riid == IID_IAMTimelineGroup) return true;
      [[fallthrough]];
    case TIMELINE_MAJOR_TYPE_COMPOSITE:
      return riid == IID_IAMTimelineComp || riid == IID_IAMTimelineVirtualTrack ||
             riid == IID_IAMTimelineEffectable || riid == IID_IAMTimelineTransable;
    case TIMELINE_MAJOR_TYPE_TRACK:
      return riid == IID_IAMTimelineTrack || riid == IID_IAMTimelineVirtualTrack ||
             riid == IID_IAMTimelineEffectable || riid == IID_IAMTimelineTransable;
    case TIMELINE_MAJOR_TYPE_SOURCE:
      return riid == IID_IAMTimelineSrc || riid == IID_IAMTimelineEffectable;
    case TIMELINE_MAJOR_TYPE_TRANSITION:
      return riid == IID_IAMTimelineTrans;
    case TIMELINE_MAJOR_TYPE_EFFECT:
      return riid == IID_IAMTimelineEffect;
  }
  return false;
}

HRESULT DesNode::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The casting chain below does not check the type, so Answers must reject an interface first;
  // without it a source could be handed out as a composition.
  if (!Answers(riid)) return E_NOINTERFACE;
  if (riid == IID_IUnknown || riid == IID_IAMTimelineObj) *ppv = static_cast<IAMTimelineObj*>(this);
  else if (riid == IID_IAMTimelineGroup) *ppv = static_cast<IAMTimelineGroup*>(this);
  else if (riid == IID_IAMTimelineComp) *ppv = static_cast<IAMTimelineComp*>(this);
  else if (riid == IID_IAMTimelineVirtualTrack) *ppv = static_cast<IAMTimelineVirtualTrack*>(this);
  else if (riid == IID_IAMTimelineTrack) *ppv = static_cast<IAMTimelineTrack*>(this);
  else if (riid == IID_IAMTimelineSrc) *ppv = static_cast<IAMTimelineSrc*>(this);
  else if (riid == IID_IAMTimelineEffectable) *ppv = static_cast<IAMTimelineEffectable*>(this);
  else if (riid == IID_IAMTimelineEffect) *ppv = static_cast<IAMTimelineEffect*>(this);
  else if (riid == IID_IAMTimelineTransable) *ppv = static_cast<IAMTimelineTransable*>(this);
  else if (riid == IID_IAMTimelineTrans) *ppv = static_cast<IAMTimelineTrans*>(this);
  AddRef();
  return S_OK;
}

ULONG DesNode::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG DesNode::Release() {
  // The acquire-release decrement makes every earlier write by other owners visible to the thread
  // that deletes the node.
  ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

// Validates a node before one of the insert methods links it, but takes no reference and does not
// set parent_; the caller does both once the insert has succeeded. The object must be a DesNode
// whose type is in the types mask, and must not already belong to a parent or a timeline.
HRESULT DesNode::Adopt(IAMTimelineObj* obj, LONG types, DesNode** out) {
  if (!obj) return E_POINTER;
  DesNode* node = DesNodeOf(obj);
  if (!node || !(node->type_ & types)) return E_INVALIDARG;
  if (node->parent_ || node->inTimeline_) return E_INVALIDARG;  // already inserted somewhere
  // Walks up from the receiving node; if the candidate is this node or one of its ancestors,
  // inserting it would make a cycle, so it is refused.
  for (DesNode* a = this; a; a = a->parent_)
    if (a == node) return E_INVALIDARG;
  *out = node;
  return S_OK;
}

// -- IAMTimelineObj

HRESULT DesNode::GetStartStop(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) {
  DES_FAULT("IAMTimelineObj::GetStartStop");
  if (!pStart || !pStop) return E_POINTER;
  *pStart = start_;
  *pStop = stop_;
  return S_OK;
}

HRESULT DesNode::GetStartStop2(REFTIME* pStart, REFTIME* pStop) {
  DES_FAULT("IAMTimelineObj::GetStartStop2");
  if (!pStart || !pStop) return E_POINTER;
  *pStart = static_cast<double>(start_) / 10000000.0;
  *pStop = static_cast<double>(stop_) / 10000000.0;
  return S_OK;
}

HRESULT DesNode::SetStartStop(REFERENCE_TIME Start, REFERENCE_TIME Stop) {
  DES_FAULT("IAMTimelineObj::SetStartStop");
  // No ordering is checked here; a stop before the start is stored as given.
  start_ = Start;
  stop_ = Stop;
  hasTimes_ = true;
  return S_OK;
}

HRESULT DesNode::SetStartStop2(REFTIME Start, REFTIME Stop) {
  DES_FAULT("IAMTimelineObj::SetStartStop2");
  REFERENCE_TIME a, b;
  // Both times are converted before either is stored, so an invalid Stop leaves the old Start in
  // place too.
  if (!ToRefTime(Start, &a) || !ToRefTime(Stop, &b)) return E_INVALIDARG;
  start_ = a;
  stop_ = b;
  hasTimes_ = true;
  return S_OK;
}

HRESULT DesNode::GetPropertySetter(IPropertySetter** pVal) {
  DES_FAULT("IAMTimelineObj::GetPropertySetter");
  if (!pVal) return E_POINTER;
  // CopyTo adds the reference the caller receives; a node without a setter yields null.
  return setter_.CopyTo(pVal);
}

HRESULT DesNode::SetPropertySetter(IPropertySetter* newVal) {
  DES_FAULT("IAMTimelineObj::SetPropertySetter");
  // Any IPropertySetter is accepted, but the inspection helpers below only see into one that is a
  // DesPropertySetter.
  setter_ = newVal;
  return S_OK;
}

HRESULT DesNode::GetSubObjectGUID(GUID* pVal) {
  DES_FAULT("IAMTimelineObj::GetSubObjectGUID");
  if (!pVal) return E_POINTER;
  *pVal = subObject_;
  return S_OK;
}

HRESULT DesNode::SetSubObjectGUID(GUID newVal) {
  DES_FAULT("IAMTimelineObj::SetSubObjectGUID");
  subObject_ = newVal;
  hasSubObject_ = true;
  return S_OK;
}

HRESULT DesNode::SetSubObjectGUIDB(BSTR newVal) {
  DES_FAULT("IAMTimelineObj::SetSubObjectGUIDB");
  GUID g = GUID_NULL;
  std::wstring text(BstrView(newVal));
  // On a string that does not parse, the error is returned and the stored GUID and its flag stay
  // as they were.
  HRESULT hr = CLSIDFromString(text.c_str(), &g);
  if (FAILED(hr)) return hr;
  subObject_ = g;
  hasSubObject_ = true;
  return S_OK;
}

HRESULT DesNode::GetSubObjectGUIDB(BSTR* pVal) {
  DES_FAULT("IAMTimelineObj::GetSubObjectGUIDB");
  if (!pVal) return E_POINTER;
  std::wstring s = GuidToWString(subObject_);
  *pVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
  return *pVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT DesNode::GetTimelineType(TIMELINE_MAJOR_TYPE* pVal) {
  DES_FAULT("IAMTimelineObj::GetTimelineType");
  if (!pVal) return E_POINTER;
  *pVal = type_;
  return S_OK;
}

HRESULT DesNode::GetUserID(LONG* pVal) {
  DES_FAULT("IAMTimelineObj::GetUserID");
  if (!pVal) return E_POINTER;
  *pVal = userID_;
  return S_OK;
}

HRESULT DesNode::SetUserID(LONG newVal) {
  DES_FAULT("IAMTimelineObj::SetUserID");
  userID_ = newVal;
  hasUserID_ = true;
  return S_OK;
}

HRESULT DesNode::GetParent(IAMTimelineObj** ppResult) {
  DES_FAULT("IAMTimelineObj::GetParent");
  if (!ppResult) return E_POINTER;
  // HandOut gives null when unparented; S_FALSE then tells the caller there is no parent.
  HandOut(parent_, ppResult);
  return parent_ ? S_OK : S_FALSE;
}

// -- IAMTimelineGroup

HRESULT DesNode::GetMediaType(AM_MEDIA_TYPE* pVal) {
  DES_FAULT("IAMTimelineGroup::GetMediaType");
  if (!pVal) return E_POINTER;
  // A group whose media type was never set reports an all-zero record, which holds no format block
  // for the caller to free.
  if (!hasMediaType_) {
    *pVal = AM_MEDIA_TYPE{};
    return S_OK;
  }
  return CopyMediaType(pVal, &mediaType_);
}

HRESULT DesNode::SetMediaType(AM_MEDIA_TYPE* pVal) {
  DES_FAULT("IAMTimelineGroup::SetMediaType");
  if (!pVal) return E_POINTER;
  // A format size without a format pointer would make the deep copy read from null, so it is
  // rejected first.
  if (pVal->cbFormat && !pVal->pbFormat) return E_INVALIDARG;
  AM_MEDIA_TYPE copy;
  // Copying before freeing the old type means a failed copy, for example E_OUTOFMEMORY, keeps the
  // previous media type intact.
  HRESULT hr = CopyMediaType(&copy, pVal);
  if (FAILED(hr)) return hr;
  FreeMediaType(mediaType_);
  mediaType_ = copy;
  hasMediaType_ = true;
  return S_OK;
}

HRESULT DesNode::SetOutputFPS(double FPS) {
  DES_FAULT("IAMTimelineGroup::SetOutputFPS");
  // A rate of zero or less would make every frame infinitely long.
  if (!(FPS > 0) || !std::isfinite(FPS)) return E_INVALIDARG;
  fps_ = FPS;
  hasFps_ = true;
  return S_OK;
}

HRESULT DesNode::GetOutputFPS(double* pFPS) {
  DES_FAULT("IAMTimelineGroup::GetOutputFPS");
  if (!pFPS) return E_POINTER;
  *pFPS = fps_;
  return S_OK;
}

HRESULT DesNode::SetPreviewMode(BOOL fPreview) {
  DES_FAULT("IAMTimelineGroup::SetPreviewMode");
  preview_ = fPreview != 0;
  hasPreview_ = true;
  return S_OK;
}

HRESULT DesNode::GetPreviewMode(BOOL* pfPreview) {
  DES_FAULT("IAMTimelineGroup::GetPreviewMode");
  if (!pfPreview) return E_POINTER;
  *pfPreview = preview_ ? 1 : 0;
  return S_OK;
}

HRESULT DesNode::GetOutputBuffering(int* pnBuffer) {
  DES_FAULT("IAMTimelineGroup::GetOutputBuffering");
  if (!pnBuffer) return E_POINTER;
  *pnBuffer = buffering_;
  return S_OK;
}

HRESULT DesNode::SetOutputBuffering(int nBuffer) {
  DES_FAULT("IAMTimelineGroup::SetOutputBuffering");
  // Zero is allowed; only negative buffer counts are refused.
  if (nBuffer < 0) return E_INVALIDARG;
  buffering_ = nBuffer;
  hasBuffering_ = true;
  return S_OK;
}

// -- IAMTimelineComp

static bool InsertAt(std::vector<DesNode*>& list, DesNode* node, LONG priority) {
  // Priority -1 or any value at or past the end appends; otherwise the node goes before the
  // current occupant. With layers [A, B], priority 1 gives [A, N, B] and priority 5 gives [A, B,
  // N]. Values below -1 fail.
  if (priority < -1) return false;
  if (priority == -1 || static_cast<std::size_t>(priority) >= list.size())
    list.push_back(node);
  else
    list.insert(list.begin() + priority, node);
  return true;
}

HRESULT DesNode::VTrackInsBefore(IAMTimelineObj* pVirtualTrack, LONG Priority) {
  DES_FAULT("IAMTimelineComp::VTrackInsBefore");
  DesNode* node = nullptr;
  // The mask admits tracks and compositions only, so groups, sources, transitions and effects
  // cannot become layers.
  HRESULT hr = Adopt(pVirtualTrack, TIMELINE_MAJOR_TYPE_TRACK | TIMELINE_MAJOR_TYPE_COMPOSITE, &node);
  if (FAILED(hr)) return hr;
  if (!InsertAt(layers_, node, Priority)) return E_INVALIDARG;
  // The reference is taken only after InsertAt succeeds, so a refused priority leaves no extra
  // count and no parent link.
  node->AddRef();
  node->parent_ = this;
  return S_OK;
}

HRESULT DesNode::VTrackGetCount(LONG* pVal) {
  DES_FAULT("IAMTimelineComp::VTrackGetCount");
  if (!pVal) return E_POINTER;
  *pVal = static_cast<LONG>(layers_.size());
  return S_OK;
}

HRESULT DesNode::GetVTrack(IAMTimelineObj** ppVirtualTrack, LONG Which) {
  DES_FAULT("IAMTimelineComp::GetVTrack");
  if (!ppVirtualTrack) return E_POINTER;
  *ppVirtualTrack = nullptr;
  // Index is into the direct layers only; nested layers are reached through
  // GetRecursiveLayerOfType.
  if (Which < 0 || static_cast<std::size_t>(Which) >= layers_.size()) return E_INVALIDARG;
  return HandOut(layers_[static_cast<std::size_t>(Which)], ppVirtualTrack);
}

// Builds a post-order list: a child composition contributes its own matching layers followed by
// itself, and each composition appends itself after its children. For a group G with layers T0,
// C{T1}, T2 and type TRACK the list is T0, T1, C, T2, G.
void DesNode::CollectLayers(std::vector<DesNode*>& list, TIMELINE_MAJOR_TYPE type) {
  for (DesNode* child : layers_) {
    if (child->IsComposition())
      child->CollectLayers(list, type);
    else if (child->type_ == type)
      list.push_back(child);
  }
  list.push_back(this);
}

// Counts the list entries whose type matches into *pVal and all entries, compositions included,
// into *pValWithComps. In the T0, T1, C, T2, G example that gives 3 and 5.
HRESULT DesNode::GetCountOfType(LONG* pVal, LONG* pValWithComps, TIMELINE_MAJOR_TYPE majortype) {
  DES_FAULT("IAMTimelineComp::GetCountOfType");
  if (!pVal || !pValWithComps) return E_POINTER;
  std::vector<DesNode*> list;
  CollectLayers(list, majortype);
  LONG n = 0;
  for (DesNode* d : list)
    if (d->type_ == majortype) ++n;
  *pVal = n;
  *pValWithComps = static_cast<LONG>(list.size());
  return S_OK;
}

HRESULT DesNode::GetRecursiveLayerOfType(IAMTimelineObj** ppVirtualTrack, LONG WhichLayer,
                                         TIMELINE_MAJOR_TYPE Type) {
  DES_FAULT("IAMTimelineComp::GetRecursiveLayerOfType");
  if (!ppVirtualTrack) return E_POINTER;
  *ppVirtualTrack = nullptr;
  std::vector<DesNode*> list;
  CollectLayers(list, Type);
  // WhichLayer indexes the post-order list, so index 0 is the deepest first match and the last
  // index is this composition itself.
  if (WhichLayer < 0 || static_cast<std::size_t>(WhichLayer) >= list.size()) return E_INVALIDARG;
  return HandOut(list[static_cast<std::size_t>(WhichLayer)], ppVirtualTrack);
}

// With layers [A, B]: null gives A, A gives B, and B gives S_FALSE with null. A node that is not a
// direct layer of this composition is E_INVALIDARG.
HRESULT DesNode::GetNextVTrack(IAMTimelineObj* pVirtualTrack, IAMTimelineObj** ppNextVirtualTrack) {
  DES_FAULT("IAMTimelineComp::GetNextVTrack");
  if (!ppNextVirtualTrack) return E_POINTER;
  *ppNextVirtualTrack = nullptr;
  std::size_t next = 0;
  if (pVirtualTrack) {
    DesNode* cur = DesNodeOf(pVirtualTrack);
    auto it = std::find(layers_.begin(), layers_.end(), cur);
    if (!cur || it == layers_.end()) return E_INVALIDARG;
    next = static_cast<std::size_t>(it - layers_.begin()) + 1;
  }
  // Also covers an empty composition asked for its first layer, which returns S_FALSE.
  if (next >= layers_.size()) return S_FALSE;
  return HandOut(layers_[next], ppNextVirtualTrack);
}

// -- IAMTimelineVirtualTrack

HRESULT DesNode::TrackGetPriority(LONG* pPriority) {
  DES_FAULT("IAMTimelineVirtualTrack::TrackGetPriority");
  if (!pPriority) return E_POINTER;
  *pPriority = -1;
  // An unparented track has no priority: -1 with S_FALSE.
  if (!parent_) return S_FALSE;
  auto& l = parent_->layers_;
  *pPriority = static_cast<LONG>(std::find(l.begin(), l.end(), this) - l.begin());
  return S_OK;
}

// -- IAMTimelineTrack

HRESULT DesNode::SrcAdd(IAMTimelineObj* pSource) {
  DES_FAULT("IAMTimelineTrack::SrcAdd");
  DesNode* node = nullptr;
  HRESULT hr = Adopt(pSource, TIMELINE_MAJOR_TYPE_SOURCE, &node);
  if (FAILED(hr)) return hr;
  // Sources are appended in call order; no check is made for overlap with sources already on the
  // track.
  sources_.push_back(node);
  node->AddRef();
  node->parent_ = this;
  return S_OK;
}

HRESULT DesNode::GetSourcesCount(LONG* pVal) {
  DES_FAULT("IAMTimelineTrack::GetSourcesCount");
  if (!pVal) return E_POINTER;
  *pVal = static_cast<LONG>(sources_.size());
  return S_OK;
}

// -- IAMTimelineSrc

HRESULT DesNode::GetMediaTimes(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) {
  DES_FAULT("IAMTimelineSrc::GetMediaTimes");
  if (!pStart || !pStop) return E_POINTER;
  *pStart = mediaStart_;
  *pStop = mediaStop_;
  return S_OK;
}

HRESULT DesNode::SetMediaTimes(REFERENCE_TIME Start, REFERENCE_TIME Stop) {
  DES_FAULT("IAMTimelineSrc::SetMediaTimes");
  mediaStart_ = Start;
  mediaStop_ = Stop;
  hasMediaTimes_ = true;
  return S_OK;
}

HRESULT DesNode::GetMediaName(BSTR* pVal) {
  DES_FAULT("IAMTimelineSrc::GetMediaName");
  if (!pVal) return E_POINTER;
  *pVal = SysAllocStringLen(mediaName_.data(), static_cast<UINT>(mediaName_.size()));
  // Both an empty name and an unset one give an allocated empty string; only a null allocation
  // counts as out of memory.
  return *pVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT DesNode::SetMediaName(BSTR newVal) {
  DES_FAULT("IAMTimelineSrc::SetMediaName");
  mediaName_ = std::wstring(BstrView(newVal));
  hasMediaName_ = true;
  return S_OK;
}

// -- IAMTimelineEffectable

HRESULT DesNode::EffectInsBefore(IAMTimelineObj* pFX, LONG priority) {
  DES_FAULT("IAMTimelineEffectable::EffectInsBefore");
  DesNode* node = nullptr;
  HRESULT hr = Adopt(pFX, TIMELINE_MAJOR_TYPE_EFFECT, &node);
  if (FAILED(hr)) return hr;
  // Same placement rule as layers: -1 or past the end appends, and below -1 fails before any
  // reference is taken.
  if (!InsertAt(effects_, node, priority)) return E_INVALIDARG;
  node->AddRef();
  node->parent_ = this;
  return S_OK;
}

HRESULT DesNode::EffectGetCount(LONG* pCount) {
  DES_FAULT("IAMTimelineEffectable::EffectGetCount");
  if (!pCount) return E_POINTER;
  *pCount = static_cast<LONG>(effects_.size());
  return S_OK;
}

HRESULT DesNode::GetEffect(IAMTimelineObj** ppFx, LONG Which) {
  DES_FAULT("IAMTimelineEffectable::GetEffect");
  if (!ppFx) return E_POINTER;
  *ppFx = nullptr;
  if (Which < 0 || static_cast<std::size_t>(Which) >= effects_.size()) return E_INVALIDARG;
  return HandOut(effects_[static_cast<std::size_t>(Which)], ppFx);
}

// -- IAMTimelineEffect

HRESULT DesNode::EffectGetPriority(LONG* pVal) {
  DES_FAULT("IAMTimelineEffect::EffectGetPriority");
  if (!pVal) return E_POINTER;
  *pVal = -1;
  if (!parent_) return S_FALSE;
  auto& l = parent_->effects_;
  *pVal = static_cast<LONG>(std::find(l.begin(), l.end(), this) - l.begin());
  return S_OK;
}

// -- IAMTimelineTransable

HRESULT DesNode::TransAdd(IAMTimelineObj* pTrans) {
  DES_FAULT("IAMTimelineTransable::TransAdd");
  DesNode* node = nullptr;
  HRESULT hr = Adopt(pTrans, TIMELINE_MAJOR_TYPE_TRANSITION, &node);
  if (FAILED(hr)) return hr;
  // Transitions are appended in call order with no check of their times against siblings.
  transitions_.push_back(node);
  node->AddRef();
  node->parent_ = this;
  return S_OK;
}

HRESULT DesNode::TransGetCount(LONG* pCount) {
  DES_FAULT("IAMTimelineTransable::TransGetCount");
  if (!pCount) return E_POINTER;
  *pCount = static_cast<LONG>(transitions_.size());
  return S_OK;
}

// -- IAMTimelineTrans

HRESULT DesNode::GetSwapInputs(BOOL* pVal) {
  DES_FAULT("IAMTimelineTrans::GetSwapInputs");
  if (!pVal) return E_POINTER;
  *pVal = swap_ ? 1 : 0;
  return S_OK;
}

HRESULT DesNode::SetSwapInputs(BOOL pVal) {
  DES_FAULT("IAMTimelineTrans::SetSwapInputs");
  swap_ = pVal != 0;
  hasSwap_ = true;
  return S_OK;
}

// -- Inspection

const std::vector<DesProperty>* DesNode::Properties() const {
  // Null when there is no setter or when it is another implementation of IPropertySetter, because
  // only DesPropertySetter keeps readable records.
  DesPropertySetter* s = DesSetterOf(setter_.Get());
  return s ? &s->Properties() : nullptr;
}

const DesProperty* DesNode::FindProperty(std::wstring_view name) const {
  DesPropertySetter* s = DesSetterOf(setter_.Get());
  return s ? s->Find(name) : nullptr;
}

// Goes through FindLast, so with duplicate names this returns the value that takes effect, where
// FindProperty returns the first one added.
const DesProperty* DesNode::FindLastProperty(std::wstring_view name) const {
  DesPropertySetter* s = DesSetterOf(setter_.Get());
  return s ? s->FindLast(name) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Timeline

DesTimeline::~DesTimeline() {
  // Drops the reference each group took in AddGroup; the groups release their own children in
  // turn.
  for (DesNode* g : groups_) g->Release();
}

HRESULT DesTimeline::CreateEmptyNode(IAMTimelineObj** ppObj, TIMELINE_MAJOR_TYPE Type) {
  DES_FAULT("IAMTimeline::CreateEmptyNode");
  if (!ppObj) return E_POINTER;
  *ppObj = nullptr;
  // Only the six single major types are accepted; combined flags or other values are E_INVALIDARG.
  switch (Type) {
    case TIMELINE_MAJOR_TYPE_COMPOSITE:
    case TIMELINE_MAJOR_TYPE_TRACK:
    case TIMELINE_MAJOR_TYPE_SOURCE:
    case TIMELINE_MAJOR_TYPE_TRANSITION:
    case TIMELINE_MAJOR_TYPE_EFFECT:
    case TIMELINE_MAJOR_TYPE_GROUP:
      break;
    default:
      return E_INVALIDARG;
  }
  DesNode* node = new (std::nothrow) DesNode(Type);
  if (!node) return E_OUTOFMEMORY;
  // HandOut adds the reference the caller receives.
  return HandOut(node, ppObj);
}

HRESULT DesTimeline::AddGroup(IAMTimelineObj* pGroup) {
  DES_FAULT("IAMTimeline::AddGroup");
  if (!pGroup) return E_POINTER;
  DesNode* node = DesNodeOf(pGroup);
  // Only this module's group nodes can be added, since DesNodeOf is a dynamic_cast that yields
  // null for other objects.
  if (!node || node->Type() != TIMELINE_MAJOR_TYPE_GROUP) return E_INVALIDARG;
  if (std::find(groups_.begin(), groups_.end(), node) != groups_.end()) return E_INVALIDARG;
  // A group belongs to one timeline only.
  if (node->parent_ || node->inTimeline_) return E_INVALIDARG;
  // Marking the group stops a later AddGroup on any timeline and stops Adopt from inserting it as
  // a child.
  node->inTimeline_ = true;
  node->AddRef();
  groups_.push_back(node);
  return S_OK;
}

HRESULT DesTimeline::GetGroup(IAMTimelineObj** ppGroup, LONG WhichGroup) {
  DES_FAULT("IAMTimeline::GetGroup");
  if (!ppGroup) return E_POINTER;
  *ppGroup = nullptr;
  if (WhichGroup < 0 || static_cast<std::size_t>(WhichGroup) >= groups_.size()) return E_INVALIDARG;
  return HandOut(groups_[static_cast<std::size_t>(WhichGroup)], ppGroup);
}

HRESULT DesTimeline::GetGroupCount(LONG* pCount) {
  DES_FAULT("IAMTimeline::GetGroupCount");
  if (!pCount) return E_POINTER;
  *pCount = static_cast<LONG>(groups_.size());
  return S_OK;
}

HRESULT DesTimeline::SetDefaultFPS(double FPS) {
  DES_FAULT("IAMTimeline::SetDefaultFPS");
  // Same rule as a group's output rate: NaN, zero, negative and infinite rates are refused.
  if (!(FPS > 0) || !std::isfinite(FPS)) return E_INVALIDARG;
  fps_ = FPS;
  hasFps_ = true;
  return S_OK;
}

HRESULT DesTimeline::GetDefaultFPS(double* pFPS) {
  DES_FAULT("IAMTimeline::GetDefaultFPS");
  if (!pFPS) return E_POINTER;
  *pFPS = fps_;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------

DesNode* DesNodeOf(IUnknown* object) { return object ? dynamic_cast<DesNode*>(object) : nullptr; }
// Each of these casts yields null for null input or for an object implemented outside this module,
// and callers treat that as invalid input.
DesTimeline* DesTimelineOf(IUnknown* object) { return object ? dynamic_cast<DesTimeline*>(object) : nullptr; }
DesPropertySetter* DesSetterOf(IUnknown* object) {
  return object ? dynamic_cast<DesPropertySetter*>(object) : nullptr;
}

HRESULT DesCreateTimeline(IAMTimeline** out) {
  // When the check fails, *out is cleared, if given, so the caller never sees a stale pointer, and
  // the check's result is returned.
  if (HRESULT fault = DesCheckFault("CLSID_AMTimeline"); fault != S_OK) {
    if (out) *out = nullptr;
    return fault;
  }
  return CreateComObject<DesTimeline>(IID_IAMTimeline, reinterpret_cast<void**>(out));
}
