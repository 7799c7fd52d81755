/*
 * Wraps one TimedSeries given to the caller at construction; each interface call passes its name
 * to Control().Enter and then only reads the held series.
 */
#include "host/HostTimedData.h"

#include <algorithm>

HostTimedData::HostTimedData(std::shared_ptr<HostControl> control, TimedSeries series)
    : HostAnalysisObject(std::move(control), "ITimedData", false), series_(std::move(series)) {
  GiveOut();
}

void HostTimedData::Release() {
  Control().Enter("ITimedData::Release");
  ReleaseOnce();
}

float HostTimedData::ValueAt(float t) {
  Control().Enter("ITimedData::ValueAt");
  // With points (0, 100) and (10, 120), t = 5 gives 110, t = 12 gives 120.
  return series_.ValueAt(t);
}

void HostTimedData::GetPoint(int index, float* time, float* value) {
  Control().Enter("ITimedData::GetPoint");
  bool valid = index >= 0 && static_cast<size_t>(index) < series_.times.size();
  if (time) *time = valid ? series_.times[static_cast<size_t>(index)] : 0.0f;
  if (value) *value = valid ? series_.values[static_cast<size_t>(index)] : 0.0f;
}

int HostTimedData::GetCount() {
  Control().Enter("ITimedData::GetCount");
  return static_cast<int>(series_.times.size());
}

void HostTimedData::GetTimes(float* times) {
  Control().Enter("ITimedData::GetTimes");
  // The buffer must hold GetCount() floats, as must the one given to GetValues.
  if (times) std::copy(series_.times.begin(), series_.times.end(), times);
}

void HostTimedData::GetValues(float* values) {
  Control().Enter("ITimedData::GetValues");
  if (values) std::copy(series_.values.begin(), series_.values.end(), values);
}
