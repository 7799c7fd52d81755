/*
 * Checks the track writers and AddPropertyKey. An empty track makes a writer return false and
 * write nothing. A single key equal to the transform default returns true but writes nothing, with
 * values compared exactly and text compared case-sensitively. Otherwise every key is written, the
 * first moved to time 0 as a jump. A null builder gives false. AddPropertyKey turns seconds into
 * 100 ns times, keeps call order, and restarts the track when a key lands at time 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/des/DesNodes.h"
#include "timeline/PropertyTrack.h"
#include "timeline/TrackWriters.h"

namespace destl {
namespace {

// What reached the setter for one property: (time, value as text, interpolate) per value.
struct Written {
  REFERENCE_TIME time;
  std::wstring value;
  bool interpolate;
  bool operator==(const Written&) const = default;
};

// Floats print through to_wstring with six decimals, so 0.5 appears as 0.500000. Types not handled
// here print as ?.
std::wstring Text(const VARIANT& v) {
  switch (v.vt) {
    case VT_I4: return std::to_wstring(v.lVal);
    case VT_R4: return std::to_wstring(v.fltVal);
    case VT_BSTR: return std::wstring(BstrView(v.bstrVal));
  }
  return L"?";
}

// Runs a writer on a fresh node; returns its result and what the node received under `name`.
template <class Write>
std::pair<bool, std::vector<Written>> RunWriter(Write write) {
  ComPtr<IAMTimeline> t;
  EXPECT_EQ(CoCreateInstance(CLSID_AMTimeline, t.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IAMTimelineObj> node;
  EXPECT_EQ(t->CreateEmptyNode(node.ReleaseAndGetAddressOf(), TIMELINE_MAJOR_TYPE_TRANSITION), S_OK);
  ParamProperties pp(node.Get());
  // Commit runs before reading so that the written property is attached to the node. With nothing
  // written, Properties stays null and the result list is empty.
  bool result = write(&pp);
  pp.Commit();
  std::vector<Written> out;
  if (const auto* props = DesNodeOf(node.Get())->Properties()) {
    EXPECT_EQ(props->size(), 1u);
    EXPECT_EQ(props->front().name, L"P");
    for (const auto& v : props->front().values)
      out.push_back({v.time, Text(v.value.Get()), v.interp == DEXTERF_INTERPOLATE});
  }
  return {result, out};
}

// Each tuple is value, seconds, interpolate, fed through AddPropertyKey, so the time-0 restart
// applies here too.
IntTrack Ints(std::vector<std::tuple<int, float, bool>> keys) {
  IntTrack t;
  for (auto [v, s, i] : keys) AddPropertyKey(t, v, s, i);
  return t;
}
FloatTrack Floats(std::vector<std::tuple<float, float, bool>> keys) {
  FloatTrack t;
  for (auto [v, s, i] : keys) AddPropertyKey(t, v, s, i);
  return t;
}
// Times here are REFERENCE_TIME values put straight into the track, bypassing AddPropertyKey and
// its time conversion.
StringTrack Strings(std::vector<std::tuple<const wchar_t*, REFERENCE_TIME, bool>> keys) {
  StringTrack t;
  for (auto [v, time, i] : keys) t.push_back(PropertyKey<Bstr>{i, time, Bstr(v)});
  return t;
}

TEST(TrackWriters, WriteOnlyWhatDiffersFromTheTransformDefault) {
  struct Case {
    const char* what;
    std::function<bool(ParamProperties*)> write;
    bool result;
    std::vector<Written> written;
  };
  const Case cases[] = {
      {"empty int track", [](ParamProperties* p) { return WriteIntTrack(p, "P", {}, 10); }, false, {}},
      {"single int key equal to the default",
       [](ParamProperties* p) { return WriteIntTrack(p, "P", Ints({{10, 0.0f, false}}), 10); }, true, {}},
      {"single int key 12", [](ParamProperties* p) { return WriteIntTrack(p, "P", Ints({{12, 0.0f, false}}), 10); },
       true, {{0, L"12", false}}},
      {"first key forced to time 0",
       [](ParamProperties* p) { return WriteIntTrack(p, "P", Ints({{5, 3.0f, true}, {6, 4.0f, true}}), 10); },
       true, {{0, L"5", false}, {40000000, L"6", true}}},
      {"float keys at 2 s and 4 s",
       [](ParamProperties* p) {
         return WriteFloatTrack(p, "P", Floats({{0.5f, 2.0f, false}, {1.0f, 4.0f, true}}), 0.0f);
       },
       true, {{0, L"0.500000", false}, {40000000, L"1.000000", true}}},
      {"single float key equal to the default",
       [](ParamProperties* p) { return WriteFloatTrack(p, "P", Floats({{1.0f, 0.0f, false}}), 1.0f); }, true, {}},
      {"floats compare exactly",
       [](ParamProperties* p) { return WriteFloatTrack(p, "P", Floats({{1.0000001f, 0.0f, false}}), 1.0f); }, true,
       {{0, L"1.000000", false}}},
      {"empty float track", [](ParamProperties* p) { return WriteFloatTrack(p, "P", {}, 0.0f); }, false, {}},
      {"single text key equal to the default",
       [](ParamProperties* p) { return WriteStringTrack(p, "P", Strings({{L"PLUS", 0, false}}), L"PLUS"); }, true,
       {}},
      {"text compared as text, case included",
       [](ParamProperties* p) { return WriteStringTrack(p, "P", Strings({{L"plus", 0, false}}), L"PLUS"); }, true,
       {{0, L"plus", false}}},
      {"two text keys",
       [](ParamProperties* p) {
         // Two keys are written even though the first equals the default. The first moves from 1 s
         // to 0, and the second stays at 20000000.
         return WriteStringTrack(p, "P", Strings({{L"PLUS", 10000000, false}, {L"DIAMOND", 20000000, false}}),
                                 L"PLUS");
       },
       true, {{0, L"PLUS", false}, {20000000, L"DIAMOND", false}}},
      {"empty text track", [](ParamProperties* p) { return WriteStringTrack(p, "P", {}, L"PLUS"); }, false, {}},
  };
  for (const Case& c : cases) {
    auto [result, written] = RunWriter(c.write);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(written, c.written) << c.what;
  }
  // A null builder makes the writer return false.
  EXPECT_FALSE(WriteIntTrack(nullptr, "P", Ints({{12, 0.0f, false}}), 10));
}

TEST(TrackWriters, KeyAtTimeZeroRestartsTheTrack) {
  IntTrack t = Ints({{1, 1.0f, true}, {2, 2.0f, true}});
  // This time-0 key clears the keys at 1 s and 2 s.
  AddPropertyKey(t, 3, 0.0f, true);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].value, 3);
  EXPECT_EQ(t[0].time, 0);
  EXPECT_FALSE(t[0].interpolate);  // stored as a jump although interpolation was asked for

  // Other keys keep call order (no sorting) and convert their times.
  FloatTrack f;
  AddPropertyKey(f, 0.5f, 3.0f, true);
  // 2.3f is slightly below 2.3, yet the stored time is exactly 23000000. The earlier 3 s key stays
  // first because keys are not sorted.
  AddPropertyKey(f, 0.25f, 2.3f, false);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].time, 30000000);
  EXPECT_TRUE(f[0].interpolate);
  EXPECT_EQ(f[1].time, 23000000);
}

}  // namespace
}  // namespace destl
