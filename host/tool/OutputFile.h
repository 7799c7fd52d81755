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

// Throws ToolFailure when the folder of `path` cannot take a new file, so that the user hears it
// before the work rather than after it.
void CheckOutputFolder(const std::string& path);

// Writes `text` to `path` through a temporary file beside it that is renamed over it at the end,
// so a failed or interrupted write never leaves a half-written file under the name. Just before
// the rename `beforeCommit` runs (when given): a throw there leaves no file. Throws ToolFailure.
void WriteFileAtomically(const std::string& path, const std::string& text,
                         const std::function<void()>& beforeCommit = {});
