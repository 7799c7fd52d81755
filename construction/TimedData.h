// Holder of one host series of (time, value) points.
#pragma once

#include <vector>

#include "construction/AnalysisHolder.h"
#include "interfaces/vxhost.h"

namespace constr {

class TimedData : public FactoryHolder<ITimedData, &IVXInterfaceObjectFactory::CreateTimedData> {
 public:
  TimedData() = default;
  // Takes the object over, as Reset does.
  explicit TimedData(ITimedData* object) { Reset(object); }

  // Lazy: 0.0 when no object can be had.
  float ValueAt(float t);
  // Existing only: empty when the holder is empty.
  std::vector<float> GetTimes() const;
  std::vector<float> GetValues() const;
};

}  // namespace constr
