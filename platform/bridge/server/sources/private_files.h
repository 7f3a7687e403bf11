// Files the bridge keeps for itself (the demo company, caches) hold payroll
// data: they are 0600, in folders that are 0700.
#pragma once

#include <filesystem>

namespace halyard {

// Creates the missing folders of `dir`, each 0700; folders already there are
// left as they are. Throws std::filesystem::filesystem_error on failure.
void MakePrivateDirectories(const std::filesystem::path& dir);

// Creates `path` empty and 0600; throws when it is there already or cannot
// be made.
void CreatePrivateFile(const std::filesystem::path& path);

// Narrows a folder or file of this user that an earlier build made readable
// by others to 0700 or 0600. Symbolic links and other users' files are left
// alone; so is a path that is not there.
void KeepPrivate(const std::filesystem::path& path);

}  // namespace halyard
