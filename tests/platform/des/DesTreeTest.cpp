/*
 * Exercises the DES timeline tree: a timeline makes empty nodes of six major types, the tests
 * query them for interfaces, link them into groups, compositions and tracks, and then read the
 * result back through the DesNode view that DesNodeOf returns. Each test starts from a fresh
 * timeline, with injected faults cleared in both SetUp and TearDown so that a fault armed by one
 * test never reaches the next. The helpers NewTimeline, Node and As report a failed creation or
 * query as a non-fatal expectation and still return their pointer, which is then empty. Later
 * tests cover the property setter, class registration, fault injection and how long nodes live
 * once the timeline is released.
 */
#include <gtest/gtest.h>

#include "platform/des/Automation.h"
#include "platform/des/Des.h"
#include "platform/des/DesNodes.h"
#include "platform/des/Faults.h"

namespace {

ComPtr<IAMTimeline> NewTimeline() {
  ComPtr<IAMTimeline> t;
  EXPECT_EQ(CoCreateInstance(CLSID_AMTimeline, t.ReleaseAndGetAddressOf()), S_OK);
  return t;
}

ComPtr<IAMTimelineObj> Node(IAMTimeline* t, TIMELINE_MAJOR_TYPE type) {
  ComPtr<IAMTimelineObj> n;
  EXPECT_EQ(t->CreateEmptyNode(n.ReleaseAndGetAddressOf(), type), S_OK);
  return n;
}

// Asks the node for the interface whose IID IidOf gives for I; the cast is there because
// QueryInterface fills a void**.
template <class I>
ComPtr<I> As(IAMTimelineObj* obj) {
  ComPtr<I> p;
  EXPECT_EQ(obj->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(p.ReleaseAndGetAddressOf())), S_OK);
  return p;
}

// SetUp clears faults before it creates the timeline, so a fault left on a class or method cannot
// fail the fixture's own creation.
class DesTree : public ::testing::Test {
 protected:
  void SetUp() override {
    DesClearFaults();
    timeline = NewTimeline();
  }
  void TearDown() override { DesClearFaults(); }
  ComPtr<IAMTimeline> timeline;
};

// Every node type is asked for all ten interfaces, and each must answer exactly when the interface
// is in its row: a source answers IAMTimelineSrc and IAMTimelineEffectable but not
// IAMTimelineTransable, while a transition or an effect answers only IAMTimelineObj and its own
// interface.
TEST_F(DesTree, EachNodeTypeAnswersOnlyItsInterfaces) {
  struct Row {
    TIMELINE_MAJOR_TYPE type;
    std::vector<IID> yes;
  };
  const std::vector<IID> all = {IID_IAMTimelineObj,       IID_IAMTimelineGroup,   IID_IAMTimelineComp,
                                IID_IAMTimelineVirtualTrack, IID_IAMTimelineTrack, IID_IAMTimelineSrc,
                                IID_IAMTimelineEffectable, IID_IAMTimelineEffect, IID_IAMTimelineTransable,
                                IID_IAMTimelineTrans};
  const Row rows[] = {
      {TIMELINE_MAJOR_TYPE_GROUP,
       {IID_IAMTimelineObj, IID_IAMTimelineGroup, IID_IAMTimelineComp, IID_IAMTimelineVirtualTrack,
        IID_IAMTimelineEffectable, IID_IAMTimelineTransable}},
      {TIMELINE_MAJOR_TYPE_COMPOSITE,
       {IID_IAMTimelineObj, IID_IAMTimelineComp, IID_IAMTimelineVirtualTrack, IID_IAMTimelineEffectable,
        IID_IAMTimelineTransable}},
      {TIMELINE_MAJOR_TYPE_TRACK,
       {IID_IAMTimelineObj, IID_IAMTimelineTrack, IID_IAMTimelineVirtualTrack, IID_IAMTimelineEffectable,
        IID_IAMTimelineTransable}},
      {TIMELINE_MAJOR_TYPE_SOURCE, {IID_IAMTimelineObj, IID_IAMTimelineSrc, IID_IAMTimelineEffectable}},
      {TIMELINE_MAJOR_TYPE_TRANSITION, {IID_IAMTimelineObj, IID_IAMTimelineTrans}},
      {TIMELINE_MAJOR_TYPE_EFFECT, {IID_IAMTimelineObj, IID_IAMTimelineEffect}},
  };
  for (const Row& r : rows) {
    auto n = Node(timeline.Get(), r.type);
    TIMELINE_MAJOR_TYPE t{};
    ASSERT_EQ(n->GetTimelineType(&t), S_OK);
    EXPECT_EQ(t, r.type);
    for (const IID& iid : all) {
      void* p = nullptr;
      bool expected = std::find(r.yes.begin(), r.yes.end(), iid) != r.yes.end();
      EXPECT_EQ(n->QueryInterface(iid, &p) == S_OK, expected) << "type " << r.type << " " << GuidToString(iid);
      // A successful QueryInterface adds a reference, which is dropped here; on failure p stays
      // null and nothing is released.
      if (p) static_cast<IUnknown*>(p)->Release();
    }
  }
  ComPtr<IAMTimelineObj> bad;
  // A type value outside the six rows is refused with E_INVALIDARG, and the out pointer is left
  // null.
  EXPECT_EQ(timeline->CreateEmptyNode(bad.ReleaseAndGetAddressOf(), static_cast<TIMELINE_MAJOR_TYPE>(3)),
            E_INVALIDARG);
  EXPECT_EQ(bad, nullptr);
}

