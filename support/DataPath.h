// Paths named inside a style's data files (clip files, picture folders, sound files, "path"
// values), resolved inside the style's data folder.
//
// The data files were written with "\" as the separator; both "\" and "/" separate here. A name
// that could reach outside the folder (a ".." component, a leading separator, a drive prefix such
// as "C:") is refused, so a data file can only ever name files below its own folder.
#pragma once

#include <string>

// folder + relative, with every "\" of relative turned into "/", "." components and repeated
// separators dropped. A folder that does not end with a separator gets "/" before the name. An
// empty name resolves to the folder itself. False (and *out untouched) for a refused name.
bool ResolveDataPath(const std::wstring& folder, const std::wstring& relative, std::wstring* out);

// True when the name would be refused by ResolveDataPath.
bool LeavesDataFolder(const std::wstring& relative);
