/*
 * Answers the slice interface from one SliceData held by value. The getters copy the signature,
 * features and indexed lists into caller buffers, and the setters write features through
 * SetFeature. Every interface call first passes its own name to Control().Enter. A caller sizes
 * each buffer with the matching size or count call before it asks for the copy.
 */
#include "host/HostSlice.h"

#include <algorithm>

HostSlice::HostSlice(std::shared_ptr<HostControl> control, SliceData data)
    : HostAnalysisObject(std::move(control), "ISlice", false), data_(std::move(data)) {
  GiveOut();
}

void HostSlice::Release() {
  Control().Enter("ISlice::Release");
  ReleaseOnce();
}

float HostSlice::GetStart() {
  Control().Enter("ISlice::GetStart");
  return data_.start;
}

float HostSlice::GetEnd() {
  Control().Enter("ISlice::GetEnd");
  return data_.end;
}

int HostSlice::GetSignatureSize() {
  Control().Enter("ISlice::GetSignatureSize");
  return static_cast<int>(data_.signature.size());
}

void HostSlice::GetSignature(unsigned short* counts) {
  Control().Enter("ISlice::GetSignature");
  // The buffer must hold GetSignatureSize() entries; a null buffer is skipped rather than written.
  if (counts) std::copy(data_.signature.begin(), data_.signature.end(), counts);
}

const std::vector<float>* HostSlice::Indexed(int which) const {
  // Refuses a negative or past-the-end `which`: with two indexed lists, which 2 gives null, so its
  // count is 0 and its copy writes nothing.
  if (which < 0 || static_cast<size_t>(which) >= data_.indexedValues.size()) return nullptr;
  return &data_.indexedValues[static_cast<size_t>(which)];
}

int HostSlice::GetIndexedValueCount(int which) {
  Control().Enter("ISlice::GetIndexedValueCount");
  const std::vector<float>* v = Indexed(which);
  return v ? static_cast<int>(v->size()) : 0;
}

int HostSlice::GetFeatureCount() {
  Control().Enter("ISlice::GetFeatureCount");
  return static_cast<int>(data_.features.size());
}

void HostSlice::GetIndexedValues(int which, float* values) {
  Control().Enter("ISlice::GetIndexedValues");
  const std::vector<float>* v = Indexed(which);
  if (v && values) std::copy(v->begin(), v->end(), values);
}

void HostSlice::GetFeatures(float* features) {
  Control().Enter("ISlice::GetFeatures");
  if (features) std::copy(data_.features.begin(), data_.features.end(), features);
}

void HostSlice::SetFeature(size_t index, float value) {
  // The first set on a shorter feature list pads it with zeros to kComponents, so setting feature
  // 3 on an empty slice gives {0, 0, 0, v, 0}; a list already five or longer keeps its length and
  // values.
  if (data_.features.size() < kComponents) data_.features.resize(kComponents, 0.0f);
  data_.features[index] = value;
}

void HostSlice::SetFeature2(float value) {
  Control().Enter("ISlice::SetFeature2");
  SetFeature(2, value);
}

void HostSlice::SetFeature3(float value) {
  Control().Enter("ISlice::SetFeature3");
  SetFeature(3, value);
}

void HostSlice::SetFeature4(float value) {
  Control().Enter("ISlice::SetFeature4");
  SetFeature(4, value);
}

void HostSlice::SetFeatures01(float feature0, float feature1) {
  Control().Enter("ISlice::SetFeatures01");
  // Both go through the same padding, feature 0 first.
  SetFeature(0, feature0);
  SetFeature(1, feature1);
}
