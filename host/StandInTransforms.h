// Stand-ins for the maker's effect transforms, which live outside the deliverables. The host
// registers them so that a style's two probes of a transform (can the class be created as an
// automation object; does it know a property name) answer as on a full installation. Each
// stand-in knows the property names the system hands to that transform, plus the automatic
// timing properties every transform takes.
#pragma once

#include <vector>

#include "platform/com/Com.h"

struct StandInTransform {
  const char* name;  // the class constant's name, e.g. "CLSID_TextEffect"
  CLSID clsid;
  std::vector<const char*> properties;
};

// The ten transforms and their property names.
const std::vector<StandInTransform>& StandInTransforms();

// Registers every stand-in except those in `leaveOut` (which are revoked if registered), so a
// test can stand for an installation that lacks a transform.
void RegisterStandInTransforms(const std::vector<CLSID>& leaveOut = {});
// Removes every stand-in from the class table.
void RevokeStandInTransforms();
