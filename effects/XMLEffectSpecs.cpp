#include "effects/XMLEffectSpecs.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "effects/ClipPlayer.h"
#include "effects/ClsidConstants.h"
#include "effects/TransformProperties.h"
#include "platform/win32/Keyboard.h"
#include "support/DataPath.h"
#include "support/SecondsToRefTime.h"
#include "timeline/RenderHelpers.h"

namespace {

struct NamedValue {
  const char* name;
  int value;
};

// The multi-effect's types. Several names share a type; the first of them is the one the
// constants do not list for 3 ("Gray" is the colour there).
constexpr NamedValue kEffectTypes[] = {
    {"Flash", 0},     {"MChrome", 1},    {"Posterize", 2},  {"Gray", 3},         {"Grey", 3},
    {"OldMovie", 4},  {"PhotoFrame", 5}, {"Zoom", 6},       {"XOR", 7},          {"Cinema", 8},
    {"Fire", 9},      {"Enrich", 10},    {"Acid", 11},      {"Acid0", 11},       {"Acid1", 12},
    {"Acid2", 13},    {"Fragment", 14},  {"Grainy", 15},    {"GrainyGray", 16},  {"Deinterlace", 17},
    {"Desaturate", 18}, {"MoreContrast", 19},
};

constexpr NamedValue kColours[] = {
    {"Aqua", 0x00FFFF},  {"Black", 0x000000}, {"Blue", 0x0000FF},   {"Fuchsia", 0xFF00FF},
    {"Gray", 0x808080},  {"Green", 0x008000}, {"Lime", 0x00FF00},   {"Maroon", 0x800000},
    {"Navy", 0x000080},  {"Olive", 0x808000}, {"Purple", 0x800080}, {"Red", 0xFF0000},
    {"Silver", 0xC0C0C0}, {"Teal", 0x008080}, {"White", 0xFFFFFF},  {"Yellow", 0xFFFF00},
};

std::wstring Widen(const char* ascii) { return std::wstring(ascii, ascii + std::strlen(ascii)); }

bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

bool HasChildElements(const XmlNode& node) {
  for (pugi::xml_node child : node.Node().node().children()) {
    if (child.type() == pugi::node_element) return true;
  }
  return false;
}

// A part of a span given as fractions: inside [0, 1], not reversed; NaN fails every comparison.
bool IsShareOfSpan(double start, double end) { return start >= 0.0 && start <= end && end <= 1.0; }

bool IsElement(const XmlNode& node) { return node.Node().node().type() == pugi::node_element; }

// The type a "@type" word names; any word not listed (or none) is a long.
ParamType ParamTypeOf(const std::string& word) {
  if (word == "float") return ParamType::Float;
  if (word == "double") return ParamType::Double;
  if (word == "ascii") return ParamType::Ascii;
  if (word == "text") return ParamType::Text;
  if (word == "path") return ParamType::Path;
  return ParamType::Long;
}

// The key-frame column letter of a type: a path is wide text.
char ColumnLetter(ParamType type) {
  switch (type) {
    case ParamType::Long:
      return 'l';
    case ParamType::Float:
      return 'f';
    case ParamType::Double:
      return 'd';
    case ParamType::Ascii:
      return 's';
    case ParamType::Text:
    case ParamType::Path:
      break;
  }
  return 'S';
}

bool IsTextType(ParamType type) {
  return type == ParamType::Ascii || type == ParamType::Text || type == ParamType::Path;
}

// The type of a parameter without "@type", inferred from its value text ("@value", else the
// element's own text).
ParamType InferredType(const XmlNode& node, const XmlNode& valueNode) {
  const std::string valueText = valueNode.IsValid() ? valueNode.GetTextA() : node.GetTextA();
  const wchar_t* word = InferParamType(valueText.c_str());
  return ParamTypeOf(std::string(word, word + std::wcslen(word)));
}

// "@map" asks for the value to be scaled to the frame's width (x), height (y) or area (xy).
void AddFrameScaling(const XmlNode& node, const std::string& name, MPEffectParam& effect) {
  const std::string map = node.Select("@map").GetTextA();
  int mode = 0;
  if (map == "x") mode = 2;
  if (map == "y") mode = 3;
  if (map == "xy") mode = 4;
  if (mode == 0) return;
  ParamScaling rule;
  rule.Set(mode, 0.0, 1.0, 0.0, 1.0);
  effect.SetScalings({{name, rule}});
}

}  // namespace

