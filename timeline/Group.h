// Abstract base of the two output groups of a TimeLine (video and audio format).
#pragma once

#include "timeline/TLObject.h"

namespace destl {

class Group : public TLObject {
 public:
  ~Group() override = 0;

 protected:
  Group() = default;
  Group(const Group&) = default;
  Group& operator=(const Group&) = default;
};

}  // namespace destl
