// The in-memory editing-services timeline behind the interfaces of des.h, and the way tests and
// tools inspect it: every node records its type, place in the tree, times, identifiers, media,
// flags, group format and property setter exactly as the callers gave them.
//
//   DesTimeline* t = DesTimelineOf(timeline);       // null for an object not made here
//   DesNode* group = t->Groups()[0];
//   for (DesNode* layer : group->Layers()) ...
//   const DesProperty& p = group->Effects()[0]->Properties()->at(0);
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/des/Des.h"

// One timed value of a property.
struct DesValue {
  Variant value;
  REFERENCE_TIME time = 0;
  DWORD interp = DEXTERF_JUMP;
};

// One property as handed to AddProp.
struct DesProperty {
  std::wstring name;
  LONG dispID = 0;
  std::vector<DesValue> values;
};

class DesPropertySetter final : public ComObject<DesPropertySetter, IPropertySetter> {
 public:
  HRESULT AddProp(DEXTER_PARAM Param, DEXTER_VALUE* paValue) override;
  HRESULT GetProps(LONG* pcParams, DEXTER_PARAM** paParam, DEXTER_VALUE** paValue) override;
  HRESULT FreeProps(LONG cParams, DEXTER_PARAM* paParam, DEXTER_VALUE* paValue) override;
  HRESULT ClearProps() override;

  // Properties in the order added; a name given twice is kept twice, in order. A transform reads
  // the properties in that order, so the later one of a name wins (as a host reading the
  // timeline document does).
  const std::vector<DesProperty>& Properties() const { return props_; }
  // The first property of that name, or null.
  const DesProperty* Find(std::wstring_view name) const;
  // The last property of that name (the one that takes effect), or null.
  const DesProperty* FindLast(std::wstring_view name) const;


 private:
  std::vector<DesProperty> props_;
};

class DesTimeline;