const wchar_t* InferParamType(const char* text) {
  static const wchar_t kLong[] = L"long";
  static const wchar_t kDouble[] = L"double";
  static const wchar_t kText[] = L"text";
  if (text == nullptr) return kText;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0 && IsSpace(*p)) ++p;
  if (*p == 0) return kText;
  const bool hex = *p == '#';
  int digits = 0;
  int dots = 0;
  int hashes = 0;
  int spaceRuns = 0;
  bool inSpace = false;
  for (; *p != 0; ++p) {
    const unsigned char c = *p;
    if (IsSpace(c)) {
      if (!inSpace) ++spaceRuns;
      inSpace = true;
      continue;
    }
    inSpace = false;
    if (hex ? std::isxdigit(c) != 0 : std::isdigit(c) != 0) {
      ++digits;
    } else if (c == '.') {
      ++dots;
    } else if (c == '#') {
      ++hashes;
    } else {
      return kText;
    }
  }
  if (inSpace) --spaceRuns;  // white space at the end does not count
  if (digits == 0 || spaceRuns != 0) return kText;
  if (dots == 1 && hashes == 0) return kDouble;
  if (dots == 0 && (hashes == 0 || (hashes == 1 && hex))) return kLong;
  return kText;
}

std::shared_ptr<MPEffectParam> MakeEffectTypeParam(int type) {
  auto effect = std::make_shared<MPEffectParam>(&CLSID_TypedEffect);
  effect->SetLong(effects::props::EffectType, type);
  return effect;
}

MPEffectParam MakeDebugCaption(const std::wstring& text) {
  MPEffectParam caption(&CLSID_TextEffect);
  caption.SetWideString(effects::props::TextString, text.c_str());
  caption.SetInt(effects::props::HorizAlign, 2);
  caption.SetInt(effects::props::VertAlign, 0);
  caption.SetLong(effects::props::TextColor, 0xFF0000);
  caption.SetString(effects::props::FontSetting, "-20,0,0,0,400,0,0,0,0,3,2,1,34,Lucida Console");
  return caption;
}

XMLEffectSpecs::XMLEffectSpecs(const std::wstring& folder, bool debugCaption)
    : folder_(folder), debugCaption_(debugCaption) {
  prototypes_[L"Zeb"] = std::make_shared<MPEffectParam>(effects::MakeClipPlayer(EffectKind_Effect, folder_));
  prototypes_[L"ZebTrans"] = std::make_shared<MPEffectParam>(effects::MakeClipPlayer(EffectKind_Transition, folder_));

  auto text = std::make_shared<MPEffectParam>(&CLSID_TextEffect, EffectKind_Effect);
  text->SetLong(effects::props::AutoResize, 0);
  prototypes_[L"Text"] = text;

  prototypes_[L"Cartoon"] = std::make_shared<MPEffectParam>(&CLSID_CartoonEffect, EffectKind_Effect);
  prototypes_[L"Neon"] = std::make_shared<MPEffectParam>(&CLSID_NeonEffect, EffectKind_Effect);
  prototypes_[L"FilmNoir"] = std::make_shared<MPEffectParam>(&CLSID_FilmNoirEffect, EffectKind_Effect);
  prototypes_[L"PencilDrawing"] = std::make_shared<MPEffectParam>(&CLSID_PencilDrawingEffect, EffectKind_Effect);
  auto waterColor = std::make_shared<MPEffectParam>(&CLSID_WaterColorEffect, EffectKind_Effect);
  prototypes_[L"WaterColor"] = waterColor;
  prototypes_[L"WaterColour"] = waterColor;

  // The charcoal transform is not on every installation: without it the name finds nothing.
  if (destl::IsClassCreatable(CLSID_CharcoalEffect)) {
    auto charcoal = std::make_shared<MPEffectParam>(&CLSID_CharcoalEffect, EffectKind_PlainEffect);
    charcoal->SetWideString(effects::props::FxType, L"edge_detect");
    prototypes_[L"Charcoal"] = charcoal;
  }

  // Names of one type share one object.
  std::map<int, std::shared_ptr<MPEffectParam>> byType;
  for (const NamedValue& t : kEffectTypes) {
    auto& effect = byType[t.value];
    if (!effect) effect = MakeEffectTypeParam(t.value);
    prototypes_[Widen(t.name)] = effect;
  }

  for (const NamedValue& c : kColours) constants_[c.name] = c.value;
  // Effect types by name; "Gray" stays the colour, the type is reached as "Grey".
  for (const NamedValue& t : kEffectTypes) {
    if (std::strcmp(t.name, "Gray") != 0) constants_[t.name] = t.value;
  }
}

