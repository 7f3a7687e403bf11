// Paths as callers write them: "\" and "/" both separate directories, and a
// leading "X:\" names drive X, which stands for a host directory.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velsys {

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// The host directory drive X stands for: $VELMORA_DRIVE_X, else "/" for drive C;
// empty for a drive that is not mapped.
std::optional<std::string> DriveRootFromEnvironment(char drive);

using DriveRoots = std::function<std::optional<std::string>(char drive)>;

// The host path a caller's path names. Empty for an unmapped drive and for a
// path holding a NUL, which no host call could take as it stands; callers fail
// such a path as a missing file or directory. "X:" alone is the drive's root
// and "X:name" a name inside it.
std::optional<std::string> MapCallerPath(std::string_view path, const DriveRoots& roots);
std::optional<std::string> MapCallerPath(std::string_view path);

}  // namespace velsys