// The layer order is traced below: a at -1 gives [a], b at -1 gives [a b], c at 0 gives [c a b],
// and d at 99 gives [c a b d], so b's priority is its index, 2.
TEST_F(DesTree, InsertionKeepsOrderAndRefusesMisplacedNodes) {
  auto group = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_GROUP);
  ASSERT_EQ(timeline->AddGroup(group.Get()), S_OK);
  EXPECT_EQ(timeline->AddGroup(group.Get()), E_INVALIDARG);  // once only
  auto comp = As<IAMTimelineComp>(group.Get());

  // Layers: -1 appends, a priority inserts before the layer there, a priority past the end appends.
  auto a = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_TRACK);
  auto b = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_TRACK);
  auto c = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_COMPOSITE);
  auto d = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_TRACK);
  EXPECT_EQ(comp->VTrackInsBefore(a.Get(), -1), S_OK);
  EXPECT_EQ(comp->VTrackInsBefore(b.Get(), -1), S_OK);
  EXPECT_EQ(comp->VTrackInsBefore(c.Get(), 0), S_OK);
  EXPECT_EQ(comp->VTrackInsBefore(d.Get(), 99), S_OK);
  DesNode* g = DesNodeOf(group.Get());
  ASSERT_EQ(g->Layers().size(), 4u);
  EXPECT_EQ(g->Layers()[0], DesNodeOf(c.Get()));
  EXPECT_EQ(g->Layers()[1], DesNodeOf(a.Get()));
  EXPECT_EQ(g->Layers()[2], DesNodeOf(b.Get()));
  EXPECT_EQ(g->Layers()[3], DesNodeOf(d.Get()));
  // Starts at -5 so that a call that left it unset could not pass as priority 2.
  LONG prio = -5;
  EXPECT_EQ(As<IAMTimelineVirtualTrack>(b.Get())->TrackGetPriority(&prio), S_OK);
  EXPECT_EQ(prio, 2);

  // Refused: a node already inserted, the wrong type, a composition into itself or its child.
  EXPECT_EQ(comp->VTrackInsBefore(a.Get(), -1), E_INVALIDARG);
  auto src = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_SOURCE);
  EXPECT_EQ(comp->VTrackInsBefore(src.Get(), -1), E_INVALIDARG);
  EXPECT_EQ(comp->VTrackInsBefore(nullptr, -1), E_POINTER);
  auto inner = As<IAMTimelineComp>(c.Get());
  // A composition inserted into itself is refused; the next steps make c2 a child of c, and then
  // inserting c into c2 is refused as well, because it would close a loop.
  EXPECT_EQ(inner->VTrackInsBefore(c.Get(), -1), E_INVALIDARG);
  auto c2 = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_COMPOSITE);
  EXPECT_EQ(inner->VTrackInsBefore(c2.Get(), -1), S_OK);
  EXPECT_EQ(As<IAMTimelineComp>(c2.Get())->VTrackInsBefore(c.Get(), -1), E_INVALIDARG);
  EXPECT_EQ(comp->VTrackInsBefore(group.Get(), -1), E_INVALIDARG);
  // Only -1 means append; any other negative priority is refused.
  EXPECT_EQ(comp->VTrackInsBefore(Node(timeline.Get(), TIMELINE_MAJOR_TYPE_TRACK).Get(), -2), E_INVALIDARG);

  // Sources and transitions are kept as given, overlapping ones included, before any time is set.
  auto track = As<IAMTimelineTrack>(a.Get());
  auto s1 = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_SOURCE);
  auto s2 = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_SOURCE);
  EXPECT_EQ(track->SrcAdd(s1.Get()), S_OK);
  // Times count 10,000,000 units per second (see the 0.1 s example below), so s1 covers 0–5 s and
  // s2 covers 4–9 s, an overlap of one second that is accepted.
  EXPECT_EQ(s1->SetStartStop(0, 50000000), S_OK);
  EXPECT_EQ(s2->SetStartStop(40000000, 90000000), S_OK);
  EXPECT_EQ(track->SrcAdd(s2.Get()), S_OK);
  // Adding the same source twice is refused, and so is an effect node offered as a source.
  EXPECT_EQ(track->SrcAdd(s2.Get()), E_INVALIDARG);
  EXPECT_EQ(track->SrcAdd(Node(timeline.Get(), TIMELINE_MAJOR_TYPE_EFFECT).Get()), E_INVALIDARG);
  DesNode* tr = DesNodeOf(a.Get());
  ASSERT_EQ(tr->Sources().size(), 2u);
  EXPECT_EQ(tr->Sources()[1]->Start(), 40000000);

  auto t1 = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_TRANSITION);
  EXPECT_EQ(As<IAMTimelineTransable>(a.Get())->TransAdd(t1.Get()), S_OK);
  // TransAdd takes only transition nodes; a source node is refused.
  EXPECT_EQ(As<IAMTimelineTransable>(a.Get())->TransAdd(s1.Get()), E_INVALIDARG);

  // Effects: priority order, -1 and large priorities append.
  auto fx = As<IAMTimelineEffectable>(a.Get());
  auto e1 = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_EFFECT);
  auto e2 = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_EFFECT);
  auto e3 = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_EFFECT);
  // Effect order traced: e1 at -1 gives [e1], e2 at 10000 appends to give [e1 e2], and e3 at 0
  // gives [e3 e1 e2], so e1's priority is 1.
  EXPECT_EQ(fx->EffectInsBefore(e1.Get(), -1), S_OK);
  EXPECT_EQ(fx->EffectInsBefore(e2.Get(), 10000), S_OK);
  EXPECT_EQ(fx->EffectInsBefore(e3.Get(), 0), S_OK);
  ASSERT_EQ(tr->Effects().size(), 3u);
  EXPECT_EQ(tr->Effects()[0], DesNodeOf(e3.Get()));
  EXPECT_EQ(tr->Effects()[2], DesNodeOf(e2.Get()));
  LONG ep = -1;
  EXPECT_EQ(As<IAMTimelineEffect>(e1.Get())->EffectGetPriority(&ep), S_OK);
  EXPECT_EQ(ep, 1);
  // The effect's parent is the track that took it, reported as the same DesNode.
  ComPtr<IAMTimelineObj> parent;
  EXPECT_EQ(e1->GetParent(parent.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(DesNodeOf(parent.Get()), tr);
}

// A new node has no times, no user ID, no sub-object and no property setter until a caller sets
// them.
TEST_F(DesTree, RecordsWhatTheCallersSet) {
  auto src = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_SOURCE);
  DesNode* n = DesNodeOf(src.Get());
  EXPECT_FALSE(n->HasTimes());
  EXPECT_FALSE(n->HasUserID());
  EXPECT_FALSE(n->HasSubObject());
  EXPECT_EQ(n->Setter(), nullptr);

  // Seconds are converted to the 10,000,000-per-second unit: 0.1 becomes 1000000 and 2.5 becomes
  // 25000000.
  EXPECT_EQ(src->SetStartStop2(0.1, 2.5), S_OK);
  EXPECT_EQ(n->Start(), 1000000);
  EXPECT_EQ(n->Stop(), 25000000);
  REFTIME a = 0, b = 0;
  EXPECT_EQ(src->GetStartStop2(&a, &b), S_OK);
  EXPECT_DOUBLE_EQ(b, 2.5);
  // A NaN start time is refused rather than converted.
  EXPECT_EQ(src->SetStartStop2(std::numeric_limits<double>::quiet_NaN(), 1.0), E_INVALIDARG);

  EXPECT_EQ(src->SetUserID(3), S_OK);
  EXPECT_TRUE(n->HasUserID());
  EXPECT_EQ(n->UserID(), 3);

  // A lower-case GUID string parses to the same value as its upper-case form.
  Bstr lower(L"{aa478751-468a-41ab-9d97-263b6580fe8c}");
  EXPECT_EQ(src->SetSubObjectGUIDB(lower.Get()), S_OK);
  EXPECT_EQ(n->SubObject(), MakeGuid("{AA478751-468A-41AB-9D97-263B6580FE8C}"));
  Bstr bad(L"{not a guid}");
  // An unparsable string fails with CO_E_CLASSSTRING and leaves the previous sub-object in place.
  EXPECT_EQ(src->SetSubObjectGUIDB(bad.Get()), CO_E_CLASSSTRING);
  EXPECT_EQ(n->SubObject(), MakeGuid("{AA478751-468A-41AB-9D97-263B6580FE8C}"));  // kept
  EXPECT_EQ(src->SetSubObjectGUID(CLSID_ColorSource), S_OK);
  EXPECT_EQ(n->SubObject(), CLSID_ColorSource);

  auto s = As<IAMTimelineSrc>(src.Get());
  Bstr name(L"C:\\clips\\a.avi");
  EXPECT_EQ(s->SetMediaName(name.Get()), S_OK);
  EXPECT_EQ(s->SetMediaTimes(10000, 20000), S_OK);
  EXPECT_EQ(n->MediaName(), L"C:\\clips\\a.avi");
  EXPECT_EQ(n->MediaStop(), 20000);

  auto trans = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_TRANSITION);
  EXPECT_FALSE(DesNodeOf(trans.Get())->HasSwapInputs());
  EXPECT_EQ(As<IAMTimelineTrans>(trans.Get())->SetSwapInputs(TRUE_), S_OK);
  EXPECT_TRUE(DesNodeOf(trans.Get())->SwapInputs());
}