XMLEffectSpecs::~XMLEffectSpecs() = default;

std::shared_ptr<MPEffectParam> XMLEffectSpecs::CloneEffect(const wchar_t* name) const {
  if (name == nullptr) return nullptr;
  auto it = prototypes_.find(name);
  if (it == prototypes_.end()) return nullptr;
  return std::make_shared<MPEffectParam>(*it->second);
}

bool XMLEffectSpecs::IsDebugCaptionOn() const { return debugCaption_ && (GetKeyState(VK_NUMLOCK) & 1) != 0; }

void XMLEffectSpecs::AddDebugCaption(MPEffectParam* effect, const std::string& name, const XmlNode& value) const {
  if (effect == nullptr || name != effects::props::ZebFile || !IsDebugCaptionOn()) return;
  effect->AddSubEffect(MakeDebugCaption(value.GetText()));
}

std::shared_ptr<MPEffectParam> XMLEffectSpecs::ParseStack(const XmlNode& container,
                                                          std::shared_ptr<MPEffectParam> base) {
  if (container.IsNullOrComment()) return base;
  // A sound met before there is a base waits for it; an empty one (a refused unit) still takes
  // away the sound of whatever base follows.
  bool soundPending = false;
  std::shared_ptr<SoundFX> pendingSound;
  const int count = container.GetChildCount();
  for (int i = 0; i < count; ++i) {
    const XmlNode child = container.GetChild(i);
    if (child.IsNullOrComment()) continue;
    if (child.GetName() == L"soundfx") {
      std::shared_ptr<SoundFX> sound = ParseSoundFX(child);
      if (base) {
        base->SetSoundFX(std::move(sound));
      } else {
        pendingSound = std::move(sound);
        soundPending = true;
      }
      continue;
    }
    std::shared_ptr<MPEffectParam> effect = ParseEffect(child);
    if (!effect) continue;
    if (!base) {
      base = std::move(effect);
      if (soundPending) base->SetSoundFX(std::move(pendingSound));
      soundPending = false;
    } else {
      base->AddSubEffect(*effect);
    }
  }
  return base;
}

std::shared_ptr<MPEffectParam> XMLEffectSpecs::ParseEffect(const XmlNode& element) {
  if (element.IsNullOrComment()) return nullptr;
  const std::wstring tag = element.GetName();
  std::shared_ptr<MPEffectParam> effect;
  if (tag == L"effect" || tag == L"transition") {
    const XmlNode clsidNode = element.Select("@clsid");
    if (!clsidNode.IsValid()) return nullptr;
    GUID clsid = GUID_NULL;
    StringToClsid(&clsid, clsidNode.GetTextA().c_str());
    // A text that is no class identifier converts to the null one, which names no transform.
    if (clsid == GUID_NULL) return nullptr;
    effect = std::make_shared<MPEffectParam>(&clsid, tag == L"effect" ? EffectKind_Effect : EffectKind_Transition);
  } else if (tag == L"stack") {
    return ParseStack(element, nullptr);
  } else if (tag == L"blank") {
    return nullptr;
  } else {
    effect = CloneEffect(tag.c_str());
    if (!effect) return nullptr;
  }
  // The range is a share of the span the effect is laid on: one that is not inside [0, 1] with
  // its start no later than its end (or not a number) would put the effect before, after or
  // across its span, and comes from a damaged file.
  const double rangeStart = element.Select("@start").GetDouble(0.0);
  const double rangeEnd = element.Select("@stop").GetDouble(1.0);
  if (!IsShareOfSpan(rangeStart, rangeEnd)) return nullptr;
  effect->SetRange(rangeStart, rangeEnd);
  ReadParams(element, effect.get());
  return effect;
}

