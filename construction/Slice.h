// Holder of one host slice: a stretch of a video item, or a target descriptor made through the
// host's factory.
#pragma once

#include <vector>

#include "construction/AnalysisHolder.h"
#include "interfaces/vxhost.h"

namespace constr {

class Slice : public FactoryHolder<ISlice, &IVXInterfaceObjectFactory::CreateSlice> {
 public:
  Slice() = default;
  // Takes the object over, as Reset does.
  explicit Slice(ISlice* object) { Reset(object); }

  // Lazy: -1.0 when no object can be had.
  float GetStart();
  float GetEnd();
  void SetFeature2(float value);
  void SetFeature3(float value);
  void SetFeature4(float value);
  // Components 0 and 1, passed in this order.
  void SetFeatures01(float feature0, float feature1);
  // Lazy: empty when no object can be had.
  std::vector<unsigned short> GetSignature();
  std::vector<float> GetFeatures();
  std::vector<float> GetIndexedValues(int which);
};

}  // namespace constr
