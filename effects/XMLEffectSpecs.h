// The effect catalogue: turns the effect descriptions of a style's XML data files into
// MPEffectParam objects.
//
// It knows a fixed set of named prototypes (the clip player as effect and as transition, text,
// the picture filters, the twenty types of the multi-effect), a table of named constants (colour
// names, effect-type names), the style's data folder and a debug flag that lays the name of each
// animation clip over the picture.
//
// The format, briefly (names compared case-sensitively):
//   container      any element; its first child is the base effect unless the caller gives one,
//                  "soundfx" children give the base its sound, every other child is added to the
//                  base as a sub-effect
//   effect element "effect"/"transition" with "@clsid", "stack" (a nested container), "blank"
//                  (nothing), or the name of a prototype; "@start"/"@stop" place it within the
//                  span it is applied to; every child node is a parameter
//   parameter      "@name" (default the tag), "@value" (default the element's text), "@type"
//                  (long, float, double, ascii, text, path; inferred when absent), "@map" (x, y,
//                  xy), "@timeunit" (secs, normalized) and key-frame children ("at" jumps, any
//                  other element interpolates)
//   sound element  "soundfx" with "@timescale" and "@unit" (secs, SMPTE, smpte), one sound per
//                  child
//
// Names of files ("path" values, sound files) may use "\" and are resolved inside the data
// folder; a name that would leave it is refused (the parameter or sound is dropped).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "effects/MPEffectParam.h"
#include "effects/SoundFX.h"
#include "support/XmlNode.h"

// The value type of an effect parameter, from its "@type" word.
enum class ParamType {
  Long,    // "long", and any word not listed
  Float,   // "float"
  Double,  // "double"
  Ascii,   // "ascii": narrow text
  Text,    // "text": wide text
  Path,    // "path": wide text naming a file inside the data folder
};

class XMLEffectSpecs {
 public:
  // folder: the style's data folder, ending with a separator.
  XMLEffectSpecs(const std::wstring& folder, bool debugCaption);
  ~XMLEffectSpecs();
  XMLEffectSpecs(const XMLEffectSpecs&) = delete;
  XMLEffectSpecs& operator=(const XMLEffectSpecs&) = delete;

  // Reads an effect container. A base that is given is changed in place (every child added to
  // it) and returned. Without a base, the first child that yields an effect becomes the base and
  // the children after it are added to it; a sound element met before the base is kept for it.
  // A missing container or a comment yields the base unchanged.
  std::shared_ptr<MPEffectParam> ParseStack(const XmlNode& container, std::shared_ptr<MPEffectParam> base);

  // One effect element; empty for a missing element, a comment, "blank", a tag that names no
  // prototype, and an "effect" or "transition" whose "@clsid" is missing or no class identifier.
  std::shared_ptr<MPEffectParam> ParseEffect(const XmlNode& element);

  // Reads every node of the element's child list (or of its last selection) as a parameter.
  void ReadParams(const XmlNode& element, MPEffectParam* effect);

  // A sound element; empty for a missing element, a comment or a unit other than "secs",
  // "SMPTE" and "smpte".
  std::shared_ptr<SoundFX> ParseSoundFX(const XmlNode& element);

  // A new copy of the prototype of that name; empty when there is none.
  std::shared_ptr<MPEffectParam> CloneEffect(const wchar_t* name) const;

  // The debug flag is set and NUM LOCK is toggled on.
  bool IsDebugCaptionOn() const;
  // When the debug caption is on and the name is "ZebFile": adds a text effect showing the
  // value's text to the effect.
  void AddDebugCaption(MPEffectParam* effect, const std::string& name, const XmlNode& value) const;

  const std::map<std::wstring, std::shared_ptr<MPEffectParam>>& GetPrototypes() const { return prototypes_; }
  const std::map<std::string, int>& GetConstants() const { return constants_; }
  const std::wstring& GetFolder() const { return folder_; }

 private:
  // One parameter node: a key-framed group when it has element children, else a constant.
  void ReadParam(const XmlNode& node, MPEffectParam& effect);
  // The group starts with the node's "@value" at time 0; each element child adds a key frame ("at"
  // a jump, any other tag an interpolated one, which text types skip).
  void ReadKeyframedParam(const XmlNode& node, const std::string& name, ParamType type, const XmlNode& valueNode,
                          MPEffectParam& effect) const;
  void ReadConstantParam(const std::string& name, ParamType type, bool inferred, const XmlNode& value,
                         MPEffectParam& effect) const;
  // The typed value of a "@value" node; false for a path that would leave the data folder.
  bool ReadKeyValue(const XmlNode& value, ParamType type, KeyframeValue* out) const;

  std::map<std::wstring, std::shared_ptr<MPEffectParam>> prototypes_;
  std::map<std::string, int> constants_;
  std::wstring folder_;
  bool debugCaption_;
};

// The multi-effect with the long "EffectType" = type (no automatic property).
std::shared_ptr<MPEffectParam> MakeEffectTypeParam(int type);

// The caption effect that AddDebugCaption adds: the text in red, top-centred, fixed-pitch.
MPEffectParam MakeDebugCaption(const std::wstring& text);

// The type a parameter's value text reads as when no "@type" is given: L"long" for a decimal
// integer without sign or a "#" and hexadecimal digits, L"double" for digits with exactly one
// "." (no sign, no exponent), L"text" for anything else. White space around the value is
// ignored; white space inside makes it text.
const wchar_t* InferParamType(const char* text);