void XMLEffectSpecs::ReadParams(const XmlNode& element, MPEffectParam* effect) {
  if (effect == nullptr) return;
  const int count = element.GetChildCount();
  for (int i = 0; i < count; ++i) {
    const XmlNode node = element.GetChild(i);
    if (node.IsValid()) ReadParam(node, *effect);
  }
}

void XMLEffectSpecs::ReadParam(const XmlNode& node, MPEffectParam& effect) {
  const std::string name = node.Select("@name").GetTextA(node.GetName().c_str());
  const XmlNode valueNode = node.Select("@value");
  const XmlNode typeNode = node.Select("@type");
  const bool inferred = !typeNode.IsValid();
  const ParamType type = inferred ? InferredType(node, valueNode) : ParamTypeOf(typeNode.GetTextA());
  AddFrameScaling(node, name, effect);
  if (HasChildElements(node)) {
    ReadKeyframedParam(node, name, type, valueNode, effect);
    return;
  }
  ReadConstantParam(name, type, inferred, valueNode.IsValid() ? valueNode : node, effect);
}

bool XMLEffectSpecs::ReadKeyValue(const XmlNode& value, ParamType type, KeyframeValue* out) const {
  switch (type) {
    case ParamType::Long:
      *out = KeyframeValue(value.GetLong(0));
      return true;
    case ParamType::Float:
    case ParamType::Double:
      *out = KeyframeValue(value.GetDouble(0.0));
      return true;
    case ParamType::Ascii:
      *out = KeyframeValue(value.GetTextA());
      return true;
    case ParamType::Text:
    case ParamType::Path:
      break;
  }
  std::wstring text = value.GetText();
  if (type == ParamType::Path && !ResolveDataPath(folder_, text, &text)) return false;
  *out = KeyframeValue(text);
  return true;
}

void XMLEffectSpecs::ReadKeyframedParam(const XmlNode& node, const std::string& name, ParamType type,
                                        const XmlNode& valueNode, MPEffectParam& effect) const {
  KeyframedParams group(ColumnLetter(type), {name});
  const std::string unit = node.Select("@timeunit").GetTextA();
  if (unit == "secs") group.timesInSeconds = true;
  if (unit == "normalized") group.timesInSeconds = false;
  KeyframeValue first(0);
  if (!ReadKeyValue(valueNode, type, &first)) return;
  group.AddKeyframe(0.0f, 0, {first});
  const int frames = node.GetChildCount();
  for (int k = 0; k < frames; ++k) {
    const XmlNode frame = node.GetChild(k);
    if (!IsElement(frame)) continue;
    const bool jump = frame.GetName() == L"at";
    // Text cannot be interpolated: only its jumps are key frames.
    if (!jump && IsTextType(type)) continue;
    KeyframeValue value(0);
    // One refused value (a path leaving the data folder) drops the whole group.
    if (!ReadKeyValue(frame.Select("@value"), type, &value)) return;
    // So does a key outside the effect: before its start, after its end (a share above 1), or at
    // no time at all.
    const float time = frame.Select("@time").GetFloat(0.0f);
    if (!(time >= 0.0f && (group.timesInSeconds ? std::isfinite(time) : time <= 1.0f))) return;
    group.AddKeyframe(time, jump ? 0 : 1, {value});
  }
  effect.AddKeyframedParams(group);
}

