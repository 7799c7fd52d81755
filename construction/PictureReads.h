// The reason a construction fails with when the process runs short of something while it reads
// the user's pictures: a picture that could not be read for that is no fault of the picture.
#pragma once

#include <string>
#include <utility>

#include "framework/EngineFailure.h"
#include "platform/imaging/Imaging.h"

namespace constr {

// Runs `body`, which reads pictures, and gives its result. Memory running out becomes
// OutOfMemoryIn("out of memory while the pictures were read"), file descriptors running out an
// EngineFailure ("too many open files while the pictures were read").
template <class Body>
decltype(auto) ReadingPictures(Body&& body) {
  try {
    return NamingOutOfMemory("out of memory while the pictures were read", std::forward<Body>(body));
  } catch (const imaging::ResourceRefused& e) {
    throw EngineFailure(std::string(e.Shortage()) + " while the pictures were read");
  }
}

}  // namespace constr
