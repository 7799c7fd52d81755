#include "timeline/TLObject.h"

namespace destl {

TLObject::~TLObject() = default;

}  // namespace destl
