// Reads a project file (JSON) into a Project. A file that is not JSON, lacks a required field,
// holds a value of the wrong kind or out of range, a series out of time order or an unknown
// media type is refused with a ProjectError; nothing of a refused file is returned. So is a file
// that asks for more work than the limits below.
#pragma once

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "host/Project.h"

// Memory that ran out while a project file was read: a std::bad_alloc whose text names the file
// ("out of memory while the project file 'p.json' was read").
class ProjectOutOfMemory : public std::bad_alloc {
 public:
  explicit ProjectOutOfMemory(const std::string& file)
      : text_("out of memory while the project file '" + file + "' was read") {}
  const char* what() const noexcept override { return text_.what(); }

 private:
  std::runtime_error text_;  // copied without allocating, as an exception must be
};

class ProjectReader {
 public:
  // The most work a file may ask of the host: beats made from a tempo, over all tracks together;
  // and the points of one laid series (beats, events, tempo or levels), each track's points that
  // one laying carries times the layings over the music duration.
  static constexpr size_t kMaxGeneratedBeats = 1000000;
  static constexpr size_t kMaxLaidPoints = 1000000;

  // Called now and then while a file is read (before every chunk of the file, every thousand or
  // so values parsed); what it throws ends the reading and passes out as it is (a std::bad_alloc
  // as the ProjectOutOfMemory below). Lets a caller stop the reading of a large file at once,
  // when its user interrupts it.
  using Checkpoint = std::function<void()>;

  // Reads and checks the file; relative media paths are resolved against its folder. Memory
  // running out while the file is read and checked throws ProjectOutOfMemory.
  static Project ReadFile(const std::string& path, const Checkpoint& checkpoint = {});

  // Checks a project text. `name` names it in messages; relative media paths are resolved
  // against `baseFolder`. Memory running out throws ProjectOutOfMemory naming `name`.
  static Project Parse(const std::string& text, const std::string& name, const std::string& baseFolder,
                       const Checkpoint& checkpoint = {});

 private:
  static Project ParseText(const std::string& text, const std::string& name, const std::string& baseFolder,
                           const Checkpoint& checkpoint);
  static Project ReadWholeFile(const std::string& path, const Checkpoint& checkpoint);
};
