#include "host/StandInTransforms.h"

#include <algorithm>
#include <string>

#include "effects/TransformProperties.h"
#include "interfaces/EffectClassIds.h"
#include "platform/des/Automation.h"

namespace {

template <std::size_t N>
std::vector<const char*> Names(const char* const (&own)[N]) {
  // The transform's own names come first and the timing names are appended, so a transform with N
  // own names knows N plus the timing count.
  std::vector<const char*> v(std::begin(own), std::end(own));
  v.insert(v.end(), std::begin(effects::props::kTimingNames), std::end(effects::props::kTimingNames));
  return v;
}

std::vector<const char*> TimingOnly() {
  return {std::begin(effects::props::kTimingNames), std::end(effects::props::kTimingNames)};
}

// The property names each transform knows beyond the timing ones; a transform not listed knows
// only those.
std::vector<const char*> PropertiesOf(const CLSID& clsid) {
  namespace p = effects::props;
  if (clsid == CLSID_ZebEffect) return Names(p::kZebEffectNames);
  if (clsid == CLSID_TextEffect) return Names(p::kTextEffectNames);
  if (clsid == CLSID_PictureEffect) return Names(p::kPictureEffectNames);
  if (clsid == CLSID_TypedEffect) return Names(p::kTypedEffectNames);
  if (clsid == CLSID_CharcoalEffect) return Names(p::kCharcoalEffectNames);
  return TimingOnly();
}

}  // namespace

const std::vector<StandInTransform>& StandInTransforms() {
  // One stand-in per row of the class identifier table.
  static const std::vector<StandInTransform> table = [] {
    std::vector<StandInTransform> rows;
    // A class that PropertiesOf does not match gets only the timing names.
    for (const ClsidConstant& row : kEffectClassIds) rows.push_back({row.name, row.clsid, PropertiesOf(row.clsid)});
    return rows;
  }();
  return table;
}

void RegisterStandInTransforms(const std::vector<CLSID>& leaveOut) {
  for (const StandInTransform& t : StandInTransforms()) {
    // A left-out class is revoked rather than merely skipped, so one registered by an earlier call
    // stops answering.
    if (std::find(leaveOut.begin(), leaveOut.end(), t.clsid) != leaveOut.end()) {
      CoRevokeInProcClass(t.clsid);
      continue;
    }
    // The stored C strings are copied into std::string values for the property class.
    CoRegisterInProcClass(t.clsid, NamedPropertyClass(std::vector<std::string>(t.properties.begin(),
                                                                               t.properties.end())));
  }
}

void RevokeStandInTransforms() {
  for (const StandInTransform& t : StandInTransforms()) CoRevokeInProcClass(t.clsid);
}