// The group must hold a format block of its own: the caller frees its block right after
// SetMediaType, and the width and height must still read back afterwards.
TEST_F(DesTree, GroupKeepsItsOwnCopyOfTheFormat) {
  auto group = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_GROUP);
  auto g = As<IAMTimelineGroup>(group.Get());
  DesNode* n = DesNodeOf(group.Get());
  EXPECT_EQ(n->MediaType(), nullptr);

  AM_MEDIA_TYPE mt{};
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = MEDIASUBTYPE_RGB24;
  mt.formattype = FORMAT_VideoInfo;
  mt.cbFormat = sizeof(VIDEOINFOHEADER);
  mt.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(mt.cbFormat));
  VIDEOINFOHEADER vih{};
  vih.bmiHeader.biWidth = 720;
  vih.bmiHeader.biHeight = 576;
  std::memcpy(mt.pbFormat, &vih, sizeof vih);
  EXPECT_EQ(g->SetMediaType(&mt), S_OK);
  FreeMediaType(mt);  // the caller's block is its own

  AM_MEDIA_TYPE out{};
  ASSERT_EQ(g->GetMediaType(&out), S_OK);
  ASSERT_EQ(out.cbFormat, sizeof(VIDEOINFOHEADER));
  VIDEOINFOHEADER back;
  std::memcpy(&back, out.pbFormat, sizeof back);
  EXPECT_EQ(back.bmiHeader.biHeight, 576);
  // GetMediaType hands out a fresh block, not the group's own, which is why the test can free it
  // without harming the group.
  EXPECT_NE(out.pbFormat, n->MediaType()->pbFormat);
  FreeMediaType(out);

  AM_MEDIA_TYPE broken{};
  // A non-zero format size with a null block is refused.
  broken.cbFormat = 8;  // a size without a block
  EXPECT_EQ(g->SetMediaType(&broken), E_INVALIDARG);
  EXPECT_EQ(g->SetMediaType(nullptr), E_POINTER);

  double fps = 0;
  // Zero and negative frame rates are refused and leave the rate unset.
  EXPECT_EQ(g->SetOutputFPS(0.0), E_INVALIDARG);
  EXPECT_EQ(g->SetOutputFPS(-25.0), E_INVALIDARG);
  EXPECT_FALSE(n->HasOutputFPS());
  EXPECT_EQ(g->SetOutputFPS(12.0), S_OK);
  EXPECT_EQ(g->GetOutputFPS(&fps), S_OK);
  EXPECT_EQ(fps, 12.0);
  EXPECT_EQ(g->SetPreviewMode(TRUE_), S_OK);
  EXPECT_EQ(g->SetOutputBuffering(300), S_OK);
  EXPECT_TRUE(n->PreviewMode());
  EXPECT_EQ(n->OutputBuffering(), 300);
}

