#include "timeline/Group.h"

namespace destl {

Group::~Group() = default;

}  // namespace destl
