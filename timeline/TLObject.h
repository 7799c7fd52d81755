// Common root of the node classes of the timeline model. It carries no state; its only purpose is
// a virtual destructor shared by tracks, effects, compositions and groups.
#pragma once

namespace destl {

class TLObject {
 public:
  virtual ~TLObject() = 0;

 protected:
  TLObject() = default;
  TLObject(const TLObject&) = default;
  TLObject& operator=(const TLObject&) = default;
};

}  // namespace destl
