// The parameter of the maker's own effect transforms: an effect or transition named by its class
// identifier and described entirely by named, typed property values. It carries constant values
// (long, float, double, text), key-framed groups of values, scaling rules that turn fractions into
// pixel sizes of the output, a sub-range of the span of the node it is applied to, the automatic
// timing properties "Duration", "Progress" and "ProgressStep", nested sub-effects (held by value)
// and optional sounds shared between copies.
//
// Property names are narrow text, compared exactly; each map keeps one value per name (setting a
// name again replaces its value) and writes its names in ascending order.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effects/KeyframedParams.h"
#include "effects/ParamScaling.h"
#include "effects/SoundFX.h"
#include "platform/com/Com.h"
#include "platform/des/Des.h"
#include "timeline/FileEffectParam.h"
#include "timeline/SrcClip.h"

// The kind argument of MPEffectParam(clsid, kind): effect or transition, with or without the
// automatic "Progress" and "Duration".
enum EffectKind : int {
  EffectKind_Effect = 0,                 // effect, automatic Progress and Duration
  EffectKind_Transition = 1,             // transition, automatic Progress and Duration
  EffectKind_PlainEffect = 2,            // effect without them
  EffectKind_PlainTransition = 3,        // transition without them
};

class MPEffectParam : public destl::FileEffectParam {
 public:
  // The kinds as EffectKind describes them.
  MPEffectParam(const GUID* clsid, EffectKind kind);
  // An effect without automatic properties.
  explicit MPEffectParam(const GUID* clsid);
  // An effect or a transition as the kind says, with the two automatic flags as given in place of
  // the kind's own; no automatic ProgressStep.
  MPEffectParam(const GUID* clsid, EffectKind kind, bool automaticProgress, bool automaticDuration);
  // Copies everything; the sound is shared, not copied.
  MPEffectParam(const MPEffectParam& other);
  MPEffectParam& operator=(const MPEffectParam& other);
  ~MPEffectParam() override;

  // A copy typed as what it is, so callers holding an MPEffectParam need no downcast.
  MPEffectParam* Clone() const override;

  // Stores the class identifier, its text form (as the identifier text and as the name), the
  // transition flag and the three automatic flags, and resets the range to 0 .. 1.
  void SetEffect(const GUID* clsid, int transitionFlag, bool automaticProgress, bool automaticProgressStep,
                 bool automaticDuration);

  void SetLong(const char* name, LONG value);
  void SetInt(const char* name, int value) { SetLong(name, value); }
  void SetFloat(const char* name, float value);
  void SetDouble(const char* name, double value);
  // The value is widened with the ANSI code page.
  void SetString(const char* name, const char* value);
  void SetWideString(const char* name, const wchar_t* value);
  // Appends a copy.
  void AddKeyframedParams(const KeyframedParams& group);
  // Appends a copy.
  void AddSubEffect(const MPEffectParam& effect);
  // Adds the rules whose names are not yet present; a name already present keeps its rule.
  void SetScalings(const std::map<std::string, ParamScaling>& scalings);
  // Replaces the sound; an empty pointer removes it (from this object only).
  void SetSoundFX(std::shared_ptr<SoundFX> sound);
  // The part of the node's span the effect occupies, as fractions (0 .. 1 after SetEffect).
  void SetRange(double start, double end);
  // Moves the effect, with its sub-effects at every depth, into the part start .. end of the span
  // it is applied to: each range r becomes (1 - r) x start + r x end. Sub-effects are timed over
  // the same span as the effect that holds them, so the one map serves the whole stack.
  void NarrowRange(double start, double end);
  // A copy of the rule for the name, or the absent rule (mode 0, all bounds 0).
  ParamScaling GetScaling(const std::string& name) const;

  // Times the node to the effect's range of its span and writes every property through one
  // property setter, in a fixed order: picture properties, "Duration", "Progress",
  // "ProgressStep", longs, floats, doubles, texts, key-framed groups; then creates a node for
  // every sub-effect (on the composition that holds the parent's track when this effect is a
  // transition). The parent may be null: then no sub-effect is created. Always S_OK.
  HRESULT ApplyTo(IAMTimeline* timeline, IAMTimelineObj* parent, IAMTimelineObj* node,
                  const destl::RenderParams* params) override;

  // The output frame duration in seconds, from group 0's video format; false when it cannot be
  // read.
  static bool GetFrameDuration(IAMTimeline* timeline, float* seconds);

  // Appends the sound clips of this effect (over its range of [start, end]) and of its
  // sub-effects (each over its own range of the whole [start, end]); no clip reaches past limit.
  void PlaceSoundFX(std::vector<destl::SrcClip>& clips, float start, float end, float limit) const;

  // Read access.
  const GUID& GetClsid() const { return clsid_; }
  double GetRangeStart() const { return rangeStart_; }
  double GetRangeEnd() const { return rangeEnd_; }
  bool HasAutomaticProgress() const { return autoProgress_; }
  bool HasAutomaticProgressStep() const { return autoProgressStep_; }
  bool HasAutomaticDuration() const { return autoDuration_; }
  const std::map<std::string, LONG>& GetLongs() const { return longs_; }
  const std::map<std::string, float>& GetFloats() const { return floats_; }
  const std::map<std::string, double>& GetDoubles() const { return doubles_; }
  const std::map<std::string, Bstr>& GetTexts() const { return texts_; }
  const std::vector<KeyframedParams>& GetKeyframedParams() const { return groups_; }
  const std::vector<MPEffectParam>& GetSubEffects() const { return subEffects_; }
  const std::map<std::string, ParamScaling>& GetScalings() const { return scalings_; }
  const std::shared_ptr<SoundFX>& GetSoundFX() const { return sound_; }

 private:
  // Times the node to the effect's range and writes every property; the node's span before the
  // timing goes to nodeStart and nodeStop.
  void WriteProperties(IAMTimeline* timeline, IAMTimelineObj* node, const destl::RenderParams* params,
                       double* nodeStart, double* nodeStop) const;
  // The constant values: longs, then floats and doubles mapped by their scaling rules, then texts.
  void WriteConstants(destl::ParamProperties& props, int width, int height, double rootArea) const;
  // A node for every sub-effect over the parent's span [nodeStart, nodeStop].
  void ApplySubEffects(IAMTimeline* timeline, IAMTimelineObj* parent, double nodeStart, double nodeStop,
                       const destl::RenderParams* params);

  std::map<std::string, LONG> longs_;
  std::map<std::string, float> floats_;
  std::map<std::string, double> doubles_;
  std::map<std::string, Bstr> texts_;
  std::vector<KeyframedParams> groups_;
  std::vector<MPEffectParam> subEffects_;
  double rangeStart_ = 0.0;
  double rangeEnd_ = 1.0;
  std::map<std::string, ParamScaling> scalings_;
  bool autoProgress_ = false;
  bool autoProgressStep_ = false;
  bool autoDuration_ = false;
  std::shared_ptr<SoundFX> sound_;
  GUID clsid_ = GUID_NULL;
};

// The composition under `composition` (itself included) that holds `target` among its direct
// layers, or null.
ComPtr<IAMTimelineComp> FindCompositionOf(IAMTimelineComp* composition, IAMTimelineObj* target);
