// The Kovrid style: cuts on an eleven-beat pattern, media placed by the generic engine, and over
// the whole movie a fixed sequence of animated clips, flashes of colour on strong music events and
// a closing fade. Its parameters (flashes, fade) come from "Y31902_Kovrid.spec" in the data
// folder, read again at every Initialize.
#pragma once

#include <memory>

#include "effects/MPEffectParam.h"
#include "style/GenericStyle.h"
#include "support/XmlDocument.h"
#include "support/XmlNode.h"

namespace style {

class Kovrid : public GenericStyle {
 public:
  static constexpr float kStyleValue = 110.0f;
  static constexpr const wchar_t* kParameterFile = L"Y31902_Kovrid.spec";
  // The clip that closes the movie; sequence clips are "000" to "016", transition clips "000t"
  // to "015t".
  static constexpr const char* kEndingClip = "017_end";
  static constexpr int kSequenceClips = 17;
  // The most flash variants one construction makes: far more than a data folder needs (the
  // shipped file asks for 24), while a damaged "NumVariants" cannot make a construction run and
  // allocate without end. A larger value makes this many.
  static constexpr int kMaxFlashVariants = 300;

  // The "Flashes" parameters with their defaults filled in.
  struct FlashSettings {
    bool present = false;   // without the element no flashes are made
    float rate = 10.0f;     // music events per minute that receive a flash
    int numVariants = 30;   // flash variants made per construction, at most kMaxFlashVariants
    float size = 0.2f;      // scale of every flash
    float clearRegionX = 0.6f;  // width of the central band the flashes keep clear, per axis
    float clearRegionY = 0.6f;
  };
  // The "FadeToColorEnding" parameters with their defaults filled in.
  struct FadeSettings {
    float mixNonlinearity = -1.0f;
    float endPoint = 0.3f;   // where inside the ending clip the fade is complete (0..1 of it)
    float duration = 10.0f;  // seconds
  };

  Kovrid();
  ~Kovrid() override;

  FlashSettings ReadFlashSettings() const;
  FadeSettings ReadFadeSettings() const;

  // The closing fade over [a, b], the ending clip starting at s: "Mix" 1 until
  // v = max(a, u - duration), falling to 0 at u = s + (b - s) x endPoint, 0 to b.
  static std::shared_ptr<MPEffectParam> MakeClosingFade(float a, float b, float s, const FadeSettings& fade);

  // The parameters node of the loaded parameter file (empty when it is missing).
  const XmlNode& GetParameters() const { return parameters_; }

 protected:
  void SetupStyle() override;
  void ComposeEffects(IVXAppInfo* appInfo, WorkLists& lists) override;

  // The clip sequence, the flashes and the closing fade, then the generic compositors, whose
  // output goes in front. Changes the cut, media and transition lists in place.
  void ComposeClipSequence(IVXAppInfo* appInfo, WorkLists& lists);
  // Replaces the one-off compositor's flash variants by a fresh set and sets its event rate.
  void AddFlashes();

 private:
  XmlDocument document_;
  XmlNode parameters_;
};

}  // namespace style
