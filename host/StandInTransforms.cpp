#include "host/StandInTransforms.h"

#include <algorithm>
#include <string>

#include "effects/ClsidConstants.h"
#include "effects/TransformProperties.h"
#include "platform/des/automation.h"

namespace {

template <std::size_t N>
std::vector<const char*> Names(const char* const (&own)[N]) {
  std::vector<const char*> v(std::begin(own), std::end(own));
  v.insert(v.end(), std::begin(effects::props::kTimingNames), std::end(effects::props::kTimingNames));
  return v;
}

std::vector<const char*> TimingOnly() {
  return {std::begin(effects::props::kTimingNames), std::end(effects::props::kTimingNames)};
}

}  // namespace

const std::vector<StandInTransform>& StandInTransforms() {
  namespace p = effects::props;
  static const std::vector<StandInTransform> table = {
      {"CLSID_ZebEffect", CLSID_ZebEffect, Names(p::kZebEffectNames)},
      {"CLSID_TextEffect", CLSID_TextEffect, Names(p::kTextEffectNames)},
      {"CLSID_PictureEffect", CLSID_PictureEffect, Names(p::kPictureEffectNames)},
      {"CLSID_TypedEffect", CLSID_TypedEffect, Names(p::kTypedEffectNames)},
      {"CLSID_CartoonEffect", CLSID_CartoonEffect, TimingOnly()},
      {"CLSID_NeonEffect", CLSID_NeonEffect, TimingOnly()},
      {"CLSID_FilmNoirEffect", CLSID_FilmNoirEffect, TimingOnly()},
      {"CLSID_PencilDrawingEffect", CLSID_PencilDrawingEffect, TimingOnly()},
      {"CLSID_WaterColorEffect", CLSID_WaterColorEffect, TimingOnly()},
      {"CLSID_CharcoalEffect", CLSID_CharcoalEffect, Names(p::kCharcoalEffectNames)},
  };
  return table;
}

void RegisterStandInTransforms(const std::vector<CLSID>& leaveOut) {
  for (const StandInTransform& t : StandInTransforms()) {
    if (std::find(leaveOut.begin(), leaveOut.end(), t.clsid) != leaveOut.end()) {
      CoRevokeInProcClass(t.clsid);
      continue;
    }
    CoRegisterInProcClass(t.clsid, NamedPropertyClass(std::vector<std::string>(t.properties.begin(),
                                                                               t.properties.end())));
  }
}

void RevokeStandInTransforms() {
  for (const StandInTransform& t : StandInTransforms()) CoRevokeInProcClass(t.clsid);
}
