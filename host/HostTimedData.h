// A series of (time, value) points handed out by the host: one of a track's series laid on the
// timeline, or a new empty one from the factory.
#pragma once

#include "host/HostAnalysisObject.h"
#include "host/Project.h"
#include "interfaces/vxhost.h"

class HostTimedData final : public ITimedData, public HostAnalysisObject {
 public:
  // Given out once to the caller.
  HostTimedData(std::shared_ptr<HostControl> control, TimedSeries series);

  void Release() override;
  // Linear between points, the first or last value outside them, 0 with no point.
  float ValueAt(float t) override;
  // An index outside the series gives (0, 0).
  void GetPoint(int index, float* time, float* value) override;
  int GetCount() override;
  void GetTimes(float* times) override;
  void GetValues(float* values) override;

  const TimedSeries& Series() const { return series_; }

 private:
  ~HostTimedData() override = default;
  void Destroy() override { delete this; }
  TimedSeries series_;
};