void XMLEffectSpecs::ReadConstantParam(const std::string& name, ParamType type, bool inferred, const XmlNode& value,
                                       MPEffectParam& effect) const {
  AddDebugCaption(&effect, name, value);
  // A named constant (a colour, an effect type) stands for a long.
  if (inferred || type == ParamType::Long) {
    auto constant = constants_.find(value.GetTextA());
    if (constant != constants_.end()) {
      effect.SetLong(name.c_str(), constant->second);
      return;
    }
  }
  switch (type) {
    case ParamType::Long:
      effect.SetLong(name.c_str(), value.GetLong(0));
      return;
    case ParamType::Float:
      effect.SetFloat(name.c_str(), value.GetFloat(0.0f));
      return;
    case ParamType::Double:
      effect.SetDouble(name.c_str(), value.GetDouble(0.0));
      return;
    case ParamType::Ascii:
      effect.SetString(name.c_str(), value.GetTextA().c_str());
      return;
    case ParamType::Text:
    case ParamType::Path:
      break;
  }
  std::wstring text = value.GetText();
  if (type == ParamType::Path && !ResolveDataPath(folder_, text, &text)) return;
  effect.SetWideString(name.c_str(), text.c_str());
}

std::shared_ptr<SoundFX> XMLEffectSpecs::ParseSoundFX(const XmlNode& element) {
  if (element.IsNullOrComment()) return nullptr;
  const double timeScale = element.Select("@timescale").GetDouble(1.0);
  const std::string unit = element.Select("@unit").GetTextA("secs");
  bool smpte = false;
  if (unit == "SMPTE" || unit == "smpte") {
    smpte = true;
  } else if (unit != "secs") {
    return nullptr;
  }
  auto sound = std::make_shared<SoundFX>(folder_, static_cast<float>(smpte ? SmpteToSeconds(timeScale) : timeScale));
  // The stops default to the time scale as written, converted like any written time.
  const float scale = static_cast<float>(timeScale);
  const int count = element.GetChildCount();
  for (int i = 0; i < count; ++i) {
    const XmlNode child = element.GetChild(i);
    // A comment among the sounds is no sound.
    if (child.IsNullOrComment()) continue;
    std::wstring file;
    if (!ResolveDataPath(L"", child.Select("@file").GetText(L""), &file)) continue;
    auto read = [&](const char* attribute, float fallback) {
      const float v = child.Select(attribute).GetFloat(fallback);
      return smpte ? static_cast<float>(SmpteToSeconds(v)) : v;
    };
    SoundSpec spec;
    spec.file = file.c_str();
    spec.start = read("@start", 0.0f);
    spec.fadeIn = read("@fadein", 0.0f);
    spec.fadeOut = read("@fadeout", 0.0f);
    spec.stop = read("@stop", scale);
    spec.mediaStart = read("@mstart", 0.0f);
    spec.mediaStop = read("@mstop", scale);
    spec.pitch = child.Select("@pitch").GetFloat(0.0f);
    spec.gain = DecibelsToGain(child.Select("@volumedb").GetFloat(0.0f));
    // A sound is timed inside its effect: one that would start before it or after its end (the
    // time scale), or whose times are negative or no numbers, comes from a damaged file.
    const float scaleSeconds = smpte ? static_cast<float>(SmpteToSeconds(timeScale)) : scale;
    const bool timed = spec.start >= 0.0f && spec.start <= scaleSeconds && spec.fadeIn >= 0.0f &&
                       spec.fadeOut >= 0.0f && spec.stop >= 0.0f && spec.mediaStart >= 0.0f &&
                       spec.mediaStop >= 0.0f && std::isfinite(spec.fadeIn) && std::isfinite(spec.fadeOut) &&
                       std::isfinite(spec.stop) && std::isfinite(spec.mediaStart) && std::isfinite(spec.mediaStop);
    if (!timed) continue;
    sound->AddSounds(1, &spec);
  }
  return sound;
}
