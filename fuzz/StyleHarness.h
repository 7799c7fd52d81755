// Runs a style (or a text object) in the fuzz process as the host tool does: the style's shipped
// data folder copied into the scratch folder, where a target replaces one file with its input;
// a small project; the rendered timeline written as XTL and checked. A failing HRESULT is an
// answer, not a finding; a crash, a sanitizer report, a hang, a runaway allocation, an XTL that
// is not well formed or a time or value that is NaN or infinite is.
#pragma once

#include <stdlib.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <string>

#include "FuzzScratch.h"
#include "host/Host.h"
#include "host/ProjectError.h"
#include "host/StandInTransforms.h"
#include "platform/des/Xtl.h"
#include "style/StyleObject.h"
#include "testing/TestSeams.h"

namespace fuzz {

// The bundled example's folder: the small project's media paths are resolved against it.
inline const std::string kExampleFolder = std::string(VX_SOURCE_DIR) + "/examples/holiday";

// Once per process: a registry store of the scratch folder's own and the stand-in transforms.
inline void PrepareProcess() {
  static const bool done = [] {
    setenv("VX_REGISTRY", (Scratch::Folder() + "/registry.txt").c_str(), 1);
    RegisterStandInTransforms();
    return true;
  }();
  (void)done;
}

// The style data folder of `module` (e.g. "Y31902_Kovrid"), copied once from styles/<folder>/data
// into the scratch folder, made the module's own data folder; its path with a trailing "/".
inline std::string UseModule(const std::string& folder, const std::string& module) {
  PrepareProcess();
  const std::string data = Scratch::Folder() + "/" + module;
  if (!std::filesystem::exists(data)) {
    std::filesystem::copy(std::string(VX_SOURCE_DIR) + "/styles/" + folder + "/data", data,
                          std::filesystem::copy_options::recursive);
  }
  testseams::SetModulePath(Scratch::Folder() + "/" + module + ".so");
  return data + "/";
}

// A number the XTL writes as NaN or infinite ("nan", "-inf", "infinity", any case) is a finding.
inline bool NotANumber(const char* value) {
  std::string v;
  for (const char* p = value; *p; ++p) v += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) v.erase(0, 1);
  return v == "nan" || v == "inf" || v == "infinity" || v.starts_with("nan(");
}

// Every attribute but the values of text properties (vt="BSTR", which may hold any text).
inline void CheckNode(const pugi::xml_node& node, bool text = false) {
  for (pugi::xml_attribute a : node.attributes()) {
    if (text && std::string(a.name()) == "value") continue;
    if (NotANumber(a.value())) std::abort();
  }
  const bool textParam = std::string(node.name()) == "param" && std::string(node.attribute("vt").value()) == "BSTR";
  for (pugi::xml_node child : node.children()) CheckNode(child, textParam);
}

// The timeline as XTL: well formed, and no value in it NaN or infinite.
inline void CheckTimeline(IAMTimeline* timeline) {
  if (!timeline) return;
  std::string xtl;
  if (FAILED(WriteXtl(timeline, xtl))) std::abort();
  pugi::xml_document doc;
  if (!doc.load_string(xtl.c_str())) std::abort();
  CheckNode(doc);
}

// The small project as the construction target's first seed holds it; used by the targets that
// fuzz a style's data.
inline const char* kSmallProject = R"({
  "format": 1,
  "output": {
    "video": {"width": 320, "height": 240, "frameRate": 25, "bitRate": 1000000, "pixelDepth": 24, "quality": 0.9},
    "audio": {"sampleRate": 44100, "channels": 2, "sampleSize": 16}
  },
  "preferences": {"duration": 12, "shuffle": 0.3, "seed": 7, "flags": "0x0403"},
  "media": [
    {"type": "video", "file": "clips/beach.avi", "id": 101, "duration": 8.0, "range": [0, 8],
     "highlights": [[2.0, 3.0]], "sync": true,
     "analysis": {"shots": [[0, 3.5], [3.5, 8]], "shotBounds": [3.5],
       "slices": [{"start": 0, "end": 4.0, "signature": [379, 343, 275, 216, 201, 240, 309, 366],
                   "features": [0.946, 0.232, 0.532, 0.798, 0.678]},
                  {"start": 4.0, "end": 8.0, "signature": [336, 267, 211, 203, 248, 318, 370, 374],
                   "features": [0.732, 0.063, 0.542, 0.68, 0.456]}]}},
    {"type": "picture", "file": "pictures/p01.png", "id": 201},
    {"type": "picture", "file": "pictures/p02.png", "id": 202},
    {"type": "music", "file": "music/theme.wav", "id": 301, "duration": 16.0,
     "analysis": {"tempo": 120, "beatStrengths": [1.0, 0.5, 0.75, 0.5], "levels": [[0, 0.3], [8, 0.8], [16, 0.2]],
       "events": [[4.0, 0.6], [8.0, 0.9], [12.0, 1.0]], "peaks": [-28000, 29490], "fadeIn": 0.5, "fadeOut": 3.0}}
  ]
})";

// The host of one project text; null when the reader refuses it.
inline std::unique_ptr<Host> OpenProject(const std::string& text) {
  try {
    return Host::FromText(text, "fuzz.json", kExampleFolder);
  } catch (const ProjectError&) {
    return nullptr;
  }
}

// One construction of the host's project by a new object of `Style` (module path already set),
// rendered in full quality; the timeline checked.
template <class Style>
void Construct(Host& host) {
  ComPtr<IVXStyle> style(new style::StyleObject<Style>());
  if (FAILED(style->Initialize())) return;
  if (FAILED(style->UpdateStyleData(host.AppInfo()))) return;
  if (style->ConstructVexal(host.AppInfo(), nullptr) != S_OK) return;
  const Project& project = host.GetProject();
  if (FAILED(style->SetTimelineFormat(project.videoFormat, project.audioFormat))) return;
  IAMTimeline* rendered = nullptr;
  LONG preview = 0;
  const HRESULT hr = style->ProcessVexalTimeLine(host.AppInfo(), &rendered, &preview);
  ComPtr<IAMTimeline> timeline;
  timeline.Attach(rendered);
  if (SUCCEEDED(hr)) CheckTimeline(timeline.Get());
}

}  // namespace fuzz
