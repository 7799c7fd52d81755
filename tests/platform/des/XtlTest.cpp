/*
 * Tests the XTL writer by building timelines through the timeline interfaces and checking the text
 * that WriteXtl and WriteXtlFile produce. Builder holds one timeline and wraps the steps each test
 * repeats: making nodes, querying interfaces, making property setters and adding sources to
 * tracks. Each of these steps checks its result with EXPECT, so a failed step is reported and the
 * build goes on. The tests nest group, composite and track, then hang sources, transitions and
 * effects on them before writing. One test compares the output byte for byte with a fixture file,
 * and the others check escaping and refusals.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/des/Des.h"
#include "platform/des/DesNodes.h"
#include "platform/des/Xtl.h"

namespace {

// Reads the file as raw bytes. A file that cannot be opened gives an empty string, so the
// comparison fails instead of the read.
std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct Builder {
  ComPtr<IAMTimeline> t;
  // Node creates every node through this timeline, so t must be set before Node is called.
  Builder() { EXPECT_EQ(CoCreateInstance(CLSID_AMTimeline, t.ReleaseAndGetAddressOf()), S_OK); }

  ComPtr<IAMTimelineObj> Node(TIMELINE_MAJOR_TYPE type) {
    ComPtr<IAMTimelineObj> n;
    EXPECT_EQ(t->CreateEmptyNode(n.ReleaseAndGetAddressOf(), type), S_OK);
    return n;
  }
  template <class I>
  static ComPtr<I> As(IAMTimelineObj* o) {
    ComPtr<I> p;
    EXPECT_EQ(o->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(p.ReleaseAndGetAddressOf())), S_OK);
    return p;
  }
  static ComPtr<IPropertySetter> Setter() {
    ComPtr<IPropertySetter> s;
    EXPECT_EQ(CoCreateInstance(CLSID_PropertySetter, s.ReleaseAndGetAddressOf()), S_OK);
    return s;
  }
  static void Add(IPropertySetter* s, const wchar_t* name,
                  std::vector<std::tuple<Variant, REFERENCE_TIME, DWORD>> vals) {
    // Builds one DEXTER_VALUE for each (value, time, interpolation) tuple, in the given order.
    // vals keeps the Variants alive until AddProp returns.
    std::vector<DEXTER_VALUE> v(vals.size());
    for (std::size_t i = 0; i < vals.size(); ++i) {
      v[i].v = std::get<0>(vals[i]).Get();  // shallow: the setter copies
      v[i].rt = std::get<1>(vals[i]);
      v[i].dwInterp = std::get<2>(vals[i]);
    }
    Bstr n(name);
    EXPECT_EQ(s->AddProp(DEXTER_PARAM{n.Get(), 0, static_cast<LONG>(v.size())}, v.data()), S_OK);
  }
  static ComPtr<IAMTimelineObj> Src(Builder& b, IAMTimelineObj* track, const wchar_t* name, REFERENCE_TIME start,
                                    REFERENCE_TIME stop) {
    auto s = b.Node(TIMELINE_MAJOR_TYPE_SOURCE);
    s->SetStartStop(start, stop);
    // A null name leaves the source with no media name and no media times, as the colour source
    // has. Otherwise the media times equal the timeline times.
    if (name) {
      Bstr n(name);
      As<IAMTimelineSrc>(s.Get())->SetMediaName(n.Get());
      As<IAMTimelineSrc>(s.Get())->SetMediaTimes(start, stop);
    }
    // The source is returned after it is added, so the caller can still set its user id,
    // sub-object or setter.
    EXPECT_EQ(As<IAMTimelineTrack>(track)->SrcAdd(s.Get()), S_OK);
    return s;
  }
};

// RGB24 video of w x h pixels at 400000 units of 100 ns per frame, which is 25 fps. The format
// block comes from CoTaskMemAlloc, so callers release it with FreeMediaType.
AM_MEDIA_TYPE VideoType(LONG w, LONG h) {
  AM_MEDIA_TYPE mt{};
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = MEDIASUBTYPE_RGB24;
  mt.bFixedSizeSamples = 1;
  mt.formattype = FORMAT_VideoInfo;
  VIDEOINFOHEADER vih{};
  vih.AvgTimePerFrame = 400000;
  vih.bmiHeader.biSize = 40;
  vih.bmiHeader.biWidth = w;
  vih.bmiHeader.biHeight = h;
  vih.bmiHeader.biBitCount = 24;
  mt.cbFormat = sizeof vih;
  mt.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof vih));
  std::memcpy(mt.pbFormat, &vih, sizeof vih);
  return mt;
}

AM_MEDIA_TYPE AudioType() {
  AM_MEDIA_TYPE mt{};
  mt.majortype = MEDIATYPE_Audio;
  mt.subtype = MEDIASUBTYPE_PCM;
  mt.formattype = FORMAT_WaveFormatEx;
  // Stereo 16-bit PCM at 44100 Hz. Block align is 2 channels x 2 bytes = 4, and the byte rate is
  // 44100 x 4 = 176400.
  WAVEFORMATEX wf{WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  mt.cbFormat = sizeof wf;
  mt.pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(sizeof wf));
  std::memcpy(mt.pbFormat, &wf, sizeof wf);
  return mt;
}

// A movie of two groups written by hand through the interfaces: the document lists every node,
// time, identifier, flag and property value, and is the same on every run.
TEST(Xtl, HandBuiltTreeMatchesTheExpectedDocument) {
  Builder b;
  b.t->SetDefaultFPS(25.0);

  auto video = b.Node(TIMELINE_MAJOR_TYPE_GROUP);
  auto vg = Builder::As<IAMTimelineGroup>(video.Get());
  AM_MEDIA_TYPE vmt = VideoType(720, 576);
  vg->SetPreviewMode(FALSE_);
  vg->SetOutputFPS(25.0);
  vg->SetMediaType(&vmt);
  FreeMediaType(vmt);
  ASSERT_EQ(b.t->AddGroup(video.Get()), S_OK);

  auto comp = b.Node(TIMELINE_MAJOR_TYPE_COMPOSITE);
  // A priority of -1 appends. The composite becomes a track of the group, then the track goes into
  // the composite.
  ASSERT_EQ(Builder::As<IAMTimelineComp>(video.Get())->VTrackInsBefore(comp.Get(), -1), S_OK);
  auto track = b.Node(TIMELINE_MAJOR_TYPE_TRACK);
  ASSERT_EQ(Builder::As<IAMTimelineComp>(comp.Get())->VTrackInsBefore(track.Get(), -1), S_OK);

  // The name holds an ampersand and quotes, which an XML attribute cannot hold unescaped.
  auto clip = Builder::Src(b, track.Get(), L"C:\\clips\\a&b \"1\".avi", 0, 50000000);
  clip->SetUserID(3);
  // Runs from 4 s to 9 s while the clip ends at 5 s, so the two overlap for exactly the 4 s to 5 s
  // span the transition covers.
  auto colour = Builder::Src(b, track.Get(), nullptr, 40000000, 90000000);
  colour->SetSubObjectGUID(CLSID_ColorSource);
  auto cs = Builder::Setter();
  Builder::Add(cs.Get(), L"Color", {{Variant(LONG(255)), 0, DEXTERF_JUMP}});
  colour->SetPropertySetter(cs.Get());

  // A transition inserted before its times are set, with inputs swapped and a key-framed property.
  auto trans = b.Node(TIMELINE_MAJOR_TYPE_TRANSITION);
  ASSERT_EQ(Builder::As<IAMTimelineTransable>(track.Get())->TransAdd(trans.Get()), S_OK);
  Builder::As<IAMTimelineTrans>(trans.Get())->SetSwapInputs(TRUE_);
  trans->SetStartStop(40000000, 50000000);
  // Here the sub-object is given as a GUID string, not as a CLSID.
  Bstr fade(L"{16B280C5-EE70-11D1-9066-00C04FD9189D}");
  trans->SetSubObjectGUIDB(fade.Get());
  auto ts = Builder::Setter();
  // Progress jumps to 0 at time 0 and is interpolated up to 1 at 1 s.
  Builder::Add(ts.Get(), L"Progress",
               {{Variant(0.0f), 0, DEXTERF_JUMP}, {Variant(1.0f), 10000000, DEXTERF_INTERPOLATE}});
  // The string value holds markup characters that the writer must escape.
  Builder::Add(ts.Get(), L"irisStyle", {{Variant(std::wstring_view(L"PLUS <x>")), 0, DEXTERF_JUMP}});
  trans->SetPropertySetter(ts.Get());

  // An effect on the clip with an empty setter, and one on the track at priority 0.
  auto slow = b.Node(TIMELINE_MAJOR_TYPE_EFFECT);
  slow->SetStartStop(0, 50000000);
  auto empty = Builder::Setter();
  slow->SetPropertySetter(empty.Get());
  ASSERT_EQ(Builder::As<IAMTimelineEffectable>(clip.Get())->EffectInsBefore(slow.Get(), -1), S_OK);
  auto fx = b.Node(TIMELINE_MAJOR_TYPE_EFFECT);
  // Times here are in seconds: 1.25 s is 12500000 units, and 3.0000001 s lies within one unit of
  // 30000001, so the written stop shows how the conversion rounds. Priority 0 puts this effect
  // first on the track.
  fx->SetStartStop2(1.25, 3.0000001);
  ASSERT_EQ(Builder::As<IAMTimelineEffectable>(track.Get())->EffectInsBefore(fx.Get(), 0), S_OK);

  auto audio = b.Node(TIMELINE_MAJOR_TYPE_GROUP);
  auto ag = Builder::As<IAMTimelineGroup>(audio.Get());
  AM_MEDIA_TYPE amt = AudioType();
  ag->SetMediaType(&amt);
  FreeMediaType(amt);
  ag->SetPreviewMode(TRUE_);
  ag->SetOutputBuffering(300);
  ag->SetOutputFPS(12.0);
  ASSERT_EQ(b.t->AddGroup(audio.Get()), S_OK);
  auto acomp = b.Node(TIMELINE_MAJOR_TYPE_COMPOSITE);
  acomp->SetUserID(4);
  ASSERT_EQ(Builder::As<IAMTimelineComp>(audio.Get())->VTrackInsBefore(acomp.Get(), -1), S_OK);
  auto atrack = b.Node(TIMELINE_MAJOR_TYPE_TRACK);
  ASSERT_EQ(Builder::As<IAMTimelineComp>(acomp.Get())->VTrackInsBefore(atrack.Get(), -1), S_OK);
  // Starts 0.25 s before the origin and has a non-ASCII name, which the UTF-8 document must carry.
  Builder::Src(b, atrack.Get(), L"/music/caf\u00e9.wav", -2500000, 100000000);
  auto vol = b.Node(TIMELINE_MAJOR_TYPE_EFFECT);
  vol->SetSubObjectGUID(CLSID_AudMixer);
  vol->SetStartStop(0, 100000000);
  auto vs = Builder::Setter();
  // The last key, at 11 s, lies past the effect's stop at 10 s.
  Builder::Add(vs.Get(), L"Vol",
               {{Variant(0.0), 0, DEXTERF_JUMP}, {Variant(0.1), 15000000, DEXTERF_INTERPOLATE},
                {Variant(0.0), 110000000, DEXTERF_JUMP}});
  vol->SetPropertySetter(vs.Get());
  ASSERT_EQ(Builder::As<IAMTimelineEffectable>(atrack.Get())->EffectInsBefore(vol.Get(), -1), S_OK);

  std::string doc;
  ASSERT_EQ(WriteXtl(b.t.Get(), doc), S_OK);
  std::string expected = ReadFile(std::string(VX_TEST_DATA_DIR) + "/fixtures/expected.xtl");
  // The actual document is saved only on a mismatch, so it can be compared with the fixture by
  // hand.
  if (doc != expected) {
    std::ofstream(std::string(VX_BIN_DIR) + "/actual.xtl", std::ios::binary) << doc;
  }
  EXPECT_EQ(doc, expected) << "written to " << VX_BIN_DIR << "/actual.xtl";

  std::string again;
  // Writing the same timeline a second time must give identical bytes.
  ASSERT_EQ(WriteXtl(b.t.Get(), again), S_OK);
  EXPECT_EQ(again, doc);

  std::string path = std::string(VX_BIN_DIR) + "/xtl_test_out.xtl";
  ASSERT_EQ(WriteXtlFile(b.t.Get(), path), S_OK);
  EXPECT_EQ(ReadFile(path), doc);
  std::remove(path.c_str());
}

// Tab, line feed and carriage return are written as references; the other control characters
// cannot appear in an XML document at all, so they are written as U+FFFD.
TEST(Xtl, ControlCharactersKeepTheDocumentWellFormed) {
  Builder b;
  auto video = b.Node(TIMELINE_MAJOR_TYPE_GROUP);
  ASSERT_EQ(b.t->AddGroup(video.Get()), S_OK);
  auto comp = b.Node(TIMELINE_MAJOR_TYPE_COMPOSITE);
  ASSERT_EQ(Builder::As<IAMTimelineComp>(video.Get())->VTrackInsBefore(comp.Get(), -1), S_OK);
  auto track = b.Node(TIMELINE_MAJOR_TYPE_TRACK);
  ASSERT_EQ(Builder::As<IAMTimelineComp>(comp.Get())->VTrackInsBefore(track.Get(), -1), S_OK);
  // The literal is split after \x01 and \x1F, because a hex escape would otherwise swallow the hex
  // digits that follow it ('b', 'c').
  Builder::Src(b, track.Get(), L"a\x01" L"b\tc\x1F" L".avi", 0, 10000000);
  std::string doc;
  ASSERT_EQ(WriteXtl(b.t.Get(), doc), S_OK);
  // EF BF BD is U+FFFD in UTF-8. The literal is split again so that 'b' is not read as part of the
  // escape.
  EXPECT_NE(doc.find("src=\"a\xEF\xBF\xBD" "b&#x9;c\xEF\xBF\xBD" ".avi\""), std::string::npos) << doc;
  // No numeric reference to U+0001 may appear either, since XML 1.0 does not allow one.
  EXPECT_EQ(doc.find("&#x1;"), std::string::npos);
}

TEST(Xtl, RefusesWhatItCannotWrite) {
  std::string doc = "unchanged";
  // A null timeline is refused with E_POINTER.
  EXPECT_EQ(WriteXtl(nullptr, doc), E_POINTER);
  Builder b;
  EXPECT_EQ(WriteXtl(b.t.Get(), doc), S_OK);
  // A timeline without groups still gives the declaration and an empty root element.
  EXPECT_EQ(doc, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<timeline/>\n");
  // A path whose folder does not exist cannot be opened, and that gives E_FAIL.
  EXPECT_EQ(WriteXtlFile(b.t.Get(), "/nonexistent-dir/x.xtl"), E_FAIL);
}

}  // namespace