// The walk a transition uses to find the composition that holds a track: direct layers with
// GetNextVTrack, then every composition below with GetRecursiveLayerOfType.
TEST_F(DesTree, RecursiveLayersListChildrenBeforeTheirComposition) {
  // The tree built below: the group holds [c1 t3], c1 holds [t1 c2], and c2 holds [t2].
  auto group = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_GROUP);
  auto gc = As<IAMTimelineComp>(group.Get());
  auto c1 = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_COMPOSITE);
  auto c2 = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_COMPOSITE);
  auto t1 = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_TRACK);
  auto t2 = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_TRACK);
  auto t3 = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_TRACK);
  ASSERT_EQ(gc->VTrackInsBefore(c1.Get(), -1), S_OK);
  ASSERT_EQ(gc->VTrackInsBefore(t3.Get(), -1), S_OK);
  auto cc1 = As<IAMTimelineComp>(c1.Get());
  ASSERT_EQ(cc1->VTrackInsBefore(t1.Get(), -1), S_OK);
  ASSERT_EQ(cc1->VTrackInsBefore(c2.Get(), -1), S_OK);
  ASSERT_EQ(As<IAMTimelineComp>(c2.Get())->VTrackInsBefore(t2.Get(), -1), S_OK);

  // n counts only nodes of the asked type. withComps also counts every composition and the group,
  // in children-first order.
  LONG n = 0, withComps = 0;
  ASSERT_EQ(gc->GetCountOfType(&n, &withComps, TIMELINE_MAJOR_TYPE_TRACK), S_OK);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(withComps, 6);  // t1 t2 c2 c1 t3 group
  ASSERT_EQ(gc->GetCountOfType(&n, &withComps, TIMELINE_MAJOR_TYPE_COMPOSITE), S_OK);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(withComps, 3);  // c2 c1 group

  // GetRecursiveLayerOfType indexes the children-first list of compositions, so index 0 is the
  // deepest one, c2, and the group comes last; index 3 is past the end and is refused.
  const IAMTimelineObj* expected[] = {c2.Get(), c1.Get(), group.Get()};
  for (LONG i = 0; i < 3; ++i) {
    ComPtr<IAMTimelineObj> layer;
    ASSERT_EQ(gc->GetRecursiveLayerOfType(layer.ReleaseAndGetAddressOf(), i, TIMELINE_MAJOR_TYPE_COMPOSITE), S_OK);
    EXPECT_EQ(layer.Get(), expected[i]) << i;
  }
  ComPtr<IAMTimelineObj> none;
  EXPECT_EQ(gc->GetRecursiveLayerOfType(none.ReleaseAndGetAddressOf(), 3, TIMELINE_MAJOR_TYPE_COMPOSITE),
            E_INVALIDARG);

  ComPtr<IAMTimelineObj> next;
  // A null start gives the first direct layer; after the last one the call returns S_FALSE with a
  // null result, and a node from a deeper level is refused.
  ASSERT_EQ(gc->GetNextVTrack(nullptr, next.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(next.Get(), c1.Get());
  ASSERT_EQ(gc->GetNextVTrack(c1.Get(), next.ReleaseAndGetAddressOf()), S_OK);
  EXPECT_EQ(next.Get(), t3.Get());
  EXPECT_EQ(gc->GetNextVTrack(t3.Get(), next.ReleaseAndGetAddressOf()), S_FALSE);
  EXPECT_EQ(next, nullptr);
  EXPECT_EQ(gc->GetNextVTrack(t1.Get(), next.ReleaseAndGetAddressOf()), E_INVALIDARG);  // not a direct layer
}

TEST_F(DesTree, PropertySetterKeepsEveryPropertyInOrder) {
  ComPtr<IPropertySetter> setter;
  ASSERT_EQ(CoCreateInstance(CLSID_PropertySetter, setter.ReleaseAndGetAddressOf()), S_OK);
  // values[0] keeps time 0 and the default interpolation; values[1] is set at 2 s with a jump.
  DEXTER_VALUE values[2] = {};
  values[0].v.vt = VT_BSTR;
  values[0].v.bstrVal = SysAllocString(L"PLUS");
  values[1].v.vt = VT_BSTR;
  values[1].v.bstrVal = SysAllocString(L"DIAMOND");
  values[1].rt = 20000000;
  values[1].dwInterp = DEXTERF_JUMP;
  DEXTER_PARAM p{SysAllocString(L"irisStyle"), 0, 2};
  EXPECT_EQ(setter->AddProp(p, values), S_OK);
  p.nValues = 1;
  // A second AddProp under the same name is stored as a separate entry, not merged into the first,
  // which is why two properties are listed below.
  EXPECT_EQ(setter->AddProp(p, values + 1), S_OK);  // same name again: kept
  // The setter copied everything: the caller frees its own.
  SysFreeString(p.Name);
  VariantClear(&values[0].v);
  VariantClear(&values[1].v);

  // A parameter with no name is refused, and a null value array gives E_POINTER.
  DEXTER_PARAM none{nullptr, 0, 0};
  EXPECT_EQ(setter->AddProp(none, values), E_INVALIDARG);
  EXPECT_EQ(setter->AddProp(p, nullptr), E_POINTER);

  const auto& props = DesSetterOf(setter.Get())->Properties();
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0].name, L"irisStyle");
  ASSERT_EQ(props[0].values.size(), 2u);
  EXPECT_EQ(BstrView(props[0].values[1].value.Get().bstrVal), L"DIAMOND");
  EXPECT_EQ(props[0].values[1].time, 20000000);
  EXPECT_EQ(props[1].values.size(), 1u);

  LONG count = 0;
  DEXTER_PARAM* params = nullptr;
  DEXTER_VALUE* vals = nullptr;
  // GetProps flattens every property's values into one array in property order: irisStyle's two
  // values fill vals[0] and vals[1], and the second entry's single value is vals[2], which is
  // DIAMOND. FreeProps then releases what GetProps handed out.
  ASSERT_EQ(setter->GetProps(&count, &params, &vals), S_OK);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(params[1].nValues, 1);
  EXPECT_EQ(BstrView(vals[2].v.bstrVal), L"DIAMOND");
  EXPECT_EQ(setter->FreeProps(count, params, vals), S_OK);

  // Attached to a node, the node shows its properties.
  auto fx = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_EFFECT);
  // Once the setter is attached, the node finds a property by name and returns null for a name the
  // setter does not hold.
  EXPECT_EQ(fx->SetPropertySetter(setter.Get()), S_OK);
  ASSERT_NE(DesNodeOf(fx.Get())->FindProperty(L"irisStyle"), nullptr);
  EXPECT_EQ(DesNodeOf(fx.Get())->FindProperty(L"Progress"), nullptr);
}

