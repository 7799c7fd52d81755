// Reads a project file (JSON) into a Project. A file that is not JSON, lacks a required field,
// holds a value of the wrong kind or out of range, a series out of time order or an unknown
// media type is refused with a ProjectError; nothing of a refused file is returned.
#pragma once

#include <string>

#include "host/Project.h"

class ProjectReader {
 public:
  // Reads and checks the file; relative media paths are resolved against its folder.
  static Project ReadFile(const std::string& path);

  // Checks a project text. `name` names it in messages; relative media paths are resolved
  // against `baseFolder`.
  static Project Parse(const std::string& text, const std::string& name, const std::string& baseFolder);
};
