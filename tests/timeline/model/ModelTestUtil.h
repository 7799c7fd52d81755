// Small builders shared by the timeline model tests.
#pragma once

#include <string>
#include <vector>

#include "timeline/SrcClip.h"
#include "timeline/Track.h"

namespace destl::test {

inline SrcClip Clip(const char* name, float start, float stop, int order = -1) {
  SrcClip c(name, start, stop, start, stop);
  c.SetOrder(order);
  return c;
}

inline std::string NameOf(const SrcClip& c) {
  Bstr name = Bstr::Adopt(c.GetName());
  std::string out;
  for (wchar_t ch : name.View()) out.push_back(static_cast<char>(ch));
  return out;
}

inline float StartOf(const SrcClip& c) {
  float t = 0;
  c.GetStart(&t);
  return t;
}

inline float StopOf(const SrcClip& c) {
  float t = 0;
  c.GetStop(&t);
  return t;
}

// The clip names of a track, in list order.
inline std::vector<std::string> Names(const Track& t) {
  std::vector<std::string> out;
  SrcClip c;
  for (unsigned i = 1; t.GetClip(c, i); ++i) out.push_back(NameOf(c));
  return out;
}

}  // namespace destl::test