TEST_F(DesTree, PlatformClassesAreRegisteredWhenTheLibraryLoads) {
  for (const CLSID& c : {CLSID_AMTimeline, CLSID_PropertySetter, CLSID_ColorSource, CLSID_AudMixer, CLSID_MediaDet})
    EXPECT_TRUE(CoIsClassRegistered(c)) << GuidToString(c);

  // The colour source, created as an automation object, knows its "Color" property.
  ComPtr<IDispatch> colour;
  ASSERT_EQ(CoCreateInstance(CLSID_ColorSource, nullptr, CLSCTX_ALL, IID_IDispatch,
                             reinterpret_cast<void**>(colour.ReleaseAndGetAddressOf())),
            S_OK);
  wchar_t known[] = L"color";
  wchar_t unknown[] = L"AutoResize";
  LPOLESTR names[] = {known};
  DISPID id = 0;
  // The lower-case "color" is still found, so names are matched without regard to case; an unknown
  // name gives DISP_E_UNKNOWNNAME and sets the id to DISPID_UNKNOWN.
  EXPECT_EQ(colour->GetIDsOfNames(IID_IUnknown, names, 1, 0x800, &id), S_OK);
  names[0] = unknown;
  EXPECT_EQ(colour->GetIDsOfNames(IID_IUnknown, names, 1, 0x800, &id), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(id, DISPID_UNKNOWN);

  // A revoked class comes back with DesRegisterClasses.
  ASSERT_TRUE(CoRevokeInProcClass(CLSID_AudMixer));
  ComPtr<IUnknown> mixer;
  EXPECT_EQ(CoCreateInstance(CLSID_AudMixer, mixer.ReleaseAndGetAddressOf()), REGDB_E_CLASSNOTREG);
  DesRegisterClasses();
  EXPECT_EQ(CoCreateInstance(CLSID_AudMixer, mixer.ReleaseAndGetAddressOf()), S_OK);
}

TEST_F(DesTree, InjectedFaultFailsTheChosenCallOnly) {
  auto track = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_TRACK);
  auto t = As<IAMTimelineTrack>(track.Get());
  // This call is made before the fault is armed, so it is not counted toward the fault's call
  // number.
  t->SrcAdd(Node(timeline.Get(), TIMELINE_MAJOR_TYPE_SOURCE).Get());  // before the injection: not counted

  // Arms a one-time fault on the second SrcAdd after injection: the three calls give S_OK,
  // E_OUTOFMEMORY and S_OK. The track ends with 1 + 2 = 3 sources, and DesCallCount counts all
  // four calls, the failed one included.
  DesInjectFault("IAMTimelineTrack::SrcAdd", 2, E_OUTOFMEMORY);
  std::vector<HRESULT> results;
  for (int i = 0; i < 3; ++i) results.push_back(t->SrcAdd(Node(timeline.Get(), TIMELINE_MAJOR_TYPE_SOURCE).Get()));
  EXPECT_EQ(results, (std::vector<HRESULT>{S_OK, E_OUTOFMEMORY, S_OK}));
  EXPECT_EQ(DesNodeOf(track.Get())->Sources().size(), 3u);  // the failed call added nothing
  EXPECT_EQ(DesCallCount("IAMTimelineTrack::SrcAdd"), 4);

  // A sticky fault on call 1 fails every call from then on, and none of them sets the node's
  // times.
  DesInjectFault("IAMTimelineObj::SetStartStop", 1, E_FAIL, /*sticky=*/true);
  EXPECT_EQ(track->SetStartStop(0, 1), E_FAIL);
  EXPECT_EQ(track->SetStartStop(0, 1), E_FAIL);
  EXPECT_FALSE(DesNodeOf(track.Get())->HasTimes());

  // Class creation is faulted under the CLSID's name; without sticky, only the first creation
  // fails.
  DesInjectFault("CLSID_PropertySetter", 1, E_ACCESSDENIED);
  ComPtr<IPropertySetter> setter;
  EXPECT_EQ(CoCreateInstance(CLSID_PropertySetter, setter.ReleaseAndGetAddressOf()), E_ACCESSDENIED);
  EXPECT_EQ(CoCreateInstance(CLSID_PropertySetter, setter.ReleaseAndGetAddressOf()), S_OK);

  // Clearing removes the sticky fault as well, so the same call succeeds again.
  DesClearFaults();
  EXPECT_EQ(track->SetStartStop(0, 1), S_OK);
}

// Once the test drops the timeline and the group, the track it still holds stays usable, but its
// parent is gone: GetParent returns S_FALSE with a null result.
TEST_F(DesTree, ReleasingTheTimelineFreesTheTreeWhileHeldNodesSurvive) {
  auto group = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_GROUP);
  auto track = Node(timeline.Get(), TIMELINE_MAJOR_TYPE_TRACK);
  ASSERT_EQ(timeline->AddGroup(group.Get()), S_OK);
  ASSERT_EQ(As<IAMTimelineComp>(group.Get())->VTrackInsBefore(track.Get(), -1), S_OK);
  timeline = nullptr;
  group = nullptr;  // the group goes, and with it the track's parent
  ComPtr<IAMTimelineObj> parent;
  EXPECT_EQ(track->GetParent(parent.ReleaseAndGetAddressOf()), S_FALSE);
  EXPECT_EQ(parent, nullptr);
}

}  // namespace
