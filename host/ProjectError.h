// A project file that cannot be used: one message naming the file, the place in it and the
// problem, as "<file>: at <place>: <problem>".
#pragma once

#include <stdexcept>
#include <string>

class ProjectError : public std::runtime_error {
 public:
  ProjectError(const std::string& file, const std::string& place, const std::string& problem)
      : std::runtime_error(file + ": at " + place + ": " + problem), file_(file), place_(place), problem_(problem) {}

  const std::string& File() const { return file_; }
  // A JSON pointer ("/media/2/type"), "line L, column C" for text that is not JSON, or "file".
  const std::string& Place() const { return place_; }
  const std::string& Problem() const { return problem_; }

 private:
  std::string file_, place_, problem_;
};
