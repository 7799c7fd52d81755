// Builds the property setter of one editing-services node: properties are begun one after the
// other, each with its first value at time 0, filled with further timed values, and handed to
// the setter when the next one begins; Commit hands over the last one and attaches the setter to
// the node. A builder on which nothing was begun attaches nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/des/Des.h"

namespace destl {

class ParamProperties {
 public:
  // Keeps a reference to the node and creates the setter; without a setter nothing is written.
  explicit ParamProperties(IAMTimelineObj* target);
  virtual ~ParamProperties();
  ParamProperties(const ParamProperties&) = delete;
  ParamProperties& operator=(const ParamProperties&) = delete;

  // Each begin hands the property being built to the setter, then starts `name` with `value`
  // at time 0 without interpolation. Text values are copied. All return 0.
  int BeginString(const char* name, BSTR value);
  int BeginInt(const char* name, int value);
  int BeginFloat(const char* name, float value);
  int BeginDouble(const char* name, double value);

  // Append one value to the property being built. All return 0.
  int AddString(REFERENCE_TIME time, BSTR value, bool interpolate);
  int AddInt(REFERENCE_TIME time, int value, bool interpolate);
  int AddFloat(REFERENCE_TIME time, float value, bool interpolate);
  int AddDouble(REFERENCE_TIME time, double value, bool interpolate);

  // Hands the last property to the setter and attaches the setter to the node; nothing when no
  // property was begun. Returns the result of attaching (S_OK when nothing was attached).
  HRESULT Commit();

  // Size of the value buffer (260 at first, doubled whenever it fills).
  std::size_t ValueCapacity() const { return values_.size(); }
  bool HasSetter() const { return setter_ != nullptr; }

 private:
  HRESULT Flush();
  void Begin(const char* name);
  DEXTER_VALUE* Append(REFERENCE_TIME time, bool interpolate);

  ComPtr<IAMTimelineObj> target_;
  ComPtr<IPropertySetter> setter_;
  Bstr currentName_;
  bool begun_ = false;      // a property is being built
  bool committed_ = false;  // values after the commit are dropped
  int valueCount_ = 0;
  DEXTER_PARAM header_{};
  std::vector<DEXTER_VALUE> values_;
};

}  // namespace destl