// Every node of a timeline, whatever its type. It answers only the interfaces of its type:
//   group: Obj, Group, Comp, VirtualTrack, Effectable, Transable
//   composite: Obj, Comp, VirtualTrack, Effectable, Transable
//   track: Obj, Track, VirtualTrack, Effectable, Transable
//   source: Obj, Src, Effectable        transition: Obj, Trans        effect: Obj, Effect
class DesNode final : public IAMTimelineObj,
                      public IAMTimelineGroup,
                      public IAMTimelineComp,
                      public IAMTimelineVirtualTrack,
                      public IAMTimelineTrack,
                      public IAMTimelineSrc,
                      public IAMTimelineEffectable,
                      public IAMTimelineEffect,
                      public IAMTimelineTransable,
                      public IAMTimelineTrans {
 public:
  explicit DesNode(TIMELINE_MAJOR_TYPE type);
  DesNode(const DesNode&) = delete;
  DesNode& operator=(const DesNode&) = delete;

  // IUnknown
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IAMTimelineObj
  HRESULT GetStartStop(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) override;
  HRESULT GetStartStop2(REFTIME* pStart, REFTIME* pStop) override;
  HRESULT SetStartStop(REFERENCE_TIME Start, REFERENCE_TIME Stop) override;
  HRESULT SetStartStop2(REFTIME Start, REFTIME Stop) override;
  HRESULT GetPropertySetter(IPropertySetter** pVal) override;
  HRESULT SetPropertySetter(IPropertySetter* newVal) override;
  HRESULT GetSubObjectGUID(GUID* pVal) override;
  HRESULT SetSubObjectGUID(GUID newVal) override;
  HRESULT SetSubObjectGUIDB(BSTR newVal) override;
  HRESULT GetSubObjectGUIDB(BSTR* pVal) override;
  HRESULT GetTimelineType(TIMELINE_MAJOR_TYPE* pVal) override;
  HRESULT GetUserID(LONG* pVal) override;
  HRESULT SetUserID(LONG newVal) override;
  HRESULT GetParent(IAMTimelineObj** ppResult) override;

  // IAMTimelineGroup
  HRESULT GetMediaType(AM_MEDIA_TYPE* pVal) override;
  HRESULT SetMediaType(AM_MEDIA_TYPE* pVal) override;
  HRESULT SetOutputFPS(double FPS) override;
  HRESULT GetOutputFPS(double* pFPS) override;
  HRESULT SetPreviewMode(BOOL fPreview) override;
  HRESULT GetPreviewMode(BOOL* pfPreview) override;
  HRESULT GetOutputBuffering(int* pnBuffer) override;
  HRESULT SetOutputBuffering(int nBuffer) override;

  // IAMTimelineComp
  HRESULT VTrackInsBefore(IAMTimelineObj* pVirtualTrack, LONG Priority) override;
  HRESULT VTrackGetCount(LONG* pVal) override;
  HRESULT GetVTrack(IAMTimelineObj** ppVirtualTrack, LONG Which) override;
  HRESULT GetCountOfType(LONG* pVal, LONG* pValWithComps, TIMELINE_MAJOR_TYPE majortype) override;
  HRESULT GetRecursiveLayerOfType(IAMTimelineObj** ppVirtualTrack, LONG WhichLayer,
                                  TIMELINE_MAJOR_TYPE Type) override;
  HRESULT GetNextVTrack(IAMTimelineObj* pVirtualTrack, IAMTimelineObj** ppNextVirtualTrack) override;

  // IAMTimelineVirtualTrack
  HRESULT TrackGetPriority(LONG* pPriority) override;

  // IAMTimelineTrack
  HRESULT SrcAdd(IAMTimelineObj* pSource) override;
  HRESULT GetSourcesCount(LONG* pVal) override;

  // IAMTimelineSrc
  HRESULT GetMediaTimes(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) override;
  HRESULT SetMediaTimes(REFERENCE_TIME Start, REFERENCE_TIME Stop) override;
  HRESULT GetMediaName(BSTR* pVal) override;
  HRESULT SetMediaName(BSTR newVal) override;

  // IAMTimelineEffectable
  HRESULT EffectInsBefore(IAMTimelineObj* pFX, LONG priority) override;
  HRESULT EffectGetCount(LONG* pCount) override;
  HRESULT GetEffect(IAMTimelineObj** ppFx, LONG Which) override;

  // IAMTimelineEffect
  HRESULT EffectGetPriority(LONG* pVal) override;

  // IAMTimelineTransable
  HRESULT TransAdd(IAMTimelineObj* pTrans) override;
  HRESULT TransGetCount(LONG* pCount) override;

  // IAMTimelineTrans
  HRESULT GetSwapInputs(BOOL* pVal) override;
  HRESULT SetSwapInputs(BOOL pVal) override;

  // ---- Inspection
  TIMELINE_MAJOR_TYPE Type() const { return type_; }
  bool IsComposition() const {
    return type_ == TIMELINE_MAJOR_TYPE_GROUP || type_ == TIMELINE_MAJOR_TYPE_COMPOSITE;
  }
  IAMTimelineObj* Obj() { return static_cast<IAMTimelineObj*>(this); }
  DesNode* Parent() const { return parent_; }

  bool HasTimes() const { return hasTimes_; }
  REFERENCE_TIME Start() const { return start_; }
  REFERENCE_TIME Stop() const { return stop_; }
  bool HasUserID() const { return hasUserID_; }
  LONG UserID() const { return userID_; }
  bool HasSubObject() const { return hasSubObject_; }
  const GUID& SubObject() const { return subObject_; }

  bool HasMediaName() const { return hasMediaName_; }
  const std::wstring& MediaName() const { return mediaName_; }
  bool HasMediaTimes() const { return hasMediaTimes_; }
  REFERENCE_TIME MediaStart() const { return mediaStart_; }
  REFERENCE_TIME MediaStop() const { return mediaStop_; }

  bool HasSwapInputs() const { return hasSwap_; }
  bool SwapInputs() const { return swap_; }

  // Group settings: the media type as set (null before SetMediaType), preview mode, output frame
  // rate and buffering, each with whether it was ever set.
  const AM_MEDIA_TYPE* MediaType() const { return hasMediaType_ ? &mediaType_ : nullptr; }
  bool HasPreviewMode() const { return hasPreview_; }
  bool PreviewMode() const { return preview_; }
  bool HasOutputFPS() const { return hasFps_; }
  double OutputFPS() const { return fps_; }
  bool HasOutputBuffering() const { return hasBuffering_; }
  int OutputBuffering() const { return buffering_; }

  // The attached setter (any IPropertySetter), or null.
  IPropertySetter* Setter() const { return setter_.Get(); }
  // The properties of the attached setter when it is one of ours; null without a setter.
  const std::vector<DesProperty>* Properties() const;
  // The first property of that name on the attached setter, or null.
  const DesProperty* FindProperty(std::wstring_view name) const;
  // The last one of that name: the value that takes effect when a name was given twice.
  const DesProperty* FindLastProperty(std::wstring_view name) const;

  // Children, in their order: layers (tracks and compositions) of a composition or group, the
  // sources of a track, the effects (priority order) and the transitions of any node.
  const std::vector<DesNode*>& Layers() const { return layers_; }
  const std::vector<DesNode*>& Sources() const { return sources_; }
  const std::vector<DesNode*>& Effects() const { return effects_; }
  const std::vector<DesNode*>& Transitions() const { return transitions_; }

 private:
  friend class DesTimeline;
  ~DesNode();
  bool Answers(REFIID riid) const;
  // Takes a node to insert: ours, of one of `types` (a bit mask), without a parent, and not this
  // node or one of its ancestors.
  HRESULT Adopt(IAMTimelineObj* obj, LONG types, DesNode** out);
  // The layers below and including this composition, children before their composition: every
  // composition, and the other layers of type `type`.
  void CollectLayers(std::vector<DesNode*>& list, TIMELINE_MAJOR_TYPE type);
  static void Detach(std::vector<DesNode*>& list);

  std::atomic<ULONG> refs_{0};
  TIMELINE_MAJOR_TYPE type_;
  DesNode* parent_ = nullptr;  // the parent holds a reference to each child, not the reverse
  bool inTimeline_ = false;    // a group added to its timeline

  bool hasTimes_ = false;
  REFERENCE_TIME start_ = 0, stop_ = 0;
  bool hasUserID_ = false;
  LONG userID_ = 0;
  bool hasSubObject_ = false;
  GUID subObject_ = GUID_NULL;
  ComPtr<IPropertySetter> setter_;

  bool hasMediaName_ = false;
  std::wstring mediaName_;
  bool hasMediaTimes_ = false;
  REFERENCE_TIME mediaStart_ = 0, mediaStop_ = 0;

  bool hasSwap_ = false;
  bool swap_ = false;

  bool hasMediaType_ = false;
  AM_MEDIA_TYPE mediaType_{};
  bool hasPreview_ = false;
  bool preview_ = false;
  bool hasFps_ = false;
  double fps_ = 15.0;
  bool hasBuffering_ = false;
  int buffering_ = 30;

  std::vector<DesNode*> layers_, sources_, effects_, transitions_;  // each holds a reference
};

