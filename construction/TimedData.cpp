/*
 * Reads one host series of (time, value) points: ValueAt goes through Get and gives 0 without an
 * object, while GetTimes and GetValues use only an object already held and give empty lists
 * otherwise.
 */
#include "construction/TimedData.h"

#include "construction/HostLists.h"
#include "construction/InterfaceFactory.h"

namespace constr {

float TimedData::ValueAt(float t) {
  ITimedData* d = Get();
  return d ? d->ValueAt(t) : 0.0f;
}

std::vector<float> TimedData::GetTimes() const {
  ITimedData* d = object_.get();
  if (!d) return {};
  return hostlists::Read<float>([&] { return d->GetCount(); }, [&](float* buf) { d->GetTimes(buf); });
}

std::vector<float> TimedData::GetValues() const {
  ITimedData* d = object_.get();
  if (!d) return {};
  return hostlists::Read<float>([&] { return d->GetCount(); }, [&](float* buf) { d->GetValues(buf); });
}

}  // namespace constr
