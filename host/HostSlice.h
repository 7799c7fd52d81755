// One slice of a video item as the host analysed it, or a new target descriptor from the
// factory (no features until the engine sets them; setting any gives five components, the
// unset ones 0).
#pragma once

#include "host/HostAnalysisObject.h"
#include "host/Project.h"
#include "interfaces/vxhost.h"

class HostSlice final : public ISlice, public HostAnalysisObject {
 public:
  // Given out once to the caller.
  HostSlice(std::shared_ptr<HostControl> control, SliceData data);

  void Release() override;
  float GetStart() override;
  float GetEnd() override;
  int GetSignatureSize() override;
  void GetSignature(unsigned short* counts) override;
  int GetIndexedValueCount(int which) override;
  int GetFeatureCount() override;
  void GetIndexedValues(int which, float* values) override;
  void GetFeatures(float* features) override;
  void SetFeature2(float value) override;
  void SetFeature3(float value) override;
  void SetFeature4(float value) override;
  void SetFeatures01(float feature0, float feature1) override;

  const SliceData& Data() const { return data_; }

  static constexpr size_t kComponents = 5;

 private:
  ~HostSlice() override = default;
  void Destroy() override { delete this; }
  void SetFeature(size_t index, float value);
  const std::vector<float>* Indexed(int which) const;

  SliceData data_;
};
