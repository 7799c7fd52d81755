/*
 * Forwards each call to the host slice obtained through Get(). When there is none, the getters
 * return -1.0 or an empty list and the setters do nothing.
 */
#include "construction/Slice.h"

#include "construction/HostLists.h"
#include "construction/InterfaceFactory.h"

namespace constr {

float Slice::GetStart() {
  ISlice* s = Get();
  return s ? s->GetStart() : -1.0f;
}

float Slice::GetEnd() {
  ISlice* s = Get();
  return s ? s->GetEnd() : -1.0f;
}

void Slice::SetFeature2(float value) {
  if (ISlice* s = Get()) s->SetFeature2(value);
}

void Slice::SetFeature3(float value) {
  if (ISlice* s = Get()) s->SetFeature3(value);
}

void Slice::SetFeature4(float value) {
  if (ISlice* s = Get()) s->SetFeature4(value);
}

void Slice::SetFeatures01(float feature0, float feature1) {
  if (ISlice* s = Get()) s->SetFeatures01(feature0, feature1);
}

std::vector<unsigned short> Slice::GetSignature() {
  ISlice* s = Get();
  if (!s) return {};
  // Each list reader first asks the host for a count, then lets the host fill a buffer of that
  // size through hostlists::Read.
  return hostlists::Read<unsigned short>([&] { return s->GetSignatureSize(); },
                                         [&](unsigned short* buf) { s->GetSignature(buf); });
}

std::vector<float> Slice::GetFeatures() {
  ISlice* s = Get();
  if (!s) return {};
  return hostlists::Read<float>([&] { return s->GetFeatureCount(); }, [&](float* buf) { s->GetFeatures(buf); });
}

// The count and the values are both asked for with the same `which`.
std::vector<float> Slice::GetIndexedValues(int which) {
  ISlice* s = Get();
  if (!s) return {};
  return hostlists::Read<float>([&] { return s->GetIndexedValueCount(which); },
                                [&](float* buf) { s->GetIndexedValues(which, buf); });
}

}  // namespace constr
