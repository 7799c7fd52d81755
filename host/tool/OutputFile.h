// The documents the tool writes: where they go and how they are written.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/Project.h"

struct stat;

// `given` when not empty; otherwise the project's file name without its extension, followed by
// `suffix` and ".xtl", in the current folder ("holiday.xtl", "holiday-title.xtl").
std::string OutputPath(const std::string& given, const std::string& project, const std::string& suffix);

// The files an output may never be: the project file and the files the project names (its media
// and their description files), and the files the tool depends on (the registry store and its
// lock file, the module of every registered style and text class, and every file at any depth
// inside such a module's data folder: the folder beside it named after it without its extension).
//
// A file is compared both as a file and by its name. As a file: another spelling of the name, a
// hard link or a symbolic link to it is refused as well. By its name: the name made absolute and
// lexically normal (and with the symbolic links of its folders resolved as far as they exist),
// before and after the output's own symbolic links are followed, so that a file the project names
// but that is not there yet is refused too. A place inside a data folder is decided by the folders
// the path really passes through.
class ProtectedFiles {
 public:
  // `drivenModule` is the module that serves the class being driven (named "the style's module"
  // in messages); the other modules are read from the registry. Throws ToolFailure when the
  // registry cannot be read.
  ProtectedFiles(const std::string& projectFile, const Project& project, const std::string& drivenModule);

  // Throws ToolFailure, naming `shown` (the name the user gave), when `name` is one of the files.
  void Refuse(const std::string& shown, const std::string& name) const;
  void Refuse(const std::string& path) const { Refuse(path, path); }
  // The same for the file `opened` describes (a pipe or device opened through the name `path`).
  void RefuseOpened(const std::string& path, const struct stat& opened) const;

 private:
  struct Named {
    std::string file;  // as the project or the registry gives it
    std::string said;  // what the message says it is
  };
  // `target` is the file the name leads to (null: nothing is there).
  void Check(const std::string& shown, const std::string& name, const struct stat* target) const;

  std::vector<Named> files_;
  std::map<std::string, size_t> byName_;  // each name form of a file: the first file of that name
  std::vector<std::string> modules_;  // every registered module, the driven one first
  std::string drivenModule_;
};

// Whether `path` opens the file the standard output (descriptor 1) is: /dev/stdout, /dev/fd/1, or
// any name of the same file (compared as files, by device and inode).
bool IsStandardOutput(const std::string& path);

// Throws ToolFailure when `path` cannot take the document, so that the user hears it before the
// work rather than after it: a folder, a socket, a device or pipe that may not be written, or a
// file whose folder (the folder of the file a symbolic link names) cannot take a new file.
void CheckOutputFolder(const std::string& path);

// Writes `text` to `path` as a command-line tool writes its result:
// - a regular file, or a name where nothing is, is replaced through a temporary file beside it
//   that is renamed over it at the end, so a failed or interrupted write never leaves a
//   half-written file under the name. A replaced file's permission bits are kept (its owner and
//   group too, where the system allows; where the group cannot be kept, the group gets no more
//   than others have); a new file's mode follows the user's umask;
// - a symbolic link is followed (through every link of a chain) and the file it names is
//   replaced so, in that file's folder; the link stays as it is; a link to nothing makes the file
//   it names;
// - a pipe or a device is opened and written directly, never replaced; a pipe that nobody reads
//   yet is waited for, and the wait is announced on the error stream. Only the pipe or device
//   that was looked at is written: one that took its name meanwhile is refused. When it takes no
//   more for a while, the writer waits for room and asks `stopIfInterrupted` meanwhile;
// - a folder or a socket is refused;
// - the standard output (IsStandardOutput) is written through descriptor 1 as it was inherited,
//   whatever file it is, never replaced: a file opened for appending (`>>`) keeps what it held,
//   and a pipe gets the document after what the tool wrote there before. Answers true then, so
//   that the caller sends its own lines to the error stream. A reader that went away ends the
//   command with exit code 1 and no message, as a reader of the standard output ends a pipeline.
// `protectedFiles` are refused again on what is really written: the name the new file is renamed
// to, just before the rename, or the opened pipe or device, or the file descriptor 1 is. Every write, sync and close is
// checked; a write past the file-size limit or into a pipe without a reader fails with its reason
// rather than ending the process by a signal.
// `stopIfInterrupted` (when given) throws to stop the write; `begun` says whether a part of the
// document may already have been read (from a pipe or device). It is asked before anything of the
// document can be seen (before the rename, before a pipe or device is opened, and at each try
// while a pipe waits for its reader; a throw there writes nothing), and while a pipe or device
// takes no more of it (a throw there writes nothing more). Throws ToolFailure.
bool WriteOutput(const std::string& path, const std::string& text, const ProtectedFiles& protectedFiles,
                 const std::function<void(bool begun)>& stopIfInterrupted = {});
