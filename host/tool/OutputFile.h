// The documents the tool writes: where they go and how they are written.
#pragma once

#include <functional>
#include <string>

#include "host/Project.h"

// `given` when not empty; otherwise the project's file name without its extension, followed by
// `suffix` and ".xtl", in the current folder ("holiday.xtl", "holiday-title.xtl").
std::string OutputPath(const std::string& given, const std::string& project, const std::string& suffix);

// Throws ToolFailure when `path` is the project file (`projectFile`) or a file the project names
// (its media and their description files): the files themselves are compared, so another
// spelling of the name, a hard link or a symbolic link to one of them is refused as well.
void RefuseTheProjectsOwnFiles(const std::string& path, const std::string& projectFile, const Project& project);

// Throws ToolFailure when `path` is a file the tool itself depends on: the registry store, the
// module `modulePath` that serves the class being driven, or a file at any depth inside that
// module's data folder (the folder beside it named after it without its extension). Files are
// compared as above, and a place inside the data folder by the folders the path really passes
// through, so no spelling or link reaches them either.
void RefuseTheToolsOwnFiles(const std::string& path, const std::string& modulePath);

// Throws ToolFailure when `path` cannot take the document, so that the user hears it before the
// work rather than after it: a folder, a socket, a device or pipe that may not be written, or a
// file whose folder (the folder of the file a symbolic link names) cannot take a new file.
void CheckOutputFolder(const std::string& path);

// Writes `text` to `path` as a command-line tool writes its result:
// - a regular file, or a name where nothing is, is replaced through a temporary file beside it
//   that is renamed over it at the end, so a failed or interrupted write never leaves a
//   half-written file under the name; the new file's mode follows the user's umask;
// - a symbolic link is followed (through every link of a chain) and the file it names is
//   replaced so, in that file's folder; the link stays as it is; a link to nothing makes the file
//   it names;
// - a pipe or a device is opened and written directly, never replaced; a pipe that nobody reads
//   yet is waited for, and the wait is announced on the error stream;
// - a folder or a socket is refused.
// Every write, sync and close is checked. `beforeCommit` (when given) runs before anything of the
// document can be seen: before the rename, or before a pipe or device is opened (and again at each
// try while a pipe waits for its reader). A throw there writes nothing. Throws ToolFailure.
void WriteOutput(const std::string& path, const std::string& text, const std::function<void()>& beforeCommit = {});
