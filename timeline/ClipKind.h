// What a source clip is. Music and Sound clips are rendered without the check against the output
// group and without their clip effects; Sound clips never carry a user ID.
#pragma once

namespace destl {

enum class ClipKind : int {
  Default = 0,
  Color = 1,
  Media = 2,
  Music = 4,
  Sound = 16,
};

}  // namespace destl