class DesTimeline final : public ComObject<DesTimeline, IAMTimeline> {
 public:
  ~DesTimeline() override;

  HRESULT CreateEmptyNode(IAMTimelineObj** ppObj, TIMELINE_MAJOR_TYPE Type) override;
  HRESULT AddGroup(IAMTimelineObj* pGroup) override;
  HRESULT GetGroup(IAMTimelineObj** ppGroup, LONG WhichGroup) override;
  HRESULT GetGroupCount(LONG* pCount) override;
  HRESULT SetDefaultFPS(double FPS) override;
  HRESULT GetDefaultFPS(double* pFPS) override;

  const std::vector<DesNode*>& Groups() const { return groups_; }
  bool HasDefaultFPS() const { return hasFps_; }
  double DefaultFPS() const { return fps_; }

 private:
  std::vector<DesNode*> groups_;  // each holds a reference
  bool hasFps_ = false;
  double fps_ = 15.0;
};

// The implementation object behind an interface pointer of this library, or null for anything
// else (or null). No reference is added: the caller's pointer keeps the object alive.
DesNode* DesNodeOf(IUnknown* object);
DesTimeline* DesTimelineOf(IUnknown* object);
DesPropertySetter* DesSetterOf(IUnknown* object);

// Creates the timeline object directly (what CoCreateInstance(CLSID_AMTimeline) gives).
HRESULT DesCreateTimeline(IAMTimeline** out);
