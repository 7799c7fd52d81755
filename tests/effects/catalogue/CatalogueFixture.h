// Shared by the catalogue tests: inline XML documents and a catalogue over a made-up folder with
// the stand-in transforms registered (so "Charcoal" is known unless a test leaves it out).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "effects/ClsidConstants.h"
#include "effects/XMLEffectSpecs.h"
#include "host/StandInTransforms.h"
#include "support/XmlDocument.h"

namespace cattest {

inline const std::wstring kFolder = L"/styles/Y31903_Bramel/";

// The root element of an inline document (the test fails when it does not parse).
inline XmlDocument Parse(const std::string& xml, const wchar_t* root = L"/*") {
  XmlDocument doc;
  EXPECT_TRUE(doc.LoadBuffer(xml.data(), xml.size(), root)) << xml;
  return doc;
}

inline std::wstring Text(const MPEffectParam& e, const char* name) {
  auto it = e.GetTexts().find(name);
  return it == e.GetTexts().end() ? L"<none>" : it->second.Str();
}

inline std::string Narrow(const std::wstring& w) {
  std::string out;
  for (wchar_t c : w) out.push_back(static_cast<char>(c));
  return out;
}

class Catalogue : public ::testing::Test {
 protected:
  void SetUp() override { RegisterStandInTransforms(); }
  void TearDown() override { RevokeStandInTransforms(); }

  XMLEffectSpecs& Specs() {
    if (!specs_) specs_ = std::make_unique<XMLEffectSpecs>(kFolder, false);
    return *specs_;
  }

  // The parameters of a "param" holder element read into a fresh effect.
  MPEffectParam Params(const std::string& inner) {
    XmlDocument doc = Parse("<holder>" + inner + "</holder>");
    MPEffectParam effect(&CLSID_NeonEffect);
    Specs().ReadParams(doc, &effect);
    return effect;
  }

  std::unique_ptr<XMLEffectSpecs> specs_;
};

}  // namespace cattest
